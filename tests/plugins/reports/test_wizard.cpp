// The report wizard as a user meets it: the pages of every report type, moving between them, the
// values each page shows and stores (with the rounding and the ranges of its editors), values that
// cannot make a report refused with their reason, and configuration files saved and loaded
// mid-way. Every page is also rendered for a person to look at.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/wizard/col_time_delegate.h"
#include "velm/wizard/consumption_dlg.h"
#include "velm/wizard/distance_dlg.h"
#include "velm/wizard/from_to_dlg.h"
#include "velm/wizard/graph_dlg.h"
#include "velm/wizard/idling_dlg.h"
#include "velm/wizard/inputs_dlg.h"
#include "velm/wizard/last_position_dlg.h"
#include "velm/wizard/nearest_dlg.h"
#include "velm/wizard/simple_dlg.h"
#include "velm/wizard/wizard.h"
#include "velm/wizard/wtime_dlg.h"
#include "widgets/qex_units_editor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using report_test::ReportEnvironment;
using reporter_velm::AWizardPage;
using reporter_velm::Settings;
using reporter_velm::Wizard;

namespace {

// Runs a request of the report type whose wizard the body gets (the request then makes no report).
class WizardHarness {
public:
    // The harness passes no vehicles to the request, so this flag tells the settings whether to
    // act as for one vehicle or for several.
    explicit WizardHarness(bool singleVehicle = true) : m_singleVehicle(singleVehicle) {}

