#include "set/settings_engine_dlg.h"

#include "common/exception.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <exception>

SettingsGroupItem::SettingsGroupItem(const QString& title, const QPixmap& pixmap, int pageIndex)
    : QListWidgetItem(QIcon(pixmap), title), m_title(title), m_pageIndex(pageIndex)
{
    setTextAlignment(Qt::AlignHCenter);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

bool SettingsGroupItem::operator<(const QListWidgetItem& other) const
{
    return QString::localeAwareCompare(text(), other.text()) < 0;
}

SettingsEngineDlg::SettingsEngineDlg(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    // A page taller than the screen (large fonts, a high scale factor) scrolls, and the buttons
    // below it stay on the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (QLayoutItem* replaced = layout() ? layout()->replaceWidget(m_pSettingsStackedWidget, scroll) : nullptr) {
        delete replaced;
        scroll->setWidget(m_pSettingsStackedWidget);
    } else {
        delete scroll;
    }

    // Page 0 has no icon: it is what the dialog shows until an icon is chosen.
    auto* empty = new QWidget;
    auto* layout = new QVBoxLayout(empty);
    auto* label = new QLabel(tr("There are no parameters to be set for the selected item"), empty);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_pSettingsStackedWidget->addWidget(empty);
    m_pSettingsStackedWidget->setCurrentIndex(0);

    // The icons stand in one row: only sideways scrolling makes sense.
    m_pModulesListWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_pModulesListWidget, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { settingsGroupSelected(current); });
    connect(m_pApplyButton, &QPushButton::clicked, this, &SettingsEngineDlg::applyClicked);
    connect(m_pOkButton, &QPushButton::clicked, this, &SettingsEngineDlg::okClicked);
    connect(m_pCancelButton, &QPushButton::clicked, this, &SettingsEngineDlg::cancelClicked);
}

void SettingsEngineDlg::addSettingsGroupWidget(QString title, QPixmap pixmap, QWidget* page)
{
    page->setAutoFillBackground(false);
    connect(this, SIGNAL(applyChanges()), page, SLOT(applyChanges()));
    const int index = m_pSettingsStackedWidget->addWidget(page);
    page->hide();
    m_pModulesListWidget->addItem(new SettingsGroupItem(title, pixmap, index));
    m_pModulesListWidget->sortItems(Qt::AscendingOrder);
}

bool SettingsEngineDlg::selectPage(QString title)
{
    if (m_pModulesListWidget->count() == 0)
        return false;
    QListWidgetItem* item = nullptr;
    if (!title.isEmpty()) {
        const QList<QListWidgetItem*> found =
            m_pModulesListWidget->findItems(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty())
            item = found.front();
    }
    if (!item)
        item = m_pModulesListWidget->item(0);
    m_pModulesListWidget->setCurrentItem(item);
    item->setSelected(true);
    settingsGroupSelected(item);
    return true;
}

void SettingsEngineDlg::setVisible(bool visible)
{
    if (visible && !m_sized) {
        m_sized = true;
        QSize page(0, 0);
        for (int i = 0; i < m_pSettingsStackedWidget->count(); ++i)
            page = page.expandedTo(m_pSettingsStackedWidget->widget(i)->sizeHint());
        const QScrollArea* area = findChild<QScrollArea*>();
        const QWidget* pages = area ? static_cast<const QWidget*>(area) : m_pSettingsStackedWidget;
        const int extraHeight = std::max(0, sizeHint().height() - pages->sizeHint().height());
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        // Room for a vertical scroll bar beside a page that still has to scroll.
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize wanted(std::max(width(), page.width() + scrollBar + margins.left() + margins.right()),
                     std::max(height(), page.height() + extraHeight));
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen)
            wanted = wanted.boundedTo(screen->availableGeometry().size());
        resize(wanted.expandedTo(minimumSizeHint()).boundedTo(maximumSize()));
        // More icons than the dialog's width holds scroll sideways, below the icons' row.
        QListWidget* list = m_pModulesListWidget;
        const int icons = list->count() * (list->gridSize().width() + 2 * list->spacing()) + 2 * list->frameWidth();
        if (icons > width() - margins.left() - margins.right())
            list->setFixedHeight(list->maximumHeight() + scrollBar);
    }
    QDialog::setVisible(visible);
}

void SettingsEngineDlg::settingsGroupSelected(QListWidgetItem* pItem)
{
    if (auto* group = dynamic_cast<SettingsGroupItem*>(pItem))
        m_pSettingsStackedWidget->setCurrentIndex(group->pageIndex());
}

void SettingsEngineDlg::applyClicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        emit applyChanges();
        emit xmlDocumentsChanged(false, true, true);
    } catch (const std::exception& e) {
        VELM_REPORT_CAUGHT("const std::exception& e", e);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    QApplication::restoreOverrideCursor();
}

void SettingsEngineDlg::okClicked()
{
    applyClicked();
    done(QDialog::Accepted);
}

void SettingsEngineDlg::cancelClicked()
{
    done(QDialog::Rejected);
}
