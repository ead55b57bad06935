/*
 * Exercises the settings dialog from the outside: pages are added under a title and an icon,
 * chosen by list row or by title, and stored through OK or Apply. The page class here counts how
 * often it was asked to store and can be told to throw, which shows what the dialog does when one
 * page fails. Failures are observed through a global exception handler whose callback counts the
 * reports. The clicks on the dialog's own buttons run the whole path from the button to the pages
 * and on to the signal.
 */
#include "set/settings_engine_dlg.h"
#include "tests/widgets/widgets_test_support.h"

#include "common/exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A settings page as the subsystems supply them: it stores its values in applyChanges().
class Page : public QWidget {
    Q_OBJECT

public:
    explicit Page(const QString& text, bool throws = false) : m_throws(throws)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QCheckBox(text, this));
        layout->addStretch();
    }
    int applied = 0;

public slots:
    void applyChanges()
    {
        // Counted before the throw, so a failing page still shows that it was asked.
        ++applied;
        if (m_throws)
            throw velm::exception("page %hs failed", "broken");
    }

private:
    bool m_throws;
};

QPixmap icon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents; without the fill, the corners outside the rounded
    // square could show anything.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
    return pixmap;
}

// Returns the titles in row order, which is what the sorting check compares.
QStringList titles(const SettingsEngineDlg& dlg)
{
    QStringList list;
    for (int row = 0; row < dlg.m_pModulesListWidget->count(); ++row)
        list << dlg.m_pModulesListWidget->item(row)->text();
    return list;
}

// The callback is a plain function without a context argument, so its count has to be global, and
// a test resets it before use.
int g_callbacks = 0;
void countCallback(const wchar_t*, int)
{
    ++g_callbacks;
}

} // namespace

TEST(SettingsEngineDlg, ListsPagesByTitleAndEachIconShowsItsOwnPage)
{
    SettingsEngineDlg dlg;
    EXPECT_EQ(dlg.objectName(), "SettingsDlg");
    EXPECT_NE(dynamic_cast<Ui_SettingsDlg*>(&dlg), nullptr);

    // Before any icon is chosen, the dialog says there is nothing to set.
    const auto* empty = dlg.m_pSettingsStackedWidget->currentWidget()->findChild<QLabel*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "There are no parameters to be set for the selected item");
    orbisk::test::screenshot(&dlg, "settings_empty");

    auto* b = new Page("Show the overview map");
    auto* c = new Page("Keep vehicle tracks");
    auto* a = new Page("Open the last map at start-up");
    // Added as B, C, A but listed as A, B, C, so a row number differs from the order of adding.
    // Row 0 must open the page that was added last, which fails if the row is used directly as a
    // position in that order.
    dlg.addSettingsGroupWidget("B", icon(QColor(0x4f, 0x81, 0xbd)), b);
    dlg.addSettingsGroupWidget("C", icon(QColor(0x9b, 0xbb, 0x59)), c);
    dlg.addSettingsGroupWidget("A", icon(QColor(0xc0, 0x50, 0x4d)), a);
    EXPECT_EQ(titles(dlg), QStringList({"A", "B", "C"}));

    const QList<QWidget*> pages{a, b, c};
    for (int row = 0; row < 3; ++row) {
        dlg.m_pModulesListWidget->setCurrentRow(row);
        EXPECT_EQ(dlg.m_pSettingsStackedWidget->currentWidget(), pages[row]) << "row " << row;
    }
    EXPECT_TRUE(dlg.selectPage("B"));
    EXPECT_EQ(dlg.m_pSettingsStackedWidget->currentWidget(), b);
    orbisk::test::screenshot(&dlg, "settings_pages");
}