    void open(int type, const std::function<void(Wizard&, Settings&)>& body,
              const std::function<void(Settings&)>& prepare = {})
    {
        // The runner captures nothing and reaches the body, the preparation and the flag through
        // these statics. They hold for one call at a time, so a body must not call open() again.
        static const std::function<void(Wizard&, Settings&)>* s_body;
        static const std::function<void(Settings&)>* s_prepare;
        static bool s_single;
        s_body = &body;
        s_prepare = &prepare;
        s_single = m_singleVehicle;
        reporter_velm::ReporterVelm::setWizardRunner([](reporter_velm::ReporterVelm& reporter) {
            Settings& settings = *reporter.reportSettings();
            settings.m_singleVehicle = s_single;
            // Runs before the wizard is built, so its pages are made from settings that are
            // already prepared. A body that changes settings later depends on the page reading
            // them when it is entered.
            if (*s_prepare)
                (*s_prepare)(settings);
            Wizard wizard(&reporter);
            (*s_body)(wizard, settings);
            return false;
        });
        // The body runs inside this call, which is why pointers to the caller's functions are good
        // enough.
        m_reporter.doReport(static_cast<unsigned>(type), {}, vehicles::JourneySeparator(300), {});
        // Removed at once, as the statics point to functions that may be gone when open() returns.
        reporter_velm::ReporterVelm::setWizardRunner(nullptr);
    }

private:
    ReportEnvironment m_environment;
    velm::UnitConvertor m_units;
    // Constructed from m_units, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    reporter_velm::ReporterVelm m_reporter {m_units, nullptr, nullptr, nullptr};
    bool m_singleVehicle;
};

template <typename Page>
Page* pageAt(Wizard& wizard, int position)
{
    // A page of another class gives null and a recorded failure that names the position.
    auto* page = dynamic_cast<Page*>(wizard.page(position));
    EXPECT_TRUE(page) << "page " << position;
    return page;
}

// Types a number into a units editor as a person would, in the unit given (else the one shown).
void type(QExUnitsEditor* editor, const QString& text, const QString& unit = QString())
{
    // The number goes in before the unit, and choosing the unit leaves the digits alone: 1234.5
    // followed by "m" stands for 1234.5 m whatever unit was shown before.
    editor->findChild<QLineEdit*>()->setText(text);
    if (!unit.isEmpty()) {
        auto* units = editor->findChild<QComboBox*>();
        // An unknown unit gives index -1 and clears the selection, which the check after it
        // catches. That ASSERT leaves only this helper, not the calling test.
        units->setCurrentIndex(units->findText(unit));
        ASSERT_EQ(units->currentText(), unit);
    }
}

// Asks isHidden() and not isVisible(), because most tests never show the wizard and a child of a
// window that is not shown counts as invisible even when it was not hidden itself. An empty result
// means that no problem is displayed.
QString problemShown(AWizardPage* page)
{
    const auto* label = page->findChild<QLabel*>(QStringLiteral("problemLabel"));
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace

TEST(ReportWizard, EveryReportTypeHasItsPages)
{
    WizardHarness harness;
    // The titles are listed in page order and double as the expected number of pages. Type 7 is
    // the odd one out: it has no page for the period and starts with the basic settings.
    const struct {
        int type;
        QStringList titles;
    } cases[] = {
        {0, {"Simple journey report", "Basic settings", "Inputs settings", "Tachometer settings",
             "Consumption settings"}},
        {1, {"Detailed journey report", "Basic settings", "Inputs settings", "Tachometer settings",
             "Consumption settings"}},
        {2, {"Group report", "Basic settings"}},
        {3, {"Inputs report", "Basic settings", "Inputs settings"}},
        {4, {"Working time directive", "Basic settings", "Working time settings"}},
        {5, {"Idling report", "Basic settings", "Idling settings"}},
        {6, {"Graph report", "Basic settings", "Graphical report settings"}},
        {7, {"Basic settings", "Last position settings"}},
        {99, {"Location report", "Basic settings", "Report conditions"}},
    };
    for (const auto& c : cases) {
        harness.open(c.type, [&](Wizard& wizard, Settings&) {
            std::printf("type %d: %s\n", c.type, qPrintable(wizard.pageTitles().join(QStringLiteral(" | "))));
            EXPECT_EQ(wizard.pageTitles(), c.titles) << "type " << c.type;
            EXPECT_EQ(wizard.windowTitle(), "Report Wizard");
            EXPECT_EQ(wizard.size(), QSize(504, 362));

            // Walk to the end and back: Back is off on the first page, Next on the last, and Next on
            // the last page stays there. Every page is rendered on the way for a person to look at.
            wizard.show();
            // Pages are numbered from 0, so a report with five titles ends at position 4.
            const int last = static_cast<int>(c.titles.size()) - 1;
            EXPECT_FALSE(wizard.m_pbBack->isEnabled());
            for (int i = 0; i <= last; ++i) {
                EXPECT_EQ(wizard.position(), i);
                EXPECT_EQ(wizard.m_widgetStack->currentWidget(), wizard.page(i));
                EXPECT_EQ(wizard.m_pbNext->isEnabled(), i < last);
                EXPECT_TRUE(wizard.m_pbFinish->isEnabled());
                // Layouts settle through posted events, as they would before the page is painted.
                QCoreApplication::sendPostedEvents();
                wizard.grab().save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/wizard_%1_%2.png").arg(c.type).arg(i));
                // Called on the last page too, one time more than there are steps, so the position
                // checked after the loop shows that the extra call did nothing.
                wizard.onNext();
            }
            EXPECT_EQ(wizard.position(), last);
            for (int i = last; i > 0; --i)
                wizard.onBack();
            EXPECT_EQ(wizard.position(), 0);
            EXPECT_FALSE(wizard.m_pbBack->isEnabled());
        });
    }
}

TEST(ReportWizard, PagesShowWhatTheyStoredWhenEnteredAgain)
{
    WizardHarness harness;
    harness.open(0, [](Wizard& wizard, Settings& settings) {
        // Leaving a page stores its values in the settings and entering one fills it from them;
        // the test relies on both.
        wizard.onNext();
        auto* basic = pageAt<reporter_velm::SimpleDlg>(wizard, 1);
        basic->_reportName->setText(QStringLiteral("Morning rounds"));
        type(basic->_distance, QStringLiteral("1234.5"), QStringLiteral("m"));
        wizard.onNext();
        auto* inputs = pageAt<reporter_velm::InputsDlg>(wizard, 2);
        // Rows are inputs and columns are states, both from 0: row 1, column 1 is the text of
        // input 2 when off.
        inputs->_inputsTable->item(1, 1)->setText(QStringLiteral("doors shut"));
        wizard.onNext();
        // Two steps back lead from the tachometer page past the inputs page to the basic settings,
        // which are filled again on arrival.
        wizard.onBack();
        wizard.onBack();
        EXPECT_EQ(settings.reportName(), "Morning rounds");
        // Whole metres are stored, rounded half up, so 1234.5 becomes 1235.
        EXPECT_EQ(settings.m_minJourneyLength, 1235);
        // Only input 2's off text changed.
        EXPECT_EQ(settings.inputText(2, false), "doors shut");
        EXPECT_EQ(settings.inputText(2, true), "on");
        EXPECT_EQ(settings.inputText(1, false), "off");
        // The pointer taken before is still good: moving between pages keeps the page objects and
        // refills them.
        EXPECT_EQ(basic->_reportName->text(), "Morning rounds");
        // Shown in kilometres, with the decimals that keep it.
        EXPECT_EQ(basic->_distance->value(), 1235);
        EXPECT_EQ(basic->_distance->findChild<QLineEdit*>()->text(), "1.235");

        // The period page shows the stored report name as its heading.
        wizard.onBack();
        EXPECT_EQ(pageAt<reporter_velm::FromToDlg>(wizard, 0)->m_pageLabel->text(), "Morning rounds");
    });
}

TEST(ReportWizard, BasicSettingsRoundLengthsAndKeepWhatTheyHide)
{
    WizardHarness several(false);
    several.open(3, [](Wizard& wizard, Settings& settings) {
        // Changed after the wizard was built but before the basic page is entered, which is when
        // that page reads them.
        settings.setDriverName(QStringLiteral("Marie"));
        settings.m_inputDependent = true;
        settings.m_filterInput1 = false;
        settings.m_filterStateOn = false;
        wizard.onNext();
        auto* basic = pageAt<reporter_velm::SimpleDlg>(wizard, 1);
        // Several vehicles: no driver name; the inputs report hides the input filter.
        EXPECT_FALSE(basic->_driverName->isEnabled());
        EXPECT_TRUE(basic->_inDepend->isHidden());
        EXPECT_TRUE(basic->_cmbOn->isHidden());
        EXPECT_TRUE(basic->_showPauses->isHidden());
        EXPECT_FALSE(basic->_distance->isHidden());
        // Three cases of rounding to whole metres: a half goes up, 0.4 goes down to 0, and 0
        // itself is allowed as the shortest length.
        for (const auto& [typed, stored] : {std::pair {"1234.5", 1235}, {"0.4", 0}, {"0", 0}}) {
            type(basic->_distance, typed, QStringLiteral("m"));
            // One step forward stores the value and one step back returns to the page for the next
            // case.
            wizard.onNext();
            wizard.onBack();
            EXPECT_EQ(settings.m_minJourneyLength, stored) << typed;
        }
        // The editor is disabled for several vehicles, so even an emptied field must not reach the
        // stored name. The hidden input filter is likewise kept as it was set above.
        basic->_driverName->clear();
        wizard.onNext();
        EXPECT_EQ(settings.driverName(), "Marie");
        EXPECT_TRUE(settings.m_inputDependent);
        EXPECT_FALSE(settings.m_filterInput1);
        EXPECT_FALSE(settings.m_filterStateOn);

        // The inputs report always lists inputs: its page asks which ones instead.
        auto* inputs = pageAt<reporter_velm::InputsDlg>(wizard, 2);
        EXPECT_TRUE(inputs->_showInputs->isHidden());
        EXPECT_FALSE(inputs->_inputsMode->isHidden());
        // The stored mode is the index of the chosen item.
        inputs->_inputsMode->setCurrentIndex(3);
        wizard.onFinish();
        EXPECT_EQ(settings.m_inputsMode, 3);
    });
}

TEST(ReportWizard, ValuesOutOfRangeAreRefusedWithTheirReason)
{
    WizardHarness harness;
    harness.open(0, [](Wizard& wizard, Settings& settings) {
        // A known value to fall back on: the refused reading typed further down must leave it in
        // place.
        settings.m_tachometerStart = 1000;
        wizard.onNext();
        auto* basic = pageAt<reporter_velm::SimpleDlg>(wizard, 1);
        // No unit is given, so the number counts in the unit shown; the sign alone makes it
        // invalid.
        type(basic->_distance, QStringLiteral("-5"));
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        EXPECT_EQ(problemShown(basic), "The shortest reported journey must be a length from 0 to 2147483647 m.");
        // An empty field is no length either and blocks Finish just as a negative one does.
        type(basic->_distance, QString());
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        type(basic->_distance, QStringLiteral("250"));
        EXPECT_TRUE(wizard.m_pbFinish->isEnabled());
        EXPECT_TRUE(problemShown(basic).isEmpty());

        wizard.onNext();
        wizard.onNext();
        auto* tachometer = pageAt<reporter_velm::DistanceDlg>(wizard, 3);
        // Finish is disabled while the value is being typed, before the page is left.
        type(tachometer->_tachStart, QStringLiteral("-1"));
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        EXPECT_EQ(problemShown(tachometer), "A tachometer reading must be from 0 to 2147483647 m.");
        type(tachometer->_tachStop, QStringLiteral("12345.5"), QStringLiteral("m"));
        // A problem does not hold the user on the page: Next still works and stores what is valid.
        wizard.onNext();
        // The negative reading keeps the one stored; the other is rounded half up.
        EXPECT_EQ(settings.m_tachometerStart, 1000);
        EXPECT_EQ(settings.m_tachometerEnd, 12346);
        // Finish stays off although another page is now shown, because the problem on the
        // tachometer page counts for the whole wizard.
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        wizard.onBack();
        // Zero is the lowest reading allowed, and correcting the value frees Finish at once.
        type(tachometer->_tachStart, QStringLiteral("0"));
        EXPECT_TRUE(wizard.m_pbFinish->isEnabled());
        wizard.onNext();
        EXPECT_EQ(settings.m_tachometerStart, 0);
    });

    // A period that ends before it begins is kept as typed but cannot make a report.
    harness.open(2, [](Wizard& wizard, Settings& settings) {
        auto* period = pageAt<reporter_velm::FromToDlg>(wizard, 0);
        // The start is 10 March and the end 3 March, so the order is wrong by date whatever the
        // times of day.
        period->m_dtFrom->setDateTime(QDateTime(QDate(2025, 3, 10), QTime(8, 0)));
        period->m_dtTo->setDateTime(QDateTime(QDate(2025, 3, 3), QTime(17, 30)));
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        EXPECT_EQ(problemShown(period), "The period ends before it begins.");
        // Moving on stores the reversed period, so a user who comes back finds what was typed and
        // can correct it.
        wizard.onNext();
        EXPECT_EQ(settings.periodTo(), QDateTime(QDate(2025, 3, 3), QTime(17, 30)));
        wizard.onBack();
        // The arrow moves the end to the start's date and keeps its time.
        period->m_dtFrom->setDateTime(QDateTime(QDate(2025, 3, 3), QTime(8, 0)));
        period->m_dtTo->setDateTime(QDateTime(QDate(2025, 3, 10), QTime(17, 30)));
        // The end of 10 March, 17:30 becomes 3 March, 17:30, still after the start at 8:00, so
        // Finish remains available.
        period->m_fromToTo->click();
        EXPECT_EQ(period->m_dtTo->dateTime(), QDateTime(QDate(2025, 3, 3), QTime(17, 30)));
        EXPECT_TRUE(wizard.m_pbFinish->isEnabled());
    });
}

TEST(ReportWizard, FinishStoresTheShownPageOnly)
{
    WizardHarness harness;
    harness.open(1, [](Wizard& wizard, Settings& settings) {
        auto* period = pageAt<reporter_velm::FromToDlg>(wizard, 0);
        period->m_dtFrom->setDateTime(QDateTime(QDate(2025, 6, 2), QTime(6, 15)));
        const QString name = settings.reportName();
        // Queued before run(), which blocks in its event loop; the click is delivered once that
        // loop is running.
        QTimer::singleShot(0, &wizard, [&wizard] { wizard.m_pbFinish->click(); });
        EXPECT_TRUE(wizard.run());
        EXPECT_EQ(settings.periodFrom(), QDateTime(QDate(2025, 6, 2), QTime(6, 15)));
        // Storing the period also sets the search time from the start's time of day, although the
        // report is not a location report.
        EXPECT_EQ(settings.m_searchTimeFrom, QTime(6, 15));
        // The basic settings page was never entered, so Finish must not write its report name over
        // the stored one.
        EXPECT_EQ(settings.reportName(), name);
    });
}

TEST(ReportWizard, SavedSettingsLoadIntoTheirReportTypesPages)
{
    orbisk::test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "weekly.rpc").string());
    WizardHarness harness;
    // Saved from a graph report's wizard, then cancelled: the file is written, no report made.
    harness.open(6, [&](Wizard& wizard, Settings&) {
        wizard.onNext();
        wizard.onNext();
        auto* graph = pageAt<reporter_velm::GraphDlg>(wizard, 2);
        // Item 8 is "Custom", which unlocks the width and height editors set next.
        graph->m_resCombo->setCurrentIndex(8);
        graph->m_resX->setValue(800);
        graph->m_resY->setValue(600);
        // The answer has to be in place before Save is clicked, since the file dialog asks for it
        // during the click.
        ReportEnvironment::answerFileName(file);
        // Both clicks run in one callback: saving leaves the wizard open, and Cancel then ends
        // run() with false.
        QTimer::singleShot(0, &wizard, [&wizard] {
            wizard.m_pbSave->click();
            wizard.m_pbCancel->click();
        });
        EXPECT_FALSE(wizard.run());
        // Neither saving nor cancelling moves the wizard off the page it was on.
        EXPECT_EQ(wizard.position(), 2);
    });
    ASSERT_TRUE(QFile::exists(file));

