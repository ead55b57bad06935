// The wizard's pages after the data source: coordinates, icons, columns, the summary and the run,
// and a whole import as the user makes it.

#include "atlas/import_config.h"
#include "import/digger_pages.h"
#include "import/digger_sorcerer.h"
#include "import/import_data_connection.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tests/import/wizard_support.h"
#include "tests/support/test_support.h"
#include "widgets/qex_scale_combo.h"
#include "widgets/qex_table_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using digger::DiggerSorcerer;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using namespace orbisk::test::wizard;

TEST(PageCoordinate, InputFormatsGiveTheMeaningsOfTheirCoordinates)
{
    // A recipe is split at "|", and each part gives the name inside its brackets. A part without
    // brackets, or with a bracket that is never closed, stands for itself: "%s" stays "%s" and
    // "[lat" stays "[lat".
    const struct {
        const char* format;
        const char* first;
        const char* second;
    } formats[] = {{"[easting]%f|[northing]%f", "easting", "northing"},
                   {"[OS Grid Reference]%s", "OS Grid Reference", ""},
                   {"%s|%s", "%s", "%s"},
                   {"[lat", "[lat", ""}};
    for (const auto& f : formats) {
        const QStringList meanings = digger::PageCoordinate::splitMeanings(QString::fromUtf8(f.format));
        EXPECT_EQ(meanings.value(0).toStdString(), f.first) << f.format;
        // value() gives an empty string past the end of the list, so a recipe with one meaning
        // compares equal to "" here.
        EXPECT_EQ(meanings.value(1).toStdString(), f.second) << f.format;
    }
}

// A wizard editing a comma-separated import whose source is open, with an icon folder of its own.
struct Pages : ::testing::Test {
    // Declared first because the paths below are built from it, and members are initialised in
    // order. The wizard comes last and is therefore destroyed before the folder is.
    TempDir dir;
    fs::path imports = dir / "imports";
    fs::path csv = dir / "places.csv";
    fs::path icons = dir / "icons";
    std::unique_ptr<DiggerSorcerer> wizard;

    void SetUp() override
    {
        // Kind runs through 13 values, kind10 to kind22, and starts over: records 0 and 13 are
        // both kind10. That is one value more than the icon table takes.
        std::string text = "Name,Kind,Lon,Lat\n";
        for (int i = 0; i < 20; ++i)
            text += "Place " + std::to_string(i) + ",kind" + std::to_string(i % 13 + 10) + "," +
                    std::to_string(7.40 + i * 0.001) + "," + std::to_string(43.73 + i * 0.001) + "\n";
        writeFile(csv, text);
        fs::create_directories(icons);
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QImage picture(16, 16, QImage::Format_ARGB32);
            picture.fill(name[0] == 'a' ? Qt::red : name[0] == 'b' ? Qt::green : Qt::blue);
            picture.save(QString::fromStdString((icons / name).string()));
        }
        // The description has to be on disk before the wizard is made, since the wizard is given
        // its path and not the object.
        ImportConfig config = csvImport(csv);
        config.m_id = L"places";
        config.m_name = L"Places";
        fs::create_directories(imports / "places");
        ASSERT_TRUE(config.save((imports / "places" / "digger_config.xml").wstring()));
        wizard = std::make_unique<DiggerSorcerer>(L"", L"", (imports / "places" / "digger_config.xml").wstring(), 3);
        wizard->setIconFolder(icons.wstring());
        // Next is enabled only if the source could be opened, so a broken setup stops here and not
        // in the middle of a test.
        ASSERT_TRUE(wizard->wNext->isEnabled());
    }
    template <class Page>
    Page* page(int index)
    {
        // The cast is unchecked: the type asked for has to match the page index.
        return static_cast<Page*>(wizard->page(index));
    }
    // Chooses an entry as a user would. Qt sends activated and textActivated only for a user's
    // choice and not for setCurrentIndex, so both are emitted by hand. A missing entry ends this
    // helper but not the test that called it.
    void choose(QComboBox* combo, const QString& text)
    {
        const int entry = combo->findText(text);
        ASSERT_GE(entry, 0) << text.toStdString();
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
        emit combo->textActivated(text);
    }
};