TEST(SettingsEngineDlg, EveryPageTitleIsShownWholeWhateverPageCameFirst)
{
    SettingsEngineDlg dlg;
    // The short title comes first: the list once sized every icon after it.
    for (const char* title : {"GPS", "Highlighting", "Application", "Map"})
        dlg.addSettingsGroupWidget(title, icon(QColor(0x4f, 0x81, 0xbd)), new Page(title));
    // The item rectangles are measured after the dialog is shown, because the list gets its final
    // layout only then.
    dlg.show();
    QListWidget* list = dlg.m_pModulesListWidget;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        EXPECT_GE(list->visualItemRect(item).width(), list->fontMetrics().horizontalAdvance(item->text()))
            << item->text().toStdString();
    }
    dlg.selectPage("Application");
    orbisk::test::screenshot(&dlg, "settings_titles");
}

TEST(SettingsEngineDlg, SelectPageFallsBackToTheFirstIconAndFailsWithoutPages)
{
    SettingsEngineDlg dlg;
    // Without pages even the fallback has nothing to choose, so the result is false.
    EXPECT_FALSE(dlg.selectPage("Map"));
    EXPECT_FALSE(dlg.selectPage(""));

    auto* map = new Page("map");
    auto* gps = new Page("gps");
    dlg.addSettingsGroupWidget("Map", QPixmap(), map);
    dlg.addSettingsGroupWidget("GPS", QPixmap(), gps);
    // None of these is a listed title, the last because of its case. They end on row 0, which is
    // GPS because the list is sorted, although Map was added first.
    for (const QString& title : {QString("Nowhere"), QString(), QString("gps")}) {
        // Moves the stack without touching the list. From the second round on, row 0 is already
        // selected, so selectPage() has to switch the page even when the selection does not
        // change.
        dlg.m_pSettingsStackedWidget->setCurrentIndex(0);
        EXPECT_TRUE(dlg.selectPage(title)) << title.toStdString();
        EXPECT_EQ(dlg.m_pSettingsStackedWidget->currentWidget(), gps) << title.toStdString();
        EXPECT_TRUE(dlg.m_pModulesListWidget->item(0)->isSelected());
    }
    EXPECT_TRUE(dlg.selectPage("Map"));
    EXPECT_EQ(dlg.m_pSettingsStackedWidget->currentWidget(), map);
}

TEST(SettingsEngineDlg, OkStillClosesAcceptedWhenAPageThrowsAndTheFailureIsOnlyReported)
{
    SettingsEngineDlg dlg;
    auto* good = new Page("good");
    auto* bad = new Page("bad", true);
    dlg.addSettingsGroupWidget("Good", QPixmap(), good);
    dlg.addSettingsGroupWidget("Bad", QPixmap(), bad);
    QSignalSpy changed(&dlg, &SettingsEngineDlg::xmlDocumentsChanged);

    g_callbacks = 0;
    // The handler is global, so the callback is installed just for the click and removed right
    // after it; otherwise errors in later tests would be counted here.
    velm::g_exceptionHandler.m_callback = countCallback;
    dlg.show();
    dlg.m_pOkButton->click();
    velm::g_exceptionHandler.m_callback = nullptr;

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    // No override cursor is left behind, even though a page threw while the changes were being
    // stored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(good->applied, 1);
    EXPECT_EQ(bad->applied, 1);
    // One throwing page gives one report, and the exception does not leave click(). The good page
    // was stored all the same, but the change signal is held back.
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(changed.count(), 0);
}

TEST(SettingsEngineDlg, CancelAfterApplyRejectsAndKeepsWhatApplyStored)
{
    SettingsEngineDlg dlg;
    auto* page = new Page("page");
    dlg.addSettingsGroupWidget("Page", QPixmap(), page);
    QSignalSpy changed(&dlg, &SettingsEngineDlg::xmlDocumentsChanged);

    dlg.show();
    dlg.m_pApplyButton->click();
    // Apply stores the pages and leaves the dialog open, unlike OK.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    dlg.m_pCancelButton->click();

    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Still 1 after Cancel: closing neither stores the page again nor takes back what Apply
    // stored.
    EXPECT_EQ(page->applied, 1);
    ASSERT_EQ(changed.count(), 1);
    // Apply sends the signal once with these three flags, and Cancel adds no second one.
    EXPECT_EQ(changed.at(0), QVariantList({false, true, true}));
}

#include "test_settings_dlg.moc"