    harness.open(0, [&](Wizard& wizard, Settings& settings) {
        wizard.onNext();
        auto* basic = pageAt<reporter_velm::SimpleDlg>(wizard, 1);
        // Typed but never stored: loading drops the shown page's edits instead of saving them
        // first.
        basic->_reportName->setText(QStringLiteral("never stored"));
        ReportEnvironment::answerFileName(file);
        // The file holds a graph report, so loading into a simple report's wizard changes the
        // type, replaces the pages and returns to the first one.
        wizard.m_pbLoad->click();
        EXPECT_EQ(settings.m_reportType, 6);
        EXPECT_EQ(wizard.pageTitles(), QStringList({"Graph report", "Basic settings", "Graphical report settings"}));
        EXPECT_EQ(wizard.position(), 0);
        EXPECT_FALSE(wizard.m_pbBack->isEnabled());
        wizard.onNext();
        wizard.onNext();
        // The pages were replaced by the load, so the graph page is looked up anew and pointers
        // from before it are no longer used.
        auto* graph = pageAt<reporter_velm::GraphDlg>(wizard, 2);
        // No listed size matches 800 x 600, so the page falls back to "Custom" and keeps both
        // editors open.
        EXPECT_EQ(graph->m_resCombo->currentText(), "Custom");
        EXPECT_TRUE(graph->m_resX->isEnabled());
        EXPECT_EQ(graph->m_resX->value(), 800);
        EXPECT_EQ(graph->m_resY->value(), 600);

        // A cancelled file dialog rebuilds the pages from the unchanged settings.
        ReportEnvironment::answerFileName(QString());
        wizard.m_pbLoad->click();
        EXPECT_EQ(wizard.position(), 0);
        EXPECT_EQ(wizard.pageTitles().size(), 3);
        // The name is the one from the file, which shows that "never stored" was neither kept by
        // the load nor brought back by the cancelled dialog.
        EXPECT_EQ(settings.reportName(), "Graph report");
    });
}

