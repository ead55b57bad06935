// The import wizard as a user meets it: the library's entry, the choice of a new or an existing
// import, and the data source page over a comma-separated file.

#include "atlas/import_config.h"
#include "import/digger_params.h"
#include "import/digger_pages.h"
#include "import/digger_sorcerer.h"
#include "import/import_core.h"
#include "import/importer.h"
#include "import/sorcerer_page.h"
#include "tests/import/wizard_support.h"
#include "tests/support/test_support.h"
#include "widgets/qex_table_widget.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using digger::DiggerSorcerer;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using namespace orbisk::test::wizard;

// RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call. The library is
// left open, so the returned pointer stays valid. Null means that the library could not be loaded
// or has no runDigger.
RunDiggerFunction loadRunDigger()
{
    void* library = dlopen(ORBISK_QUARRY_FILE, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<RunDiggerFunction>(dlsym(library, "runDigger")) : nullptr;
}

// The checks are folded into the child's exit code, which is what the parent sees: 0 when
// runDigger returned -1 and created no application object, 1 otherwise.
TEST(RunDigger, WithoutAnApplicationAndWithoutArgumentsNothingRuns)
{
    // In a child process, which can do without this program's application object.
    EXPECT_EXIT(
        {
            delete QCoreApplication::instance();
            const RunDiggerFunction run = loadRunDigger();
            DiggerParams params;
            params.mode = 1;
            std::exit(run && run(&params) == -1 && !QCoreApplication::instance() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RunDigger, TheHostsApplicationRunsTheWizardAndStays)
{
    const RunDiggerFunction run = loadRunDigger();
    ASSERT_NE(run, nullptr) << dlerror();
    TempDir dir;
    DiggerParams params;
    params.mode = 2;
    DiggerParams::setPath(params.importPath, (dir / "imports").wstring());
    QString shown;
    // run() blocks in the wizard's event loop, so the closing is queued first and the zero timer
    // fires inside that loop; otherwise the test would wait forever. Calling reject by name needs
    // no type from the library.
    QTimer::singleShot(0, [&] {
        QWidget* wizard = QApplication::activeModalWidget();
        shown = wizard ? wizard->objectName() : QString();
        if (wizard)
            QMetaObject::invokeMethod(wizard, "reject");
    });
    EXPECT_EQ(run(&params), 0);
    // The wizard is deleted as soon as the host's event loop runs again.
    QPointer<QObject> wizard = QApplication::topLevelWidgets().isEmpty() ? nullptr : QApplication::topLevelWidgets().last();
    // No event loop is running here, so the pending deletion is carried out by hand; the QPointer
    // turns null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wizard.isNull());
    EXPECT_EQ(shown.toStdString(), "DiggerWizardDlg");
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // The imports folder is made when it is missing.
    EXPECT_TRUE(fs::is_directory(dir / "imports"));
}

TEST(DiggerParams, PathsKeepAtMost383UnitsAndCrossAsUtf16)
{
    DiggerParams params;
    EXPECT_TRUE(DiggerParams::setPath(params.atlasPath, L"/atlas/\u00e4\U0001F600/atlas.xml"));
    // The first seven characters take indexes 0 to 6 and the umlaut 7, so the emoji starts at 8.
    // It takes two units in the field, which is why the limit counts units and not characters.
    EXPECT_EQ(params.atlasPath[8], u'\xd83d'); // a surrogate pair
    EXPECT_EQ(DiggerParams::path(params.atlasPath), L"/atlas/\u00e4\U0001F600/atlas.xml");
    // A path that is too long is cut and stored all the same; the false result is the sign of it.
    EXPECT_FALSE(DiggerParams::setPath(params.importPath, std::wstring(400, L'x')));
    EXPECT_EQ(DiggerParams::path(params.importPath), std::wstring(383, L'x'));
}

// imports and csv are built from dir, so dir has to stay declared first. SetUp() writes the source
// file but not the imports folder, which makeImport() creates when a test needs it.
struct Wizard : ::testing::Test {
    TempDir dir;
    fs::path imports = dir / "imports";
    fs::path csv = dir / "cities.csv";

    void SetUp() override
    {
        writeFile(csv, "Name,Kind,Lon,Lat\nBerlin,capital,13.40,52.52\nBonn,city,7.10,50.73\n");
    }
    // importPath names the description of an existing import; left empty, the wizard gets the
    // imports folder.
    std::unique_ptr<DiggerSorcerer> open(int mode, const std::wstring& importPath = {})
    {
        return std::make_unique<DiggerSorcerer>(L"", L"", importPath.empty() ? imports.wstring() : importPath, mode);
    }
    // An import made by the engine in the imports folder, packed or in its folder.
    void makeImport(const std::string& id, const std::wstring& name, bool packed)
    {
        ImportConfig config = csvImport(csv);
        config.m_name = name;
        config.m_packed = packed;
        digger::DiggerCore core{filedriver::FilePath()};
        import::Importer importer(core);
        fs::create_directories(imports);
        // A packed import goes to id.mca/ and a plain one to id/. A failing ASSERT leaves just
        // this helper, and the calling test goes on.
        ASSERT_TRUE(importer.run(config, (imports / (packed ? id + ".mca" : id)).wstring() + L"/"));
    }
};

// Mode 3 opens a stored import at its connection page, mode 4 goes straight to creating the data,
// and mode 2 starts a new import. Mode 1, used in later tests, offers both making and editing.
TEST_F(Wizard, ModesChooseThePagesTheUserSees)
{
    makeImport("berlin", L"Berlin", false);
    const std::wstring described = (imports / "berlin" / "digger_config.xml").wstring();

    auto edit = open(3, described);
    EXPECT_EQ(edit->currentIndex(), DiggerSorcerer::PageConnection);
    EXPECT_FALSE(edit->wBack->isEnabled());
    EXPECT_EQ(edit->config().m_id, L"berlin");
    EXPECT_EQ(edit->config().m_name, L"Berlin");
    EXPECT_EQ(edit->config().m_version, 1000);
    // The stored source opens at once: connected, and Next needs no input.
    EXPECT_EQ(edit->p1statusStatic->text().toStdString(), "connected");
    EXPECT_TRUE(edit->wNext->isEnabled());
    EXPECT_TRUE(edit->p1editDriverGroup->isVisibleTo(edit.get()));
    EXPECT_FALSE(edit->p1makeDriverGroup->isVisibleTo(edit.get()));

    auto rerun = open(4, described);
    EXPECT_EQ(rerun->currentIndex(), DiggerSorcerer::PageCreateData);
    EXPECT_EQ(rerun->previousPage(DiggerSorcerer::PageCreateData), -1);
    EXPECT_FALSE(rerun->wBack->isEnabled());
    EXPECT_FALSE(rerun->wNext->isEnabled());

    auto fresh = open(2);
    EXPECT_EQ(fresh->currentIndex(), DiggerSorcerer::PageMakeOrEdit);
    EXPECT_TRUE(fresh->p0makeImportEdit->isVisibleTo(fresh.get()));
    EXPECT_FALSE(fresh->p0editImportTable->isVisibleTo(fresh.get()));
    EXPECT_TRUE(fresh->config().m_id.empty());
}

TEST_F(Wizard, ANewNameBecomesAFolderNameAndMustDifferFromTheExistingImports)
{
    makeImport("berlin", L"Berlin", false);
    auto wizard = open(1);
    ASSERT_EQ(wizard->p0editImportTable->rowCount(), 1);
    EXPECT_EQ(wizard->p0editImportTable->tableCellText(0, 1).toStdString(), "Berlin");
    EXPECT_TRUE(wizard->p0editImportTable->tableCellText(0, 2).contains(QStringLiteral("cities.csv")));

    // Names are compared with respect to case: Berlin is taken, berlin is not. An empty name is
    // refused too.
    const struct {
        const char* typed;
        bool next;
    } names[] = {{"", false}, {"Berlin", false}, {"berlin", true}, {"my_points", true}};
    for (const auto& name : names) {
        wizard->p0makeImportEdit->setText(QString::fromUtf8(name.typed));
        EXPECT_EQ(wizard->wNext->isEnabled(), name.next) << name.typed;
    }
    // Characters a file name cannot hold are refused as they are typed.
    int position = 0;
    QString typed = QStringLiteral("a/b");
    EXPECT_EQ(wizard->p0makeImportEdit->validator()->validate(typed, position), QValidator::Invalid);

    // The last name typed was my_points. Its underscore becomes _U_ in the id, which names the
    // folder, while m_name keeps the text as typed.
    wizard->next();
    EXPECT_EQ(wizard->config().m_id, L"my_U_points");
    EXPECT_EQ(wizard->config().m_name, L"my_points");
    EXPECT_EQ(wizard->importFolder(), (imports / "my_U_points").wstring() + L"/");
}

TEST_F(Wizard, AnExistingImportIsEditedOrDeletedAndAPackedOneLoadsFromItsArchive)
{
    makeImport("berlin", L"Berlin", false);
    makeImport("bonn", L"Bonn", true);
    // A description copied from elsewhere that names a foreign id is listed by its folder.
    ImportConfig foreign = csvImport(csv);
    // If the stored id were believed, deleting this row would aim at the parent of the imports
    // folder, so the folder's own name has to count.
    foreign.m_id = L"..";
    foreign.m_name = L"Foreign";
    fs::create_directories(imports / "foreign");
    ASSERT_TRUE(foreign.save((imports / "foreign" / "digger_config.xml").wstring()));

    auto wizard = open(1);
    QExTableWidget* table = wizard->p0editImportTable;
    // The rows stand in the order berlin, bonn, foreign, which the row numbers below rely on.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->tableCellText(2, 0).toStdString(), "foreign");

    wizard->p0editImportRadio->click();
    table->setCurrentCell(1, 1);
    EXPECT_EQ(table->tableCellText(1, 0).toStdString(), "bonn");
    wizard->next();
    EXPECT_EQ(wizard->config().m_id, L"bonn");
    EXPECT_EQ(wizard->config().m_name, L"Bonn");
    EXPECT_TRUE(wizard->config().m_packed);

    wizard->back();
    // Deleting from the last row up keeps the numbers of the remaining rows unchanged.
    for (int row : {2, 1, 0}) {
        table->setCurrentCell(row, 1);
        wizard->p0editImportDelete->click();
    }
    EXPECT_TRUE(fs::exists(imports));
    EXPECT_TRUE(fs::is_empty(imports));
    EXPECT_TRUE(wizard->p0makeImportRadio->isChecked());
    EXPECT_FALSE(wizard->p0editImportRadio->isEnabled());
    // With nothing left to edit, the wizard falls back from mode 1 to mode 2.
    EXPECT_EQ(wizard->mode(), 2);

    // Names that are not one folder entry delete nothing.
    writeFile(imports / "keep.txt", "x");
    // An empty name or a single dot would mean the imports folder itself and two dots its parent;
    // the other names hold a separator.
    for (const wchar_t* name : {L"", L".", L"..", L"../imports", L"a\\b"})
        wizard->deleteImport(name);
    EXPECT_TRUE(fs::exists(imports / "keep.txt"));
}

TEST_F(Wizard, TheDataSourcePageOpensTheChosenFileAndKeepsColumnSettingsByName)
{
    auto wizard = open(2);
    wizard->p0makeImportEdit->setText(QStringLiteral("cities"));
    wizard->next();
    ASSERT_EQ(wizard->currentIndex(), DiggerSorcerer::PageConnection);
    EXPECT_FALSE(wizard->wNext->isEnabled());
    EXPECT_EQ(wizard->p1statusStatic->text().toStdString(), "not available");

    // Stored settings of an earlier source: Kind survives, a duplicate and a vanished column do not.
    ImportColumn kind;
    kind.name = kind.displayName = L"Kind";
    kind.displayName = L"Sort";
    kind.meaning = ImportColumn::MeaningIcon;
    kind.visibleOnMap = true;
    ImportColumn gone = kind;
    gone.name = L"Population";
    // Set before a source is chosen, so the page has to match these by name against the columns it
    // finds.
    wizard->config().m_columns = {gone, kind, kind};

    // Choosing a driver asks for its source at once.
    const int entry = wizard->p1driverCombo->findText(QStringLiteral("Comma Separated Values"), Qt::MatchStartsWith);
    // Entry 0 stands for no source, and findText() gives -1 when nothing matches, so a usable
    // driver lies above 0.
    ASSERT_GT(entry, 0);
    // The answer is arranged first, because the activated signal below opens the file dialog at
    // once.
    answerFileDialog(csv);
    wizard->p1driverCombo->setCurrentIndex(entry);
    // setCurrentIndex() does not emit activated, which Qt reserves for a choice by the user, so
    // the test emits it.
    emit wizard->p1driverCombo->activated(entry);
    EXPECT_EQ(wizard->p1statusStatic->text().toStdString(), "connected");
    EXPECT_TRUE(wizard->p1infoStatic->text().contains(QStringLiteral("cities.csv")));
    EXPECT_TRUE(wizard->wNext->isEnabled());
    EXPECT_EQ(wizard->config().m_openConfig, csv.wstring());

    // leavePage() brings m_columns in line with the source: known columns come first with their
    // settings, then the new ones in file order. originalColumn is the place in the header
    // Name,Kind,Lon,Lat, so Kind has 1 and the added ones 0, 2 and 3.
    wizard->page(DiggerSorcerer::PageConnection)->leavePage();
    const std::vector<ImportColumn>& columns = wizard->config().m_columns;
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].name, L"Kind");
    EXPECT_EQ(columns[0].displayName, L"Sort");
    EXPECT_EQ(columns[0].meaning, ImportColumn::MeaningIcon);
    EXPECT_EQ(columns[0].originalColumn, 1);
    const wchar_t* added[] = {L"Name", L"Lon", L"Lat"};
    const int originals[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(columns[i + 1].name, added[i]);
        EXPECT_EQ(columns[i + 1].originalColumn, originals[i]);
        EXPECT_TRUE(columns[i + 1].storedInTable);
        EXPECT_FALSE(columns[i + 1].visibleOnMap);
    }

    // Back to the first entry: no source, nothing to go on with.
    wizard->p1driverCombo->setCurrentIndex(0);
    emit wizard->p1driverCombo->activated(0);
    EXPECT_EQ(wizard->connection(), nullptr);
    EXPECT_FALSE(wizard->wNext->isEnabled());
}

TEST_F(Wizard, ASourceThatCannotBeOpenedShowsTheReason)
{
    makeImport("berlin", L"Berlin", false);
    // The import is made while the file exists and loses its source afterwards. Its description is
    // still there, so the wizard opens and reports the failure on the page.
    fs::remove(csv);
    auto wizard = open(3, (imports / "berlin" / "digger_config.xml").wstring());
    EXPECT_EQ(wizard->p1statusStatic->text().toStdString(), "connection failed");
    EXPECT_TRUE(wizard->p1infoStatic->text().contains(QStringLiteral("cities.csv")))
        << wizard->p1infoStatic->text().toStdString();
    EXPECT_FALSE(wizard->wNext->isEnabled());
    EXPECT_TRUE(wizard->p1editDriverButton->isEnabled());
}

} // namespace

namespace {

TEST_F(Wizard, EveryPageAsTheUserSeesIt)
{
    makeImport("berlin", L"Berlin", false);
    makeImport("bonn", L"Bonn", true);
    // One plain and one packed import give the table of the first picture two rows.
    auto wizard = open(1);
    EXPECT_FALSE(keepPicture(wizard.get(), "wizard_page0_choice").isNull());
    wizard->p0makeImportEdit->setText(QStringLiteral("German cities"));
    wizard->next();
    answerFileDialog(csv);
    const int entry = wizard->p1driverCombo->findText(QStringLiteral("Comma Separated Values"), Qt::MatchStartsWith);
    wizard->p1driverCombo->setCurrentIndex(entry);
    emit wizard->p1driverCombo->activated(entry);
    EXPECT_FALSE(keepPicture(wizard.get(), "wizard_page1_source").isNull());
    wizard->hide();
}

} // namespace