TEST_F(Pages, CoordinateColumnsMustBeTwoDifferentColumns)
{
    wizard->next();
    ASSERT_EQ(wizard->currentIndex(), DiggerSorcerer::PageCoordinate);
    auto* coordinate = page<digger::PageCoordinate>(DiggerSorcerer::PageCoordinate);
    EXPECT_EQ(coordinate->inputKind(), digger::PageCoordinate::InputCoordinates);
    EXPECT_EQ(wizard->p2coordinateTable->tableCellText(-1, 3).toStdString(), "[Format(3)]");
    EXPECT_EQ(wizard->p2coordColumn1Combo->currentText().toStdString(), "Lon");
    EXPECT_EQ(wizard->p2coordColumn2Combo->currentText().toStdString(), "Lat");
    EXPECT_TRUE(wizard->wNext->isEnabled());
    EXPECT_TRUE(wizard->wRestore->isEnabled());
    EXPECT_TRUE(wizard->p2coordinateSample->text().contains(QStringLiteral("7.4")))
        << wizard->p2coordinateSample->text().toStdString();

    // Both combos now name Lon, which blocks Next; the "select a column" entry chosen after it
    // names no column and blocks it too.
    choose(wizard->p2coordColumn2Combo, QStringLiteral("Lon"));
    EXPECT_FALSE(wizard->wNext->isEnabled());
    choose(wizard->p2coordColumn2Combo, wizard->text(DiggerSorcerer::SelectColumn));
    EXPECT_FALSE(wizard->wNext->isEnabled());
    // Restore undoes the choices made on the page.
    wizard->restore();
    EXPECT_EQ(wizard->p2coordColumn2Combo->currentText().toStdString(), "Lat");
    EXPECT_TRUE(wizard->wNext->isEnabled());

    // After this choice both combos say Lat, a state the page refuses, and the second choice
    // completes the swap. The swap shows that the meanings follow the combos and not the column
    // names.
    choose(wizard->p2coordColumn1Combo, QStringLiteral("Lat"));
    choose(wizard->p2coordColumn2Combo, QStringLiteral("Lon"));
    wizard->next();
    for (const ImportColumn& column : wizard->config().m_columns) {
        // Comparing the flag with the name checks both directions at once: Lat has the X meaning,
        // and no other column has it.
        EXPECT_EQ(bool(column.meaning & ImportColumn::MeaningX), column.name == L"Lat");
        EXPECT_EQ(bool(column.meaning & ImportColumn::MeaningY), column.name == L"Lon");
    }
    EXPECT_EQ(wizard->config().m_coordinateRecipe, "[Format(3)]");
}

TEST_F(Pages, TheFirstRowOfATextIsNamesOrARecordAsTheUserSays)
{
    // The same places without their header line: the page takes the first line for a record.
    std::string text = orbisk::test::readFile(csv);
    // Cuts the text after its first line break, which leaves 20 lines, the first of them starting
    // with "Place 0".
    writeFile(csv, text.substr(text.find('\n') + 1));
    // The open connection still stands for the old text. Releasing it makes the page open the
    // rewritten file when it is shown.
    wizard->releaseConnection();
    wizard->showPage(DiggerSorcerer::PageConnection);
    ASSERT_TRUE(wizard->connection() && wizard->connection()->isOpen());
    EXPECT_FALSE(wizard->p1firstRowCheckBox->isHidden());
    EXPECT_FALSE(wizard->p1firstRowCheckBox->isChecked());
    EXPECT_EQ(wizard->connection()->recordCount(), 20);
    // With the first line taken as a record there are no names to read, so the columns are
    // numbered from 1.
    EXPECT_EQ(wizard->connection()->columnNames().front(), L"Column 1");

    // The user says it holds names: the source opens again so, and the import keeps the word.
    wizard->p1firstRowCheckBox->click();
    EXPECT_EQ(wizard->config().m_firstRow, ImportConfig::FirstRowNames);
    ASSERT_TRUE(wizard->connection()->isOpen());
    EXPECT_TRUE(wizard->p1firstRowCheckBox->isChecked());
    // One of the 20 lines now serves as the column names, so 19 records remain and the first
    // column is called "Place 0".
    EXPECT_EQ(wizard->connection()->recordCount(), 19);
    EXPECT_EQ(wizard->connection()->columnNames().front(), L"Place 0");
    wizard->p1firstRowCheckBox->click();
    EXPECT_EQ(wizard->config().m_firstRow, ImportConfig::FirstRowData);
    EXPECT_EQ(wizard->connection()->recordCount(), 20);
}

