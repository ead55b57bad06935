/*
 * Lets the user choose what to open: sheets ticked in a tree of the atlas, or a stored position
 * mark from a second tab. The constructor fills both trees, prefers the marks tab when there are
 * marks, and only then connects the signals. Changes of tab, tick or selection lead to one of two
 * handlers that set the OK button, and a double click accepts only while that button is enabled.
 * The widgets themselves hold the choice, which mapIds() and selectedPositionMarkName() read from
 * them.
 */
#include "main/tavila_choose_map_dlg.h"

#include "common/exception.h"
#include "main/position_marks.h"
#include "main/program_report.h"
#include "widgets/qex_string_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidgetItemIterator>

namespace tavila {

namespace {

// The id column is hidden from the user but carries the sheet id that mapIds() returns.
enum MapColumn { NameColumn = 0, StatusColumn = 1, IdColumn = 2 };

const QColor kInstalled(0, 128, 0);
const QColor kUnavailableName(128, 128, 128);
const QColor kUnavailableStatus(128, 0, 0);

QString sheetName(const AtlasComposer::Sheet& sheet)
{
    const QString caption = QString::fromStdWString(sheet.caption);
    // Only built-in sheets have captions to look up in the "Atlas" translations; other captions
    // are shown as they are.
    if (!sheet.isBuiltin())
        return caption;
    const QString translated = QCoreApplication::translate("Atlas", caption.toUtf8().constData());
    return translated.isEmpty() ? caption : translated;
}

void setupTree(QTreeWidget* tree)
{
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setSortIndicatorShown(true);
}

} // namespace

TavilaChooseMapDlg::TavilaChooseMapDlg(const AtlasComposer* atlas, const PositionMarks& marks, QWidget* parent)
    : QDialog(parent), m_pAtlas(atlas), m_marks(marks)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());

    m_pMapsTreeWidget->setColumnCount(3);
    m_pMapsTreeWidget->setHeaderLabels({tr("Map name"), tr("Status"), QStringLiteral("Map id")});
    // Ticks make the choice in this tree, so rows cannot be selected.
    m_pMapsTreeWidget->setSelectionMode(QAbstractItemView::NoSelection);
    setupTree(m_pMapsTreeWidget);
    m_pMapsTreeWidget->setColumnHidden(IdColumn, true);
    m_pPositionMarksTreeWidget->setColumnCount(1);
    m_pPositionMarksTreeWidget->setHeaderLabels({tr("Position mark name")});
    setupTree(m_pPositionMarksTreeWidget);

    // Filled before the connections below are made, so the item changes of the filling do not
    // reach the handlers.
    fillMapsTree();
    fillPositionMarksTree();
    const bool anyMark = !m_marks.empty();
    m_pTabWidget->setTabEnabled(m_pTabWidget->indexOf(m_pPositionMarksTabWidget), anyMark);
    m_pTabWidget->setCurrentWidget(anyMark ? m_pPositionMarksTabWidget : m_pMapsTabWidget);
    // The tab was set before currentChanged is connected, so the OK button has to be brought into
    // line by hand.
    currentTabChanged();

    connect(m_pTabWidget, &QTabWidget::currentChanged, this, &TavilaChooseMapDlg::currentTabChanged);
    // The handler has three overloads; qOverload picks the one that matches the signal's
    // arguments.
    connect(m_pMapsTreeWidget, &QTreeWidget::itemChanged, this,
            qOverload<QTreeWidgetItem*, int>(&TavilaChooseMapDlg::mapsTreeWidgetItemChanged));
    connect(m_pMapsTreeWidget, &QTreeWidget::itemDoubleClicked, this,
            &TavilaChooseMapDlg::mapsTreeWidgetItemDoubleClicked);
    connect(m_pPositionMarksTreeWidget, &QTreeWidget::itemSelectionChanged, this,
            &TavilaChooseMapDlg::positionMarksTreeWidgetItemSelectionChanged);
    connect(m_pPositionMarksTreeWidget, &QTreeWidget::itemDoubleClicked, this,
            &TavilaChooseMapDlg::positionMarksTreeWidgetItemDoubleClicked);
    connect(m_pOkPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TavilaChooseMapDlg::fillMapsTree()
{
    m_pMapsTreeWidget->clear();
    // What was read before a failure stays listed.
    runReported([&] {
        if (!m_pAtlas)
            return;
        // Continents without sub-sheets are left out, as there would be nothing to open under
        // them.
        for (const AtlasComposer::Sheet& continent : m_pAtlas->mapSheets(AtlasComposer::LevelContinent))
            if (!continent.subSheets.empty())
                addSheetItem(nullptr, continent);
    });
    m_pMapsTreeWidget->sortItems(NameColumn, Qt::AscendingOrder);
    if (m_pMapsTreeWidget->topLevelItemCount() == 1)
        m_pMapsTreeWidget->topLevelItem(0)->setExpanded(true);
    // Only the first continent with something open is expanded, first in the sorted order. A
    // partial tick counts as well, so one open country among several is enough.
    for (int i = 0; i < m_pMapsTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pMapsTreeWidget->topLevelItem(i);
        if (item->checkState(NameColumn) != Qt::Unchecked) {
            item->setExpanded(true);
            break;
        }
    }
    for (int column = 0; column < m_pMapsTreeWidget->columnCount(); ++column)
        m_pMapsTreeWidget->resizeColumnToContents(column);
    currentTabChanged();
}

void TavilaChooseMapDlg::addSheetItem(QTreeWidgetItem* parent, const AtlasComposer::Sheet& sheet)
{
    auto* item = parent ? new qex::SortableTreeWidgetItem(parent) : new qex::SortableTreeWidgetItem(m_pMapsTreeWidget);
    const bool region = sheet.level == AtlasComposer::LevelRegion;
    item->setText(NameColumn, sheetName(sheet));
    if (sheet.level == AtlasComposer::LevelCountry)
        item->setText(StatusColumn, sheet.installed ? tr("installed") : tr("not installed"));
    item->setText(IdColumn, QString::fromStdWString(sheet.id));

    // A top-level sheet has no parent to hold it back. Below that, a country that is not installed
    // is not checkable, and neither are its sub-sheets, even installed ones, except regions, which
    // always are.
    const bool parentCheckable = !parent || (parent->flags() & Qt::ItemIsUserCheckable);
    const bool checkable =
        region || ((sheet.installed || sheet.level == AtlasComposer::LevelContinent) && parentCheckable);
    if (checkable) {
        // With auto-tristate a tick on a parent passes to its checkable children, and the parent
        // shows a state worked out from theirs.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
        // The children do not exist yet, so this tick is not passed down to them; each gets its
        // own state when it is added.
        item->setCheckState(NameColumn, sheet.state == AtlasComposer::SheetOpen ? Qt::Checked : Qt::Unchecked);
        item->setForeground(StatusColumn, kInstalled);
    } else {
        item->setFlags(Qt::ItemIsEnabled);
        item->setForeground(NameColumn, kUnavailableName);
        item->setForeground(StatusColumn, kUnavailableStatus);
    }
    // Regions stay in the tree though hidden: ticking their country ticks them, and as leaves they
    // are what mapIds() reports in place of the country.
    item->setHidden(region);

    // fillMapsTree() has tested m_pAtlas for null before it calls in here.
    for (const std::wstring& id : sheet.subSheets)
        addSheetItem(item, m_pAtlas->sheet(id));
}

void TavilaChooseMapDlg::fillPositionMarksTree()
{
    m_pPositionMarksTreeWidget->clear();
    std::wstring name;
    // The loop ends at the first index for which get() fails. Each new item belongs to the tree it
    // is given, which deletes it.
    for (std::size_t i = 0; m_marks.get(i, &name); ++i)
        new qex::SortableTreeWidgetItem(m_pPositionMarksTreeWidget, {QString::fromStdWString(name)});
}

QStringList TavilaChooseMapDlg::mapIds(bool ticked) const
{
    QStringList ids;
    for (QTreeWidgetItemIterator it(m_pMapsTreeWidget); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        // Only leaves count. For a country with region A ticked and B not, mapIds(true) gives A
        // and mapIds(false) gives B. A leaf that cannot be ticked reads as unchecked and is listed
        // with the unticked ones.
        if (item->childCount() == 0 && (item->checkState(NameColumn) == Qt::Checked) == ticked)
            ids << item->text(IdColumn);
    }
    return ids;
}

QString TavilaChooseMapDlg::selectedPositionMarkName() const
{
    const QList<QTreeWidgetItem*> selected = m_pPositionMarksTreeWidget->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void TavilaChooseMapDlg::currentTabChanged()
{
    if (mapsPageCurrent())
        mapsTreeWidgetItemChanged();
    else
        positionMarksTreeWidgetItemSelectionChanged();
}

void TavilaChooseMapDlg::mapsTreeWidgetItemChanged(QTreeWidgetItem*, int)
{
    mapsTreeWidgetItemChanged();
}

void TavilaChooseMapDlg::mapsTreeWidgetItemChanged(QTreeWidgetItem*)
{
    mapsTreeWidgetItemChanged();
}

void TavilaChooseMapDlg::mapsTreeWidgetItemChanged()
{
    // The maps page can be accepted with nothing ticked.
    m_pOkPushButton->setEnabled(true);
}

void TavilaChooseMapDlg::mapsTreeWidgetItemDoubleClicked()
{
    if (m_pOkPushButton->isEnabled())
        accept();
}

void TavilaChooseMapDlg::positionMarksTreeWidgetItemDoubleClicked()
{
    if (m_pOkPushButton->isEnabled())
        accept();
}

void TavilaChooseMapDlg::positionMarksTreeWidgetItemSelectionChanged()
{
    // A mark has to be selected before this page can be accepted, since the result is the name of
    // the selected row.
    m_pOkPushButton->setEnabled(!m_pPositionMarksTreeWidget->selectedItems().isEmpty());
}

} // namespace tavila