TEST(ReportWizard, IdleLimitAndWorkingTimePages)
{
    WizardHarness harness;
    harness.open(5, [](Wizard& wizard, Settings& settings) {
        wizard.onNext();
        wizard.onNext();
        auto* idling = pageAt<reporter_velm::IdlingDlg>(wizard, 2);
        // The idle limit is the journey separator shown as a time: the harness starts with 300
        // seconds, or 0:05.
        EXPECT_EQ(idling->_idleLimit->time(), QTime(0, 5));
        idling->_idleLimit->setTime(QTime(1, 30));
        wizard.onFinish();
        // 1:30 is 90 minutes, or 5400 seconds.
        EXPECT_EQ(settings.m_separator.secondsToSeparateJourneys(), 5400u);
    });
    // A limit of a day or more shows as its time past midnight and is kept unless edited.
    harness.open(4, [](Wizard& wizard, Settings& settings) {
        wizard.onNext();
        wizard.onNext();
        auto* wtime = pageAt<reporter_velm::WTimeDlg>(wizard, 2);
        EXPECT_EQ(wtime->_whFrom->time(), QTime(0, 0));
        // Both breaks start switched off, so their editors are disabled until the matching box is
        // checked.
        EXPECT_FALSE(wtime->_lbFrom->isEnabled());
        EXPECT_FALSE(wtime->_breakEach->isEnabled());
        wtime->_isLunchBreak->setChecked(true);
        EXPECT_TRUE(wtime->_lbFrom->isEnabled());
        EXPECT_TRUE(wtime->_lbTo->isEnabled());
        wtime->_isMandatoryBreak->setChecked(true);
        EXPECT_TRUE(wtime->_breakEach->isEnabled());
        EXPECT_TRUE(wtime->_breakLength->isEnabled());
        wtime->_lbFrom->setTime(QTime(12, 30));
        wtime->_lbTo->setTime(QTime(12, 0));
        // A break from 12:30 to 12:00 is refused, and moving its end to 13:00 clears the problem.
        EXPECT_EQ(problemShown(wtime), "The lunch break ends before it begins.");
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        wtime->_lbTo->setTime(QTime(13, 0));
        EXPECT_TRUE(wizard.m_pbFinish->isEnabled());
        wtime->_isLunchBreak->setChecked(false);
        EXPECT_FALSE(wtime->_lbFrom->isEnabled());
        EXPECT_FALSE(wtime->_lbTo->isEnabled());
        wizard.onFinish();
        EXPECT_EQ(settings.m_workFrom, QTime(0, 0));
        EXPECT_EQ(settings.m_workTo, QTime(0, 0));
        EXPECT_FALSE(settings.m_lunchBreak);
        // The start of the break is stored although the break is switched off, so checking the box
        // again later brings the time back.
        EXPECT_EQ(settings.m_lunchFrom, QTime(12, 30));
        EXPECT_TRUE(settings.m_mandatoryBreak);
        // 90000 seconds are 25 hours, which a time of day can show only as 1:00. Storing the
        // editor's value unasked would cut the limit to 3600 seconds.
        EXPECT_EQ(settings.m_separator.secondsToSeparateJourneys(), 90000u);
    }, [](Settings& settings) { settings.m_separator.setSecondsToSeparateJourneys(90000); });
}

