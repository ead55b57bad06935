/*
 * Runs the settings pages as a widget stack and signals them when to fill and when to store. Both
 * signals carry a stack index, which a page compares with its own id. Next and Back store the page
 * being left before the stack switches, so the page coming up sees settings already updated.
 * Loading discards the pages and builds the sequence for the loaded report type.
 */
#include "velm/wizard/wizard.h"

#include "bss/an_application.h"
#include "velm/reporter_velm.h"
#include "velm/settings.h"
#include "velm/wizard/consumption_dlg.h"
#include "velm/wizard/distance_dlg.h"
#include "velm/wizard/from_to_dlg.h"
#include "velm/wizard/graph_dlg.h"
#include "velm/wizard/idling_dlg.h"
#include "velm/wizard/inputs_dlg.h"
#include "velm/wizard/last_position_dlg.h"
#include "velm/wizard/nearest_dlg.h"
#include "velm/wizard/simple_dlg.h"
#include "velm/wizard/wtime_dlg.h"

#include <QApplication>

namespace reporter_velm {

Wizard::Wizard(ReporterVelm* reporter) : m_pReporter(reporter)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    setFixedSize(504, 362);
    connect(m_pbBack, &QPushButton::clicked, this, &Wizard::onBack);
    connect(m_pbNext, &QPushButton::clicked, this, &Wizard::onNext);
    connect(m_pbFinish, &QPushButton::clicked, this, &Wizard::onFinish);
    connect(m_pbCancel, &QPushButton::clicked, this, &Wizard::onCancel);
    connect(m_pbLoad, &QPushButton::clicked, this, &Wizard::onLoad);
    connect(m_pbSave, &QPushButton::clicked, this, &Wizard::onSave);
    // Needs the stack that setupUi made.
    createPages();
}

Wizard::~Wizard() = default;

bool Wizard::run()
{
    // Clears the result of an earlier run; exec returns only once the dialog has closed.
    m_finished = false;
    updateButtons();
    exec();
    return m_finished;
}

QStringList Wizard::pageTitles() const
{
    QStringList titles;
    for (const int id : m_pages)
        titles.append(static_cast<AWizardPage*>(m_widgetStack->widget(id))->title());
    return titles;
}

AWizardPage* Wizard::page(int position) const
{
    // at() throws for a position outside the sequence; a negative one becomes a huge index through
    // the cast.
    return static_cast<AWizardPage*>(m_widgetStack->widget(m_pages.at(static_cast<std::size_t>(position))));
}

void Wizard::addPage(AWizardPage* page)
{
    // The stack index serves as the page's id. It stays right because pages are only appended here
    // and removed all together.
    const int id = m_widgetStack->addWidget(page);
    page->setId(static_cast<quint16>(id));
    m_pages.push_back(id);
    // Connected after addWidget, so the first page misses the signal an empty stack sends for its
    // first widget; createPages makes up for that.
    connect(m_widgetStack, &QStackedWidget::currentChanged, page, &AWizardPage::currentChanged);
    connect(this, &Wizard::savePage, page, &AWizardPage::savePage);
    connect(page, &AWizardPage::validityChanged, this, &Wizard::updateButtons);
}

void Wizard::createPages()
{
    m_pages.clear();
    QWidget* parent = bss::AnApplication::mainWindow();
    const int type = m_pReporter->reportSettings()->m_reportType;
    // A last position report asks for no period, so its sequence begins with the basic page.
    if (type != LastPositionReportType)
        addPage(new FromToDlg(parent, m_pReporter));
    addPage(new SimpleDlg(parent, m_pReporter));
    switch (type) {
    case SimpleReportType:
    case DetailedReportType:
        addPage(new InputsDlg(parent, m_pReporter));
        addPage(new DistanceDlg(parent, m_pReporter));
        addPage(new ConsumptionDlg(parent, m_pReporter));
        break;
    case InputsReportType:
        addPage(new InputsDlg(parent, m_pReporter));
        break;
    case WTimeReportType:
        addPage(new WTimeDlg(parent, m_pReporter));
        break;
    case IdlingReportType:
        addPage(new IdlingDlg(parent, m_pReporter));
        break;
    case GraphReportType:
        addPage(new GraphDlg(parent, m_pReporter));
        break;
    case LastPositionReportType:
        addPage(new LastPositionDlg(parent, m_pReporter));
        break;
    case NearestReportType:
        addPage(new NearestDlg(parent, m_pReporter));
        break;
    default:
        break;
    }
    // The first page fills itself even when the stack's index does not change.
    AWizardPage* first = page(0);
    m_widgetStack->setCurrentIndex(m_pages.front());
    connect(this, &Wizard::currentChanged, first, &AWizardPage::currentChanged);
    emit currentChanged(m_pages.front());
    disconnect(this, &Wizard::currentChanged, first, &AWizardPage::currentChanged);
    m_position = 0;
    // After a load, earlier refreshes may have used the old position, so the buttons are set again
    // now that it is 0.
    updateButtons();
}

void Wizard::removePages()
{
    while (m_widgetStack->count() > 0) {
        QWidget* widget = m_widgetStack->widget(0);
        // removeWidget does not delete the page, hence the explicit delete.
        m_widgetStack->removeWidget(widget);
        delete widget;
    }
    m_pages.clear();
}

void Wizard::showPosition(int position)
{
    // Set before the switch, because the page filling itself may trigger updateButtons, which
    // reads it.
    m_position = position;
    m_widgetStack->setCurrentIndex(m_pages[static_cast<std::size_t>(position)]);
    updateButtons();
}

void Wizard::updateButtons()
{
    const int last = static_cast<int>(m_pages.size()) - 1;
    m_pbBack->setEnabled(m_position > 0);
    m_pbNext->setEnabled(m_position < last);
    bool valid = true;
    // Asks pages not yet shown as well; these answer from their initial control values, not from
    // the settings.
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        valid = valid && page(static_cast<int>(i))->problem().isEmpty();
    m_pbFinish->setEnabled(valid);
}

void Wizard::onNext()
{
    // On the last page this still stores the values, then stays there.
    emit savePage(m_pages[static_cast<std::size_t>(m_position)]);
    if (m_position + 1 >= static_cast<int>(m_pages.size()))
        return;
    showPosition(m_position + 1);
}

void Wizard::onBack()
{
    if (m_position == 0)
        return;
    emit savePage(m_pages[static_cast<std::size_t>(m_position)]);
    showPosition(m_position - 1);
}

void Wizard::onFinish()
{
    m_finished = true;
    // Only the page on display needs storing, as the others did so when they were left.
    emit savePage(m_widgetStack->currentIndex());
    close();
}

void Wizard::onCancel()
{
    // m_finished stays false, so run() returns false. Values stored by pages left earlier remain
    // in the settings.
    close();
}

void Wizard::onSave()
{
    // Stored first, so that the saved file includes the edits on display.
    emit savePage(m_widgetStack->currentIndex());
    m_pReporter->reportSettings()->save(this);
}

void Wizard::onLoad()
{
    m_pReporter->reportSettings()->load(this);
    removePages();
    createPages();
    m_finished = false;
}

} // namespace reporter_velm
