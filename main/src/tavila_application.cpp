#include "main/tavila_application.h"

#include "app/circuit.h"
#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/a_map.h"
#include "bss/a_subsystem.h"
#include "bss/user_objects_actions.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/profiler.h"
#include "common/sys_info.h"
#include "main/program_report.h"
#include "main/tavila_dialogs.h"
#include "main/tavila_main_window.h"
#include "main/tavila_subsystems.h"
#include "main/tcp_server.h"
#include "tie_deps/dbs_config.h"
#include "widgets/modern_style.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSaveFile>
#include <QSplashScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTranslator>
#include <QUrl>

#include <new>

using filedriver::FileOp;
using filedriver::FilePath;

// The program's pictures live in a static library: registered by hand, as nothing else links them.
static void initProgramResources()
{
    Q_INIT_RESOURCE(program);
}

namespace tavila {

namespace {

const wchar_t* const kDefaultConfigSet = L"Orbisk 8";
const char* const kCrashMarkerText = "DO NOT DELETE THIS FILE";

TavilaApplication* g_application = nullptr;

// The database configuration hears its texts in the translation context of the database core.
class TranslateCategoriesCbk : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override
    {
        return QCoreApplication::translate("DbsCore", QString::fromStdWString(text).toUtf8().constData())
            .toStdWString();
    }
};

// A path of the system as Qt opens it.
QString qtPath(const std::wstring& path)
{
    return QString::fromStdWString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

FilePath folderOf(const std::wstring& item)
{
    return FilePath(item).completeDirectoryName();
}

bool fileExists(const std::wstring& path)
{
    return FileOp::isAccessAllowed(FilePath(path), false);
}

// The version of the configuration set: major, minor and patch joined by ".".
QString configSetVersion()
{
    return QString::fromStdWString(g_sys.readProductKey(L"major_ver") + L"." + g_sys.readProductKey(L"minor_ver") +
                                   L"." + g_sys.readProductKey(L"patch_ver"));
}

void logStep(const QString& objectName, const char* phrase)
{
    g_profiler.logStep((objectName.toStdString() + " " + phrase).c_str());
}

bool unattended()
{
    return !qEnvironmentVariableIsEmpty("ORBISK_UNATTENDED");
}

// Shows a help file in the desktop's browser; false when the folder has none.
bool showHelpFile(const FilePath& folder)
{
    const QString file = qtPath(folder.completeDirectoryName() + L"Orbisk.html");
    if (!QFile::exists(file))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace

bool isPlainName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

QString commandLineOptionsText()
{
    return QCoreApplication::translate(
        "tavila::TavilaApplication",
        "<p><b>-configset=cfg_set</b><br>starts Rovenna with config set specified by cfg_set, for example "
        "-configset=rovenna</p>"
        "<p><b>-tcpserver[=[ipaddress]:[port]]</b><br>starts Rovenna with TCP server with ipaddress and port, for "
        "example -tcpserver=127.0.0.1:4242</p>"
        "<p><b>-default</b><br>asks whether to start with the default settings</p>");
}

// The application object

TavilaApplication::TavilaApplication(int& argc, char** argv) : bss::AnApplication(argc, argv)
{
    initProgramResources();
    g_application = this;
}

TavilaApplication::~TavilaApplication()
{
    delete m_pTcpServer.data();
    // Circuits left by a start-up that failed go before the objects they are wired to.
    deleteApplicationCircuits();
    delete m_pSfsDoc;
    m_pSfsDoc = nullptr;
    delete m_pCirDoc;
    m_pCirDoc = nullptr;
    delete m_pTranslator.data();
    delete m_pSubsystems.data();
    delete m_pMainWindow.data();
    delete dynamic_cast<AtlasTree*>(m_pAtlas);
    m_pAtlas = nullptr;
    if (FrameHost::instance() == this)
        FrameHost::setInstance(nullptr);
    if (g_application == this)
        g_application = nullptr;
}

TavilaApplication* TavilaApplication::instance()
{
    return g_application;
}

std::wstring TavilaApplication::atlasItem(const std::wstring& key)
{
    return m_pAtlas ? m_pAtlas->item(key) : std::wstring();
}

void TavilaApplication::populateActionList(const QString& name, QStringList& names)
{
    m_actions.populateActionList(name, names);
}

void TavilaApplication::populateActionList(const QString& name, QWidget* target)
{
    m_actions.populateActionList(name, target);
}

void TavilaApplication::activateDefaultAction(const QString& name)
{
    m_actions.activateDefaultAction(name);
}

void TavilaApplication::showStatusBarMessage(const QString& message, const QString& section, int timeout) const
{
    if (m_pMainWindow)
        m_pMainWindow->showStatusBarMessage(message, section, timeout);
}

// Start-up

bool TavilaApplication::init()
{
    try {
        return initSequence();
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return false;
}

bool TavilaApplication::initSequence()
{
    // 1. The command line.
    const QStringList arguments = QCoreApplication::arguments();
    QString configSet = QString::fromWCharArray(kDefaultConfigSet);
    for (const QString& argument : arguments) {
        if (argument.contains(QLatin1String("-?"))) {
            messageInformation(tr("Rovenna command line options"), commandLineOptionsText(), QMessageBox::Ok);
            m_failedStartExitCode = 0;
            return false;
        }
        const QStringList parts = argument.split(QLatin1Char('='));
        if (parts.at(0) == QLatin1String("-configset") && parts.size() > 1)
            configSet = parts.at(1);
        else if (parts.at(0) == QLatin1String("-default"))
            m_bStartWithDefaults = true;
    }

    // 2. The configuration set; its name never leads out of the store's key of sets.
    const std::wstring atlasPath = [&] {
        if (!isPlainName(configSet))
            return std::wstring();
        g_sys.setDefaultProductId(configSet.toStdWString().c_str());
        return g_sys.readProductKey(L"Atlas");
    }();
    if (atlasPath.empty())
        VELM_THROW(velm::exception("TavilaApplication::init no Atlas file in reg ... wrong configset='%s'?",
                                   configSet.toUtf8().constData()));

    // 3. The atlas.
    m_pAtlas = new AtlasTree(FilePath(atlasPath));

    // 4. The log, keeping the previous run's beside it.
    const std::wstring logPath = m_pAtlas->item(L"log_path");
    if (logPath.empty())
        return false;
    const FilePath logFolder = FileOp::userDataPath(FilePath(logPath), true);
    const FilePath logFile = logFolder + L"log.txt";
    m_logFile = QString::fromStdWString(logFile);
    if (fileExists(logFile)) {
        const FilePath previous = logFolder + L"log.prev.txt";
        FileOp::fileRemove(previous);
        FileOp::fileRename(logFile, previous);
    }
    g_log.initFile(logFile.c_str());

    // 5. The version.
    m_version = configSetVersion();
#ifdef NDEBUG
    const wchar_t* const build = L"release";
#else
    const wchar_t* const build = L"debug";
#endif
    g_log.dump(L"tavila started ver=%ls, qt=%hs configSet=%ls build=%ls platform=%ls", m_version.toStdWString().c_str(),
               qVersion(), configSet.toStdWString().c_str(), build, L"linux");

    // 6. The start mode: after a crash, or on request, the user chooses.
    const FilePath marker = logFolder + L"rovenna.err";
    if (m_bStartWithDefaults || fileExists(marker)) {
        TavilaStartModeDlg dialog;
        bool accepted = false;
        if (unattended()) {
            g_log.warning(false, L"%ls: cancelled, the run is unattended", dialog.windowTitle().toStdWString().c_str());
        } else {
            hideSplashScreen();
            accepted = dialog.exec() == QDialog::Accepted;
        }
        if (!accepted)
            return false;
        m_bStartWithDefaults = dialog.m_bDefaultSettings;
    }
    FileOp::fileRemove(marker);

    // 7. The settings document.
    m_pSfsDoc = beacon::Doc::createDoc(beacon::XmlDocument);
    FilePath defaultSettings;
    FilePath userSettings;
    FileOp::userDataFiles(FilePath(m_pAtlas->item(L"sfs_settings")), false, &defaultSettings, &userSettings);
    if (!m_bStartWithDefaults && fileExists(userSettings))
        m_pSfsDoc->init(userSettings.c_str(), false);
    else
        m_pSfsDoc->init(defaultSettings.c_str(), false);

    // 8. Translation.
    installTranslator();

    // 9. The installed sheets.
    if (auto* setter = dynamic_cast<AtlasSetter*>(m_pAtlas))
        setter->setInstalledSheets(g_sys.readProductKey(L"maps"), true);

    // 10, 11. Splash screen and window icon.
    const FilePath images = folderOf(m_pAtlas->item(L"images")) + L"orbisk";
    const QString splash = qtPath(images + L"/splash.png");
    if (QFile::exists(splash)) {
        const QPixmap picture(splash);
        m_pSplashScreen = new QSplashScreen(picture);
        if (picture.hasAlphaChannel())
            m_pSplashScreen->setMask(picture.mask());
    }
    showSplashScreen();
    QApplication::setWindowIcon(QIcon(qtPath(images + L"/orbisk.png")));

    // 12. Style, units and time shift.
    applyStyle();
    readUnitsAndTimeShift();

    // 13, 14. The database configuration, version-specific when all sheets share one version.
    FilePath dbsConfig(m_pAtlas->item(L"dbs_config"));
    const auto [minVersion, maxVersion] = m_pAtlas->minMaxDataVersions();
    g_log.dump(L"DataVersion: <%u,%u>", minVersion, maxVersion);
    if (minVersion == maxVersion) {
        const FilePath patch = dbsConfig.extractFilePath() + dbsConfig.extractFileName(true) + L"_" +
                               std::to_wstring(minVersion) + L"." + dbsConfig.extractFileExtension();
        if (fileExists(patch)) {
            g_log.dump(L"dbs_config patch (dbs.map -> '%ls')", patch.c_str());
            dbsConfig = patch;
        }
    }
    TranslateCategoriesCbk translate;
    this->dbsConfig()->init(dbsConfig, translate, {L"D", L"PC", L"poitype", L"pcd"},
                            &AtlasCategoriser::cat(*m_pAtlas).additionalConfig());

    // 15, 16. The main window and the keeper of the subsystems' dialogs.
    FrameHost::setInstance(this);
    m_pMainWindow = new TavilaMainWindow();
    m_pMainWindow->setWindowIcon(QApplication::windowIcon());
    setMainWindowIconSize();
    m_pSubsystems = new TavilaSubsystems(m_pMainWindow);

    // 17, 18. The circuit document with its actions.
    m_pCirDoc = beacon::Doc::createDoc(beacon::XmlDocument);
    m_pCirDoc->init((folderOf(m_pAtlas->item(L"circuit_path")) + L"tavila.cir").c_str(), false);
    m_actions.readActions(m_pCirDoc, m_pMainWindow, QString::fromStdWString(images.completeDirectoryName()));
    m_actions.readActionLists(m_pCirDoc);

    // 19, 20. The application circuits.
    buildApplicationCircuits();

    // 21. The window, then the subsystems.
    // The first run has no saved window layout to restore: a size that fits a laptop screen.
    m_pMainWindow->resize(1024, 700);
    m_pMainWindow->setupFrame();
    m_pMainWindow->show();
    g_log.dump(L"main window shown");
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    initSubsystems(app.read(L"input_widgets_visible", 1, std::nothrow) != 0 ? 1 : 0);

    // 22. What the previous run left that the program keeps itself.
    restoreInputDialogsLayout();

    // 23. The map.
    delete m_pSplashScreen;
    m_pSplashScreen = nullptr;
    if (!m_pMap)
        chooseMap();

    // 24. Command servers.
    startTcpServers(arguments);

    // 25. The tracker's setup wizard.
    const beacon::ROperator tracker(m_pSfsDoc, L"/TRACKER");
    if (tracker.read(L"wizard", 0, std::nothrow) == 0)
        emit vtWizard();
    return true;
}

void TavilaApplication::buildApplicationCircuits()
{
    const QString name = QStringLiteral("APPLICATION-CIR");
    auto* application = new app::Circuit(*this, m_pCirDoc, name, &m_actions, QString());
    g_profiler.profilerStart();
    application->connectExternalObject(QStringLiteral("TAVILAAPPLICATION"), this);
    application->connectExternalObject(QStringLiteral("TAVILAFRAME"), m_pMainWindow);
    application->connectExternalObject(QStringLiteral("TAVILAWORKSPACE"), m_pMainWindow->centralWidget());
    application->connectExternalObject(QStringLiteral("TAVILASUBSYSTEMS"), m_pSubsystems);
    application->connectExternalObject(QStringLiteral("TAVILASETTINGS"), &m_settings);
    application->connectExternalObject(QStringLiteral("TAVILAUSERACTIONS"), userObjectsActions());
    wires().insert(name, application);
    logStep(application->objectName().isEmpty() ? name : application->objectName(),
            "WIRES INITIALIZATION AND CONNECTED OBJECTS CONSTRUCTION");

    for (const char* feature : {"SCHEDULER-CIR", "UFO-CIR", "GPS-CIR", "TRACKER-CIR"}) {
        g_profiler.profilerStart();
        const QString featureName = QString::fromLatin1(feature);
        wires().insert(featureName, new app::Circuit(*this, m_pCirDoc, featureName, &m_actions, QString()));
        logStep(featureName, "WIRES INITIALIZATION AND CONNECTED OBJECTS CONSTRUCTION");
    }
}

void TavilaApplication::readUnitsAndTimeShift()
{
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    initUnitsConvertor(app.read(L"unitsystem", std::nothrow) == L"britain" ? 2 : 1);
    const std::wstring shift = app.read(L"gmt_time_shift", std::nothrow);
    velm::DateTime::m_timeLocal2UtcSeconds =
        shift == L"default" ? velm::DateTime::kSystemRules : QString::fromStdWString(shift).toInt() * 60;
}

void TavilaApplication::setMainWindowIconSize()
{
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    const int size = app.read(L"bigpixmaps", 0, std::nothrow) != 0 ? 24 : 16;
    if (m_pMainWindow)
        m_pMainWindow->setIconSize(QSize(size, size));
}

void TavilaApplication::restoreInputDialogsLayout()
{
    const beacon::ROperator layout(m_pSfsDoc, L"/APP/inputdialogslayout");
    if (m_pSubsystems && layout.isValid())
        m_pSubsystems->applyInputDialogsLayout(QString::fromStdWString(layout.read(std::nothrow)));
}

void TavilaApplication::startTcpServers(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.left(equals) != QLatin1String("-tcpserver"))
            continue;
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        const auto endpoint = TCPServer::endpointOf(value);
        if (!endpoint) {
            g_log.warning(false, L"no TCP command server for '%ls'", argument.toStdWString().c_str());
            continue;
        }
        m_pTcpServer = new TCPServer(endpoint->address, endpoint->port, this);
        if (!m_pTcpServer->isListening()) {
            g_log.warning(false, L"the TCP command server cannot listen on %ls:%u: %ls",
                          endpoint->address.toString().toStdWString().c_str(), unsigned(endpoint->port),
                          m_pTcpServer->errorString().toStdWString().c_str());
            delete m_pTcpServer.data();
            continue;
        }
        g_log.dump(L"TCP command server listening on %ls:%u",
                   m_pTcpServer->serverAddress().toString().toStdWString().c_str(),
                   unsigned(m_pTcpServer->serverPort()));
    }
}

void TavilaApplication::navigateDest(const QString& lat, const QString& lon)
{
    g_log.dump(L"navigateDest lat=%ls lon=%ls", lat.toStdWString().c_str(), lon.toStdWString().c_str());
    emit navigateDestination(lat, lon);
}

// Subsystems

void TavilaApplication::sortSubsystemsByDependencies(QList<bss::ASubsystem*>& subsystems)
{
    const qsizetype count = subsystems.size();
    qsizetype i = 0;
    qsizetype turns = 0;
    while (i < count) {
        QStringList first;
        QStringList second;
        subsystems.at(i)->dependencies(first, second);
        const QStringList names = first + second;
        bool swapped = false;
        for (qsizetype j = i + 1; j < count && !names.isEmpty(); ++j) {
            if (names.contains(subsystems.at(j)->objectName())) {
                subsystems.swapItemsAt(i, j);
                swapped = true;
            }
        }
        // A cycle would swap at one position for ever: after as many turns as there are
        // subsystems the position is taken as it stands.
        if (swapped && ++turns <= count)
            continue;
        ++i;
        turns = 0;
    }
}

void TavilaApplication::initSubsystems(int inputDockMode)
{
    QList<bss::ASubsystem*> subsystems = app::Circuit::getAllSubsystems();
    sortSubsystemsByDependencies(subsystems);
    QDockWidget* dock = m_pMainWindow ? m_pMainWindow->inputDock() : nullptr;
    QWidget* dockWidget = dock ? dock->widget() : nullptr;
    const auto* tabs = qobject_cast<QTabWidget*>(dockWidget);
    const int tabCount = tabs ? tabs->count() : 0;
    const bool wasVisible = dock && dock->isVisible();
    if (dockWidget)
        dockWidget->hide();
    for (bss::ASubsystem* subsystem : subsystems)
        initSubsystem(subsystem);
    if (dockWidget)
        dockWidget->show();
    if (dock) {
        if (inputDockMode == 1)
            dock->show();
        else if (inputDockMode == 0)
            dock->hide();
        else if (inputDockMode == -1)
            dock->setVisible(wasVisible || tabCount == 0);
    }
    QCoreApplication::processEvents();
}

void TavilaApplication::initSubsystem(bss::ASubsystem* subsystem)
{
    if (!subsystem->initialized()) {
        g_profiler.profilerStart();
        subsystem->setMap(m_pMap);
        subsystem->init();
        logStep(subsystem->objectName(), "SUBSYSTEM INITIALIZATION");
    } else if (subsystem->map() != m_pMap) {
        g_profiler.profilerStart();
        subsystem->setMap(m_pMap);
        subsystem->xmlDocumentsChanged(false, false, true);
        logStep(subsystem->objectName(), "SUBSYSTEM MAP XML DOCUMENT CHANGING");
    }
}

void TavilaApplication::spreadXMLDocumentsChanges(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        if (sfsChanged) {
            readUnitsAndTimeShift();
            restoreInputDialogsLayout();
            setMainWindowIconSize();
        }
        QList<bss::ASubsystem*> subsystems = app::Circuit::getAllSubsystems();
        sortSubsystemsByDependencies(subsystems);
        for (bss::ASubsystem* subsystem : subsystems) {
            g_profiler.profilerStart();
            if (mapChanged)
                subsystem->setMap(m_pMap);
            subsystem->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
            logStep(subsystem->objectName(), "SUBSYSTEM XML DOCUMENTS CHANGING");
        }
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    QApplication::restoreOverrideCursor();
}

void TavilaApplication::spreadTieBaseShutDown()
{
    for (bss::ASubsystem* subsystem : app::Circuit::getAllSubsystems()) {
        g_profiler.profilerStart();
        subsystem->tieBaseShutDown();
        logStep(subsystem->objectName(), "SUBSYSTEM TIEBASE SHUTDOWN CHANGING");
    }
}

void TavilaApplication::changeOpenedSheets(const QStringList& sheets)
{
    emit setBlockState(33);
    // The map views draw again on every way out.
    struct Release {
        TavilaApplication& app;
        ~Release() { emit app.setBlockState(32); }
    } release{*this};
    spreadTieBaseShutDown();
    if (m_pMap)
        m_pMap->freeEffectors();
    AtlasCategoriser& categoriser = AtlasCategoriser::cat(*m_pAtlas);
    categoriser.reinitImportConfig();
    dbsConfig()->appendInfoConfig(categoriser.additionalConfig());
    openSheets(sheets);
    initTieBase();
    if (m_pMap)
        m_pMap->initializeEffectors();
    spreadXMLDocumentsChanges(true, false, true);
}

// Maps

void TavilaApplication::chooseMap()
{
    if (!m_pAtlas)
        return;
    bool anySheet = false;
    for (const AtlasComposer::Sheet& sheet : m_pAtlas->mapSheets())
        anySheet = anySheet || (sheet.installed && !sheet.dataPath.empty());
    // Opening a map comes with the map view: until then the program says that none is open.
    if (anySheet) {
        showStatusBarMessage(tr("No map is open."), QString(), 0);
        return;
    }
    const QString atlas = QString::fromStdWString(g_sys.readProductKey(L"Atlas"));
    g_log.warning(false, L"the atlas '%ls' holds no map sheets: there is no map to open", atlas.toStdWString().c_str());
    showStatusBarMessage(tr("No map data: the atlas %1 holds no map sheets.").arg(atlas), QString(), 0);
}

void TavilaApplication::closeMap()
{
    if (m_pMap) {
        m_pMap->freeEffectors();
        saveOpenedSheets();
        delete m_pMap.data();
        if (auto* setter = dynamic_cast<AtlasSetter*>(m_pAtlas))
            setter->setSheetState(AtlasComposer::SheetClosed);
    } else if (m_pSfsDoc) {
        saveOpenedSheets();
    }
    freeTieBase();
}

void TavilaApplication::saveOpenedSheets()
{
    try {
        beacon::RWBOperator root(m_pSfsDoc, nullptr);
        root.write(L"/APP/opened_sheets", openedSheets().join(QLatin1Char(',')).toStdWString());
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

// Shutdown

void TavilaApplication::deleteApplicationCircuits()
{
    // Later circuits may be wired to subsystems of earlier ones: they go first.
    const QList<app::Circuit*> alive = app::Circuit::circuits();
    const QList<app::Circuit*> held = wires().values();
    for (auto it = alive.crbegin(); it != alive.crend(); ++it) {
        if (held.contains(*it))
            delete *it;
    }
    wires().clear();
}

void TavilaApplication::quiting()
{
    try {
        QDockWidget* inputDock = m_pMainWindow ? m_pMainWindow->inputDock() : nullptr;
        beacon::RWBOperator root(m_pSfsDoc, nullptr);
        root.write(L"/APP/input_widgets_visible", inputDock && inputDock->isVisible() ? 1 : 0);
        if (m_pMainWindow)
            m_pMainWindow->setUpdatesEnabled(false);
        closeMap();
        deleteApplicationCircuits();
        if (m_pMainWindow)
            m_pMainWindow->releaseFrameObjects();

        const FilePath logFolder = FilePath(m_logFile.toStdWString()).extractFilePath();
        try {
            if (!velm::g_exceptionHandler.wasException()) {
                FilePath defaultSettings;
                FilePath userSettings;
                FileOp::userDataFiles(FilePath(m_pAtlas->item(L"sfs_settings")), false, &defaultSettings,
                                      &userSettings);
                m_pSfsDoc->save(userSettings.c_str());
                const FilePath source = defaultSettings.extractFilePath() + L"sfs.dtd";
                if (!FileOp::fileCopy(userSettings.extractFilePath() + L"sfs.dtd", source, false))
                    VELM_THROW(velm::exception("can't copy file '%ls'", source.c_str()));
            }
        } catch (std::exception& ex) {
            VELM_REPORT_CAUGHT("std::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        try {
            const QString marker = qtPath(logFolder + L"rovenna.err");
            if (velm::g_exceptionHandler.wasException()) {
                QSaveFile file(marker);
                if (!file.open(QIODevice::WriteOnly) || file.write(kCrashMarkerText) < 0 || !file.commit())
                    VELM_THROW(velm::exception("can't write file '%s'", marker.toUtf8().constData()));
            } else if (QFile::exists(marker) && !QFile::remove(marker)) {
                VELM_THROW(velm::exception("can't remove file '%s'", marker.toUtf8().constData()));
            }
        } catch (std::exception& ex) {
            VELM_REPORT_CAUGHT("std::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        delete dynamic_cast<AtlasTree*>(m_pAtlas);
        m_pAtlas = nullptr;
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

// Style, translation, help, about and settings

void TavilaApplication::applyStyle()
{
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    if (app.read(L"style_sheet", 0, std::nothrow) != 0) {
        const FilePath folder = folderOf(m_pAtlas->item(L"style_sheets_path"));
        QFile file(qtPath(folder + L"modern.qss"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        QString sheet = QString::fromLatin1(file.readAll());
        // Pictures named in the style sheet are found beside it.
        sheet.replace(QLatin1String("url("), QLatin1String("url(") + qtPath(folder));
        QApplication::setStyle(new ModernStyle());
        qApp->setStyleSheet(sheet);
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(QString());
}

void TavilaApplication::installTranslator()
{
    const QString language = languageAbb();
    if (language == QLatin1String("en"))
        return;
    if (!isPlainName(language)) {
        g_log.warning(false, L"the language '%ls' is no plain name: no translation", language.toStdWString().c_str());
        return;
    }
    const std::wstring folder = m_pAtlas->item(L"lang_path");
    const std::wstring file = L"tavila_" + language.toStdWString() + L".qm";
    if (folder.empty() || !fileExists(folder + file))
        return;
    m_pTranslator = new QTranslator(this);
    if (m_pTranslator->load(QString::fromStdWString(file), qtPath(folder), QString(), QString()))
        QCoreApplication::installTranslator(m_pTranslator);
}

void TavilaApplication::startHelpViewer()
{
    const FilePath home = folderOf(m_pAtlas->item(L"help_home"));
    const QString language = languageAbb();
    if (isPlainName(language) && showHelpFile(home + language.toStdWString()))
        return;
    showHelpFile(home + L"default");
}

void TavilaApplication::aboutTavilaDialog()
{
    TavilaAboutDlg dialog(m_pMainWindow, configSetVersion());
    dialog.exec();
}

void TavilaApplication::getSettingsWidgets()
{
    emit addSettingsWidget(tr("Application"), QPixmap(QStringLiteral(":/pics/settings.png")),
                           new TavilaSettingsDlg(*this, nullptr));
}

void TavilaApplication::openSettingsDlg(QString initialPageName)
{
    try {
        m_settings.runSettingsDialog(*this, m_pMainWindow, initialPageName);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void TavilaApplication::openSettingsDlg()
{
    openSettingsDlg(QString());
}

// The Qt application object

TavilaApplicationQt::TavilaApplicationQt(int& argc, char** argv)
    : QApplication(argc, argv), m_pApplication(new TavilaApplication(argc, argv))
{
    setBoxesAvailable(true);
}

TavilaApplicationQt::~TavilaApplicationQt()
{
    delete m_pApplication;
    setBoxesAvailable(false);
}

bool TavilaApplicationQt::notify(QObject* receiver, QEvent* event)
{
    if (m_pApplication && m_pApplication->map() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const TavilaMainWindow* window = m_pApplication->tavilaMainWindow();
        const QMdiSubWindow* active = window ? window->workspace()->activeSubWindow() : nullptr;
        QWidget* mapWidget = active ? active->widget() : nullptr;
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && mapWidget && mapWidget != receiver) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), false, key->count());
            QApplication::notify(mapWidget, &copy);
        }
    }
    return QApplication::notify(receiver, event);
}

} // namespace tavila