TEST(ReportWizard, GraphPage)
{
    WizardHarness harness;
    // The default period is one day: only whole data or a daily window, and the default "day"
    // resolution is not offered, so the first item shows and is stored.
    harness.open(6, [](Wizard& wizard, Settings& settings) {
        wizard.onNext();
        wizard.onNext();
        auto* graph = pageAt<reporter_velm::GraphDlg>(wizard, 2);
        // With two choices and a disabled box the resolution is fixed by the length of the period.
        EXPECT_EQ(graph->m_resolution->count(), 2);
        EXPECT_FALSE(graph->m_resolution->isEnabled());
        EXPECT_EQ(graph->m_resolution->currentText(), "All data (< day)");
        // The prepared 1280 and 480 match a listed size, so that item is selected and the free
        // editors stay disabled.
        EXPECT_EQ(graph->m_resCombo->currentText(), "1280 x 480");
        EXPECT_FALSE(graph->m_resX->isEnabled());
        // Mark speed -1: off, showing 1, its editors disabled.
        EXPECT_FALSE(graph->m_speedCheck->isChecked());
        EXPECT_EQ(graph->m_speed->value(), 1);
        EXPECT_FALSE(graph->m_speed->isEnabled());
        EXPECT_FALSE(graph->m_colorPicker->isEnabled());
        // The stored speed graph input shows.
        EXPECT_EQ(graph->m_showInput->currentIndex(), 1);
        graph->m_speedCheck->setChecked(true);
        EXPECT_TRUE(graph->m_colorPicker->isEnabled());
        wizard.show();
        QCoreApplication::sendPostedEvents();
        wizard.grab().save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/wizard_graph_marked.png"));
        // A cancelled colour dialog keeps the colour.
        AWizardPage::setColourAnswerer([](const QColor&) { return QColor(); });
        graph->m_colorPicker->click();
        // The answerer is static and would otherwise answer colour dialogs in later tests.
        AWizardPage::setColourAnswerer(nullptr);
        // A custom picture too large to draw is refused.
        graph->m_resCombo->setCurrentIndex(8);
        // 16384 by 16384 is 268435456 pixels, although each side is accepted by its editor.
        graph->m_resX->setValue(16384);
        graph->m_resY->setValue(16384);
        EXPECT_EQ(problemShown(graph), "A graph picture may hold at most 64 million pixels.");
        EXPECT_FALSE(wizard.m_pbFinish->isEnabled());
        // 16384 by 4096 is 67108864 pixels, which is 64 times 1048576. It is accepted, so the
        // "million" in the message is the binary one, and this picture has exactly that size.
        graph->m_resY->setValue(4096);
        EXPECT_TRUE(wizard.m_pbFinish->isEnabled());
        wizard.onFinish();
        EXPECT_EQ(settings.m_graphResolution, 0);
        // Checking the box stored the speed on display, 1, in place of the -1 that means off.
        EXPECT_EQ(settings.m_markSpeed, 1.0);
        // Still the colour from before the dialog was cancelled.
        EXPECT_EQ(settings.m_markColour, QColor(255, 0, 0));
        EXPECT_EQ(settings.m_graphInput, 1);
        EXPECT_EQ(settings.m_graphWidth, 16384);
        EXPECT_EQ(settings.m_graphHeight, 4096);
    }, [](Settings& settings) {
        settings.m_graphWidth = 1280;
        settings.m_graphHeight = 480;
    });

    // Monday to Wednesday offers days and weeks; an idling graph of input 0 checks neither input.
    harness.open(6, [](Wizard& wizard, Settings& settings) {
        wizard.onNext();
        wizard.onNext();
        auto* graph = pageAt<reporter_velm::GraphDlg>(wizard, 2);
        // The period prepared below covers three days, so there is a real choice of resolution,
        // with one item more than for a single day.
        EXPECT_TRUE(graph->m_resolution->isEnabled());
        EXPECT_EQ(graph->m_resolution->count(), 3);
        EXPECT_FALSE(graph->m_from->isEnabled());
        // The third item is the one that works with a daily window, so choosing it unlocks the two
        // time editors.
        graph->m_resolution->setCurrentIndex(2);
        EXPECT_TRUE(graph->m_from->isEnabled());
        EXPECT_TRUE(graph->m_to->isEnabled());
        // An idling graph swaps the settings for speed for a page of its own in the stack.
        EXPECT_EQ(graph->m_stack->currentWidget(), graph->page_2);
        EXPECT_FALSE(graph->m_input1->isChecked());
        EXPECT_FALSE(graph->m_input2->isChecked());
        EXPECT_EQ(graph->m_resCombo->currentText(), "1024 x 768");
        // The prepared mark speed 55.9 shows as 55: the fraction is cut off, not rounded.
        EXPECT_EQ(graph->m_speed->value(), 55);
        EXPECT_TRUE(graph->m_speedCheck->isChecked());
        wizard.onFinish();
        EXPECT_EQ(settings.m_graphResolution, 2);
        // The prepared input was 0 with neither box checked, and the page stores that state as 2.
        EXPECT_EQ(settings.m_graphInput, 2);
        EXPECT_EQ(settings.m_graphWidth, 1024);
    }, [](Settings& settings) {
        settings.setPeriodFrom(QDateTime(QDate(2025, 6, 2), QTime(0, 0)));
        settings.setPeriodTo(QDateTime(QDate(2025, 6, 4), QTime(23, 59)));
        settings.m_graphType = 1;
        settings.m_graphInput = 0;
        settings.m_graphWidth = 1024;
        settings.m_graphHeight = 768;
        settings.m_markSpeed = 55.9;
    });
}

