/*
 * Sets up the wizard's shared state and moves between its pages. The constructor creates the
 * import core, reads the coordinate systems, derives the folders from the mode and loads a
 * description before it builds the pages and shows the first enabled one. Later moves go through
 * showPage, which leaves the old page before it enters the new one. The single data connection
 * comes from the core and is handed back to it.
 */
#include "import/digger_sorcerer.h"

#include "atlas/atlas_composer.h"
#include "common/convertor/conversion_set.h"
#include "common/data_version.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/sys_info.h"
#include "import/digger_pages.h"
#include "import/import_core.h"
#include "import/sorcerer_page.h"
#include "widgets/qex_pixmap.h"
#include "widgets/wait_cursor.h"

#include <algorithm>

namespace digger {

namespace {

// The wizard's folders are kept in this system's separators, the form file dialogs and the user
// see; stored descriptions may name paths in either.
filedriver::FilePath directoryName(const std::wstring& path)
{
    std::wstring folder = filedriver::FilePath(path).completeDirectoryName();
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    return folder;
}

} // namespace

bool isImportName(const std::wstring& name)
{
    // Only the whole names "." and ".." are refused, so "roads.2" passes, while "../roads" fails
    // at its slash.
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\:") == std::wstring::npos;
}

DiggerSorcerer::DiggerSorcerer(const std::wstring& atlasPath, const std::wstring& settingsPath,
                               const std::wstring& importPath, int mode)
    : m_mode(mode)
{
    qex::WaitCursor wait;
    // The library's file operations read the registry values of this set, whatever the host's.
    g_sys.setDefaultProductId(L"Orbisk 8");

    setupUi(this);
    // The order must match the Text enum, whose values index this list: SelectColumn is 3 and
    // finds "[select column]".
    m_texts << tr("not available") << tr("connected") << tr("connection failed") << tr("[select column]")
            << tr("[select country]") << tr("Postcode") << tr("postcode") << tr("Sample of") << tr("default");

    m_config = std::make_unique<ImportConfig>();
    m_core = std::make_unique<DiggerCore>(filedriver::FilePath(atlasPath));
    readCoordinateSystems(settingsPath);

    const AtlasComposer* atlas = m_core->atlas();
    m_iconFolder = directoryName((atlas ? atlas->item(L"images") : std::wstring()) + L"import");

    // For ".../imports/roads/digger_config.xml" the folder is cut to ".../imports/roads", which
    // gives the name "roads" and the imports folder ".../imports/". With its trailing separator
    // left on, it would have no last part to take as the name.
    if (mode == 3 || mode == 4) {
        const filedriver::FilePath importFolder = filedriver::FilePath(importPath).extractFilePath();
        std::wstring folder = importFolder;
        while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\'))
            folder.pop_back();
        const filedriver::FilePath name = filedriver::FilePath(folder).extractFileName(true);
        m_importsFolder = directoryName(filedriver::FilePath(folder).extractFilePath());
        loadImport(name);
    } else if (mode == 1 || mode == 2) {
        filedriver::FilePath folder(importPath);
        if (!filedriver::FileOp::isAccessAllowed(folder, true))
            filedriver::FileOp::createDirectoryStructure(folder.completeDirectoryName());
        // Creating the folder can fail, so access is tested again before falling back to the
        // atlas's folder and at last to the working directory.
        if (!filedriver::FileOp::isAccessAllowed(folder, true))
            folder = atlas ? atlas->item(L"import_digger") : std::wstring();
        if (folder.empty() || !filedriver::FileOp::isAccessAllowed(folder, true))
            folder = L".";
        m_importsFolder = directoryName(folder);
        loadImport(std::wstring());
    }

    // The order must match the page enum, which indexes this array. The destructor deletes the
    // pages.
    m_pages = {new digger::PageMakeOrEdit(this), new digger::PageConnection(this),
               new digger::PageCoordinate(this), new digger::PageIconStyles(this),
               new digger::PageVisibility(this), new digger::PageShowDigest(this),
               new digger::PageCreateData(this)};
    if (mode == 3)
        m_pages[PageMakeOrEdit]->setEnabledFlag(false);
    if (mode == 4)
        for (int i = PageMakeOrEdit; i <= PageShowDigest; ++i)
            m_pages[i]->setEnabledFlag(false);
    showPage(nextPage(-1));

    connect(wRestore, &QPushButton::released, this, &DiggerSorcerer::restore);
    connect(wBack, &QPushButton::released, this, &DiggerSorcerer::back);
    connect(wNext, &QPushButton::released, this, &DiggerSorcerer::next);
    connect(wCancel, &QPushButton::released, this, &QDialog::reject);
}

DiggerSorcerer::~DiggerSorcerer()
{
    // Done in the body because the core, which takes the connection back, is destroyed with the
    // members afterwards.
    releaseConnection();
    for (SorcererPage*& page : m_pages) {
        delete page;
        page = nullptr;
    }
}

void DiggerSorcerer::readCoordinateSystems(const std::wstring& settingsPath)
{
    m_coordinateSystems = std::make_unique<convertor::ConversionSet>();
    filedriver::FilePath file(settingsPath);
    if (file.empty() || !filedriver::FileOp::isAccessAllowed(file, false)) {
        const AtlasComposer* atlas = m_core->atlas();
        const filedriver::FilePath settings = atlas ? atlas->item(L"sfs_settings") : std::wstring();
        filedriver::FilePath defaultFile;
        filedriver::FilePath userFile;
        if (!settings.empty())
            filedriver::FileOp::userDataFiles(settings, false, &defaultFile, &userFile);
        // The user's copy wins over the default file. Without a settings item both paths stay
        // empty, and the predefined systems are used.
        file = filedriver::FileOp::isAccessAllowed(userFile, false) ? userFile : defaultFile;
    }
    if (!file.empty() && filedriver::FileOp::isAccessAllowed(file, false))
        m_coordinateSystems->readFile(file.c_str());
    else
        m_coordinateSystems->initPredefined();
}

void DiggerSorcerer::showPage(int index)
{
    if (index < 0 || index >= PageCount)
        return;
    // Leaving comes first because it is the step that stores a page into the description, from
    // which the next page is filled. A page that has become disabled is not stored.
    if (m_current >= 0 && m_pages[m_current]->isPageEnabled())
        m_pages[m_current]->leavePage();
    wWizard->setCurrentIndex(index);
    m_pages[index]->enterPage();
    for (int i = 0; i < PageCount; ++i)
        m_pages[i]->setCurrent(i == index);
    // Until here currentIndex() still names the page before, also during enterPage.
    m_current = index;
    m_pages[index]->_resetMainButtons();
}

int DiggerSorcerer::previousPage(int index) const
{
    for (int i = index - 1; i >= 0; --i)
        if (i < PageCount && m_pages[i] && m_pages[i]->isPageEnabled())
            return i;
    return -1;
}

// Starts behind index, so -1 includes page 0. From page 1 without an open source, pages 2 and 3
// are skipped and page 4 is next if enabled.
int DiggerSorcerer::nextPage(int index) const
{
    for (int i = index + 1; i < PageCount; ++i)
        if (m_pages[i] && m_pages[i]->isPageEnabled())
            return i;
    return -1;
}

void DiggerSorcerer::reject()
{
    // Cancel, Escape and closing the window reach this override through QDialog, so one flag holds
    // them back during a run.
    if (m_closingAllowed)
        QDialog::reject();
}

// At either end the search gives -1, which showPage ignores, so the current page is neither left
// nor stored.
void DiggerSorcerer::back() { showPage(previousPage(m_current)); }

void DiggerSorcerer::next() { showPage(nextPage(m_current)); }

void DiggerSorcerer::restore()
{
    if (m_current >= 0) {
        m_pages[m_current]->enterPage();
        m_pages[m_current]->_resetMainButtons();
    }
}

void DiggerSorcerer::loadImport(const std::wstring& name)
{
    m_config->clear();
    m_importFolder = directoryName(m_importsFolder + name);
    if (!name.empty() && isImportName(name)) {
        filedriver::FilePath file = m_importFolder + L"digger_config.xml";
        // An import "roads" is looked for in the folder "roads" first and then inside "roads.mca".
        if (!filedriver::FileOp::isAccessAllowed(file, false))
            file = directoryName(m_importsFolder + name + L".mca") + L"digger_config.xml";
        if (filedriver::FileOp::isAccessAllowed(file, false)) {
            m_config->load(file);
            m_config->m_version = std::int32_t(velm::getCurrentImportDataVersion());
        }
    } else if (!name.empty()) {
        g_log.error(false, L"The import name \"%ls\" is not the name of a folder entry; a new import starts",
                    name.c_str());
    }
    // Set after load so that the name asked for wins over an id the file may carry.
    m_config->m_id = name;
}

void DiggerSorcerer::deleteImport(const std::wstring& name)
{
    // An empty name would otherwise make the imports folder itself the target.
    if (!isImportName(name)) {
        g_log.error(false, L"The import name \"%ls\" is not the name of a folder entry; nothing was deleted", name.c_str());
        return;
    }
    const filedriver::FilePath folder = directoryName(m_importsFolder + name);
    if (filedriver::FileOp::isAccessAllowed(folder, true)) {
        for (const filedriver::FilePath& file : filedriver::FileOp::findFile(folder, L"*", false))
            filedriver::FileOp::fileRemove(folder + file);
        filedriver::FileOp::fileRemove(folder);
    } else {
        filedriver::FileOp::fileRemove(m_importsFolder + name + L".mca");
    }
}

bool DiggerSorcerer::openConnection(const std::string& driverName)
{
    // The old connection goes first, so when no new one can be made the wizard is left with none.
    releaseConnection();
    m_connection = m_core->createConnection(driverName);
    return m_connection != nullptr;
}

void DiggerSorcerer::releaseConnection()
{
    if (!m_connection)
        return;
    m_core->releaseConnection(m_connection);
    m_connection = nullptr;
}

void DiggerSorcerer::prepareRun() { m_config->processStyles(); }

QPixmap DiggerSorcerer::iconPixmap(const QString& fileName, const QSize& size) const
{
    QExPixmap picture;
    if (fileName.isEmpty() || !picture.loadEx(fileName) || picture.isNull()) {
        QPixmap empty(size);
        empty.fill(Qt::transparent);
        return empty;
    }
    // Pictures are only shrunk: 64x32 in a 32x32 box becomes 32x16, while 16x16 stays as it is.
    if (picture.width() > size.width() || picture.height() > size.height())
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

void DiggerSorcerer::setIconFolder(const filedriver::FilePath& path) { m_iconFolder = directoryName(path); }

} // namespace digger