TEST_F(Pages, TheSourcePageShowsTheFirstRowsAsTheyWillBeRead)
{
    // A Windows-1250 table: the default code page reads its letters wrong, which the page shows
    // before the run, and the code page chosen there reads them right.
    writeFile(csv, "Name,Kind,Lon,Lat\nWa\xB3\xEAsa,leader,7.41,43.73\n\x8Alapa,actor,7.42,43.74\nKraj,place,7.43,43.75\nLast,place,7.44,43.76\n");
    // The file was rewritten under an open connection, so it is opened anew before the page shows
    // it.
    wizard->releaseConnection();
    wizard->showPage(DiggerSorcerer::PageConnection);
    ASSERT_TRUE(wizard->connection() && wizard->connection()->isOpen());
    QTableWidget* preview = wizard->p1previewTable;
    EXPECT_FALSE(preview->isHidden());
    // The file holds four records and the preview stops at three; "Last" is not shown.
    ASSERT_EQ(preview->rowCount(), 3);
    ASSERT_EQ(preview->columnCount(), 4);
    EXPECT_EQ(preview->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    // The bytes B3 and EA read as a superscript three and an e with circumflex under the default
    // code page. Windows-1250 reads the same bytes as the Polish letters expected below, and 8A as
    // S with caron.
    EXPECT_EQ(preview->item(0, 0)->text(), QStringLiteral("Wa\u00B3\u00EAsa"));
    choose(wizard->p1codePageCombo, QStringLiteral("Windows-1250 (Central European)"));
    // Choosing a code page has to leave the source open, with the preview filled again from it.
    ASSERT_TRUE(wizard->connection()->isOpen());
    EXPECT_EQ(preview->item(0, 0)->text(), QStringLiteral("Wa\u0142\u0119sa"));
    EXPECT_EQ(preview->item(1, 0)->text(), QStringLiteral("\u0160lapa"));
    EXPECT_EQ(preview->item(2, 3)->text(), QStringLiteral("43.75"));
    EXPECT_FALSE(keepPicture(wizard.get(), "wizard_page1_source").isNull());
    // The walk after the preview starts at the first record.
    ASSERT_TRUE(wizard->connection()->nextRecord());
    EXPECT_EQ(wizard->connection()->values().front(), L"Wa\u0142\u0119sa");
}

TEST_F(Pages, IconsByColumnValueCycleThroughTheFolderAndWarnWhenValuesAreMissing)
{
    // Goes straight to the icon page, without walking through the pages before it.
    wizard->showPage(DiggerSorcerer::PageIconStyles);
    auto* icons3 = page<digger::PageIconStyles>(DiggerSorcerer::PageIconStyles);
    // A new import starts with the folder's first picture as its single icon.
    EXPECT_EQ(fs::path(wizard->p3iconPathEdit->text().toStdString()).filename(), "a.png");
    EXPECT_TRUE(wizard->wNext->isEnabled());

    wizard->p3iconMultiColRadio->click();
    EXPECT_TRUE(icons3->multiple());
    choose(wizard->p3styleColumnCombo, QStringLiteral("Kind"));
    QExTableWidget* table = wizard->p3iconTable;
    ASSERT_EQ(table->rowCount(), 13); // the default row and 12 of the 13 values
    // One of the 13 values found no row, and this label tells the user so.
    EXPECT_FALSE(wizard->p3infoLabel->isHidden());
    EXPECT_EQ(table->tableCellText(0, 0), wizard->text(DiggerSorcerer::DefaultValue));
    EXPECT_EQ(table->tableCellText(1, 0).toStdString(), "kind10");
    // Pictures are dealt out by row number and start over after the third: row 0 has a.png, row 1
    // b.png, row 2 c.png and row 3 a.png again.
    EXPECT_EQ(fs::path(table->tableCellText(1, 2).toStdString()).filename(), "b.png");
    EXPECT_EQ(fs::path(table->tableCellText(3, 2).toStdString()).filename(), "a.png");
    EXPECT_TRUE(wizard->wNext->isEnabled());

    // A new row needs a value and a picture before the wizard goes on.
    wizard->p3addButton->click();
    EXPECT_FALSE(wizard->wNext->isEnabled());
    // Delete works on the selected row, and the new row is the last one. Without it the page is
    // complete again.
    table->selectRow(table->rowCount() - 1);
    wizard->p3delButton->click();
    EXPECT_TRUE(wizard->wNext->isEnabled());

    wizard->next();
    const ImportConfig& config = wizard->config();
    // The table has 13 rows, but the default row is not among the stored styles, so the first of
    // them is kind10.
    ASSERT_EQ(config.m_styles.size(), 12u);
    EXPECT_EQ(config.m_styles[0].distinctStyle(), L"kind10");
    EXPECT_EQ(config.m_styles[0].idxModel(), 1);
    EXPECT_EQ(config.m_styles[0].value(ImportStyle::ParamFileCopied), L"a [style kind10].png");
    for (const ImportColumn& column : config.m_columns)
        EXPECT_EQ(bool(column.meaning & ImportColumn::MeaningIcon), column.name == L"Kind");

    // Back on the page, the rows come from the description; one icon again stores no styles.
    wizard->back();
    // The 12 stored styles and the default row, which the page puts back by itself.
    EXPECT_EQ(table->rowCount(), 13);
    EXPECT_TRUE(wizard->p3iconMultiColRadio->isChecked());
    wizard->p3iconSingleRadio->click();
    wizard->next();
    EXPECT_TRUE(wizard->config().m_styles.empty());
    for (const ImportColumn& column : wizard->config().m_columns)
        EXPECT_FALSE(column.meaning & ImportColumn::MeaningIcon);
}

TEST_F(Pages, ColumnsFollowTheRowsAsDraggedAndTheSummaryShowsDataAsText)
{
    wizard->showPage(DiggerSorcerer::PageVisibility);
    // A name with markup in it shows on the summary page whether data is taken as text or as HTML.
    // restore() then makes the page read the changed description.
    wizard->config().m_columns[0].name = L"<i>Name</i>";
    wizard->restore();
    QExTableWidget* table = wizard->p4visibilityTable;
    ASSERT_EQ(table->rowCount(), 4);
    // The row header ends with a tab and the row's number counted from 1, so the row at index 2
    // shows 3.
    EXPECT_TRUE(table->verticalHeaderItem(2)->text().endsWith(QStringLiteral("\t3")));

    // Lat dragged to the top; Kind shown on the map.
    table->verticalHeader()->moveSection(3, 0);
    table->item(1, 1)->setCheckState(Qt::Checked);
    wizard->p4cameraRadio->click();
    EXPECT_EQ(wizard->config().m_purpose, IdMapGenerator::PurposeSpeedcamera);
    // The purpose takes effect on the click, without Next, and renames the column header with it.
    EXPECT_EQ(table->horizontalHeaderItem(2)->text().toStdString(), "Speed+Azimuth");
    wizard->p4importRadio->click();
    wizard->next();
    const std::vector<ImportColumn>& columns = wizard->config().m_columns;
    ASSERT_EQ(columns.size(), 4u);
    // Next stores the columns in the order on screen: Lat, Name, Kind, Lon.
    EXPECT_EQ(columns[0].name, L"Lat");
    // The position in the source stays with the column when it moves, so Lat is still read from
    // the fourth field.
    EXPECT_EQ(columns[0].originalColumn, 3);
    EXPECT_EQ(columns[2].name, L"Kind");
    EXPECT_TRUE(columns[2].visibleOnMap);
    EXPECT_EQ(wizard->config().m_purpose, IdMapGenerator::PurposeImport);

    ASSERT_EQ(wizard->currentIndex(), DiggerSorcerer::PageShowDigest);
    const QString summary = wizard->p5summaryTextEdit->toPlainText();
    // In the plain text the tags survive only if the name was escaped; taken as HTML, they would
    // have vanished into italics.
    EXPECT_TRUE(summary.contains(QStringLiteral("<i>Name</i>: stored into the table, visible on the map")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Places")));
    // Lon is neither stored nor shown, since the shared description stores the first two columns
    // and shows the first.
    EXPECT_TRUE(summary.contains(QStringLiteral("Lon: none"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Single icon for all records")));
}

TEST_F(Pages, ARunHoldsTheWizardUntilItEndsAndCanRunAgain)
{
    std::string text = "Name,Kind,Lon,Lat\n";
    // Enough records to keep the run busy, laid out as a grid of 60 by 50 points so that no two
    // coincide. Record 61 lies at 7.401, 43.7205.
    for (int i = 0; i < 3000; ++i)
        text += "P" + std::to_string(i) + ",k," + std::to_string(7.40 + (i % 60) * 0.001) + "," +
                std::to_string(43.72 + (i / 60) * 0.0005) + "\n";
    writeFile(csv, text);
    wizard->setIconFolder(icons.wstring());
    wizard->showPage(DiggerSorcerer::PageIconStyles);
    wizard->showPage(DiggerSorcerer::PageCreateData);
    EXPECT_EQ(wizard->wCancel->text().toStdString(), "&Close");
    EXPECT_FALSE(wizard->wNext->isEnabled());
    // Unpacked, the result stays in the folder as import.mef, where the test can look for it.
    wizard->p6packCheckBox->setChecked(false);

    bool heldDuringRun = false;
    // A zero timer fires only when events are processed, and nothing between here and the run does
    // that explicitly. The flag thus becomes true only if the run itself handles events and has
    // the three buttons disabled by then.
    QTimer::singleShot(0, [&] {
        heldDuringRun = !wizard->p6runImportButton->isEnabled() && !wizard->wBack->isEnabled() &&
                        !wizard->wCancel->isEnabled();
        wizard->reject(); // refused while running
        emit wizard->p6runImportButton->released(); // no second run
    });
    auto* run = page<digger::PageCreateData>(DiggerSorcerer::PageCreateData);
    // The signal is emitted directly, so this line returns only when the run is over, and the
    // timer's code has run inside it.
    emit wizard->p6runImportButton->released();
    EXPECT_TRUE(heldDuringRun);
    // Still one, although the timer asked for a second run in the middle of the first.
    EXPECT_EQ(run->runs(), 1);
    EXPECT_TRUE(run->succeeded()) << wizard->p6reportTextEdit->toPlainText().toStdString();
    EXPECT_TRUE(wizard->wCancel->isEnabled());
    EXPECT_TRUE(wizard->wBack->isEnabled());
    EXPECT_NE(wizard->connection(), nullptr);
    EXPECT_TRUE(fs::exists(imports / "places" / "import.mef"));
    EXPECT_EQ(wizard->p6importProgressBar->value(), wizard->p6importProgressBar->maximum());
    ImportConfig saved;
    // Read back from disk, so this checks what the run saved and not what the wizard holds in
    // memory.
    saved.load((imports / "places" / "digger_config.xml").wstring());
    EXPECT_FALSE(saved.m_packed);
    EXPECT_EQ(saved.m_defaultStyle.value(ImportStyle::ParamFileCopied), L"a [default].png");

    // The same wizard runs again over its own finished import, with the files of the first run in
    // place.
    emit wizard->p6runImportButton->released();
    EXPECT_EQ(run->runs(), 2);
    EXPECT_TRUE(run->succeeded());
}

TEST_F(Pages, AScheduledRunImportsAndClosesByItself)
{
    // The fixture's wizard goes first, so that only the scheduled one works on this import and its
    // source.
    wizard.reset();
    auto scheduled = std::make_unique<DiggerSorcerer>(L"", L"", (imports / "places" / "digger_config.xml").wstring(), 4);
    auto* run = static_cast<digger::PageCreateData*>(scheduled->page(DiggerSorcerer::PageCreateData));
    // Counting starts at 2, so the close button has to pass through "2 sec" and "1 sec" before the
    // dialog closes.
    run->setCountdown(2, 10);
    EXPECT_TRUE(scheduled->p6runImportButton->isHidden());
    QStringList countdown;
    QObject::connect(scheduled.get(), &QDialog::rejected, [&] { countdown << QStringLiteral("closed"); });
    // Owned by the dialog and deleted with it. It looks at the close button every millisecond and
    // notes each new text once, because the countdown can be seen only while exec() is running.
    auto* watch = new QTimer(scheduled.get());
    QObject::connect(watch, &QTimer::timeout, [&] {
        if (!countdown.contains(scheduled->wCancel->text()))
            countdown << scheduled->wCancel->text();
    });
    watch->start(1);
    // Nobody presses a button: exec() returns only because the dialog closes itself, and 0 is
    // QDialog's result for a rejected dialog. If it stayed open, the test would hang here.
    EXPECT_EQ(scheduled->exec(), 0);
    EXPECT_TRUE(run->succeeded()) << scheduled->p6reportTextEdit->toPlainText().toStdString();
    EXPECT_TRUE(countdown.contains(QStringLiteral("&Close in 2 sec"))) << countdown.join('|').toStdString();
    EXPECT_TRUE(countdown.contains(QStringLiteral("&Close in 1 sec")));
    // The description asks for no packing: the import stays a folder.
    EXPECT_TRUE(fs::exists(imports / "places" / "import.mef"));
}

TEST(WholeImport, GermanCitiesLandInTheirPlaces)
{
    ORBISK_REQUIRE_SHARED_DATA(cities, "csv/germany-cities.csv");
    TempDir dir;
    const fs::path icons = dir / "icons";
    fs::create_directories(icons);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString((icons / "pin.png").string()));

    DiggerSorcerer wizard(L"", L"", (dir / "imports").wstring(), 1);
    wizard.setIconFolder(icons.wstring());
    // The name typed here is also the name of the folder in which the finished import is looked
    // for below.
    wizard.p0makeImportEdit->setText(QStringLiteral("German cities"));
    wizard.next();
    // Has to come before the driver is chosen. The file dialog is modal and holds the test inside
    // the emit below, so the answer must already be waiting on its timer.
    answerFileDialog(cities);
    const int driver = wizard.p1driverCombo->findText(QStringLiteral("Comma Separated Values"), Qt::MatchStartsWith);
    wizard.p1driverCombo->setCurrentIndex(driver);
    emit wizard.p1driverCombo->activated(driver);
    ASSERT_TRUE(wizard.wNext->isEnabled()) << wizard.p1infoStatic->text().toStdString();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), DiggerSorcerer::PageCoordinate);
    for (const auto& [combo, column] : {std::pair{wizard.p2coordColumn1Combo, "@lon"}, {wizard.p2coordColumn2Combo, "@lat"}}) {
        const int entry = combo->findText(QString::fromUtf8(column));
        // findText gives -1 for a missing column, and the first entry is not accepted either, so
        // the match has to be a later one.
        ASSERT_GT(entry, 0) << column;
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    }
    ASSERT_TRUE(wizard.wNext->isEnabled());
    // Each page has to allow Next before it is pressed, and the page number confirms that none was
    // skipped or stayed on.
    for (int page : {DiggerSorcerer::PageIconStyles, DiggerSorcerer::PageVisibility, DiggerSorcerer::PageShowDigest,
                     DiggerSorcerer::PageCreateData}) {
        ASSERT_TRUE(wizard.wNext->isEnabled()) << page;
        wizard.next();
        ASSERT_EQ(wizard.currentIndex(), page);
    }
    wizard.p6packCheckBox->setChecked(false);
    emit wizard.p6runImportButton->released();
    auto* run = static_cast<digger::PageCreateData*>(wizard.page(DiggerSorcerer::PageCreateData));
    ASSERT_TRUE(run->succeeded()) << wizard.p6reportTextEdit->toPlainText().toStdString();

    // Every city of the file, in thousandths of a second of arc, where the sheet placed it.
    std::vector<TmPoint<int>> expected;
    const std::string text = orbisk::test::readFile(cities);
    std::istringstream lines(text);
    std::string line;
    // Drops the header line.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        double lat = 0, lon = 0;
        // Takes latitude, then longitude, from the start of the line; a line without two numbers
        // is left out. A degree is 3600 seconds of 1000 units, so 52.5 becomes 189000000, and even
        // 180 degrees, 648000000, fits an int.
        if (std::sscanf(line.c_str(), "%lf\t%lf", &lat, &lon) == 2)
            expected.push_back(TmPoint<int>(int(std::lround(lon * 3600000)), int(std::lround(lat * 3600000))));
    }
    // A fixed count, so that a parser which matched nothing could not pass by comparing two empty
    // lists.
    ASSERT_EQ(expected.size(), 79u);
    magma::MefSheet sheet;
    ASSERT_TRUE(sheet.open(filedriver::FilePath((dir / "imports" / "German cities" / "import.mef").wstring())));
    std::vector<TmPoint<int>> placed;
    magma::MefPool pool;
    // Collects the points of every entity visited, whatever order the sheet keeps them in.
    sheet.forEachEntity(pool.driver(0), 0, [&](int, const magma::MefRecord& record) {
        placed.insert(placed.end(), record.m_points.begin(), record.m_points.end());
    });
    ASSERT_EQ(placed.size(), expected.size());
    // The sheet need not keep the order of the file, so both lists are sorted by latitude and then
    // longitude before they are compared pair by pair.
    const auto byPlace = [](const TmPoint<int>& a, const TmPoint<int>& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); };
    std::sort(placed.begin(), placed.end(), byPlace);
    std::sort(expected.begin(), expected.end(), byPlace);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Allows for the rounding of the sheet's coordinates: 16 units are 0.016 seconds of arc,
        // about half a metre along a meridian.
        EXPECT_LE(std::abs(placed[i].x - expected[i].x), 16) << i;
        EXPECT_LE(std::abs(placed[i].y - expected[i].y), 16) << i;
    }
}

TEST_F(Pages, EveryPageAsTheUserSeesIt)
{
    // Taking the picture also shows the wizard and lets pending events run, so each page is laid
    // out before it is drawn.
    const auto keep = [this](const std::string& name) { EXPECT_FALSE(keepPicture(wizard.get(), name).isNull()); };
    wizard->next();
    keep("wizard_page2_coordinates");
    wizard->next();
    // Switches to several icons first, so that the picture shows the filled icon table and not a
    // single icon.
    wizard->p3iconMultiColRadio->click();
    choose(wizard->p3styleColumnCombo, QStringLiteral("Kind"));
    keep("wizard_page3_icons");
    wizard->next();
    keep("wizard_page4_columns");
    wizard->next();
    keep("wizard_page5_summary");
    wizard->next();
    // The run is over when this returns, so the picture shows the page with its finished report.
    emit wizard->p6runImportButton->released();
    keep("wizard_page6_run");
    wizard->hide();
}

} // namespace