TEST(ReportWizard, LastPositionColours)
{
    WizardHarness harness;
    harness.open(7, [](Wizard& wizard, Settings& settings) {
        wizard.onNext();
        auto* page = pageAt<reporter_velm::LastPositionDlg>(wizard, 1);
        QTableWidget* table = page->m_coloursTable;
        ASSERT_EQ(table->rowCount(), 0);
        for (int i = 0; i < 3; ++i)
            page->m_add->click();
        // Each new row is 4 hours older than the one above it, and its colour is the one above
        // darkened by 130 percent, starting from red.
        const int ages[] = {4, 8, 12};
        QColor expected(Qt::red);
        for (int row = 0; row < 3; ++row) {
            // The number of hours is kept as the cell's user data and the text is only its
            // display, so code that changes an age has to set the user data.
            EXPECT_EQ(table->item(row, 0)->data(Qt::UserRole).toInt(), ages[row]);
            EXPECT_EQ(table->item(row, 0)->text(), QStringLiteral("0 day(s) %1 hour(s)").arg(ages[row]));
            EXPECT_EQ(table->item(row, 1)->data(Qt::DecorationRole).value<QColor>(), expected);
            // The colour cell cannot be edited in place; a double click opens the colour dialog
            // instead.
            EXPECT_FALSE(table->item(row, 1)->flags() & Qt::ItemIsEditable);
            expected = expected.darker(130);
        }
        wizard.show();
        QCoreApplication::sendPostedEvents();
        wizard.grab().save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/wizard_last_position_colours.png"));
        // A cancelled colour dialog keeps the row's colour; a chosen one replaces it.
        AWizardPage::setColourAnswerer([](const QColor&) { return QColor(); });
        // The handler is called directly, as the user's double click would do, for the first row's
        // colour.
        page->itemDoubleClicked(table->item(0, 1));
        EXPECT_EQ(table->item(0, 1)->data(Qt::DecorationRole).value<QColor>(), QColor(Qt::red));
        AWizardPage::setColourAnswerer([](const QColor&) { return QColor(Qt::blue); });
        page->itemDoubleClicked(table->item(0, 1));
        EXPECT_EQ(table->item(0, 1)->data(Qt::DecorationRole).value<QColor>(), QColor(Qt::blue));
        AWizardPage::setColourAnswerer(nullptr);

        // Remove takes the selected row, else the bottom one.
        table->clearSelection();
        page->m_remove->click();
        ASSERT_EQ(table->rowCount(), 2);
        // The row of 12 hours at the bottom went, which leaves 4 and 8.
        EXPECT_EQ(table->item(1, 0)->data(Qt::UserRole).toInt(), 8);
        table->item(1, 0)->setSelected(true);
        page->m_remove->click();
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->data(Qt::UserRole).toInt(), 4);

        // Rows entered out of order come back sorted.
        table->item(0, 0)->setData(Qt::UserRole, 48);
        // The table now holds 48 and a new row, whose age is overwritten with 24, so the rows
        // stand in descending order.
        page->m_add->click();
        table->item(1, 0)->setData(Qt::UserRole, 24);
        page->m_vehicle->setChecked(true);
        // Leaving the page stores the rows and the sort order, and entering it again rebuilds the
        // table by ascending age.
        wizard.onBack();
        EXPECT_EQ(settings.m_lastPositionSort, 1);
        wizard.onNext();
        EXPECT_EQ(table->item(0, 0)->data(Qt::UserRole).toInt(), 24);
        EXPECT_EQ(table->item(1, 0)->data(Qt::UserRole).toInt(), 48);
        EXPECT_TRUE(page->m_vehicle->isChecked());
    });
}

TEST(ReportWizard, LocationPageStartsWithThePeriodsTimes)
{
    WizardHarness harness;
    harness.open(99, [](Wizard& wizard, Settings& settings) {
        auto* period = pageAt<reporter_velm::FromToDlg>(wizard, 0);
        // Only the times of day change; leaving this page copies them into the search times that
        // the last page shows.
        period->m_dtFrom->setTime(QTime(7, 45));
        period->m_dtTo->setTime(QTime(16, 15));
        wizard.onNext();
        wizard.onNext();
        auto* location = pageAt<reporter_velm::NearestDlg>(wizard, 2);
        EXPECT_EQ(location->_searchTimeFrom->time(), QTime(7, 45));
        EXPECT_EQ(location->_searchTimeTo->time(), QTime(16, 15));
        EXPECT_EQ(location->_searchDistance->value(), 500);
        // 250.4 m lies below the half and is rounded down to 250.
        type(location->_searchDistance, QStringLiteral("250.4"), QStringLiteral("m"));
        wizard.onFinish();
        EXPECT_EQ(settings.m_searchDistance, 250);
    });
}

TEST(DurationEditor, EditsHoursAsDaysAndHours)
{
    // Two columns, because the delegate edits the first one and must refuse the second.
    QTableWidget table(1, 2);
    reporter_velm::ColTimeDelegate delegate;
    const QStyleOptionViewItem option;
    // For each stored number of hours: what the two spin boxes show, what is written back without
    // any edit, and the text. 50 hours are 2 * 24 + 2, and 2399 is the largest value that fits, 99
    // * 24 + 23. From 2400 on the days are capped, so opening and closing the editor turns 2400
    // into 99 * 24 = 2376.
    const struct {
        int stored;
        int shownDays;
        int shownHours;
        int hoursBack;
        const char* text;
    } cases[] = {
        {50, 2, 2, 50, "2 day(s) 2 hour(s)"},
        {0, 0, 0, 0, "0 day(s) 0 hour(s)"},
        {2399, 99, 23, 2399, "99 day(s) 23 hour(s)"},
        // Beyond the day spin box: 100 days clamp to 99.
        {2400, 99, 0, 2376, "99 day(s) 0 hour(s)"},
    };
    for (const auto& c : cases) {
        auto* item = new QTableWidgetItem;
        item->setData(Qt::UserRole, c.stored);
        // The table takes ownership of the item and deletes the one from the previous case.
        table.setItem(0, 0, item);
        const QModelIndex index = table.model()->index(0, 0);
        QWidget* editor = delegate.createEditor(&table, option, index);
        ASSERT_TRUE(editor);
        delegate.setEditorData(editor, index);
        // The boxes come back in the order they were created as children, days first and then
        // hours.
        const QList<QSpinBox*> boxes = editor->findChildren<QSpinBox*>();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0]->value(), c.shownDays) << c.stored;
        EXPECT_EQ(boxes[1]->value(), c.shownHours) << c.stored;
        // Writes the hours as user data and the text for display; the editor's "hours" property
        // must agree with them.
        delegate.setModelData(editor, table.model(), index);
        EXPECT_EQ(index.data(Qt::UserRole).toInt(), c.hoursBack);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.text);
        EXPECT_EQ(editor->property("hours").toInt(), c.hoursBack);
        // No view manages this editor, so it is deleted here; as a child of the table it would
        // otherwise live until the end of the test.
        delete editor;
    }
    // The second column holds colours, and a null editor tells the view that the cell has none.
    EXPECT_EQ(delegate.createEditor(&table, option, table.model()->index(0, 1)), nullptr);
}
