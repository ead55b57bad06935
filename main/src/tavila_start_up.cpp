// Start-up: the command line, the configuration set, the log, the documents, the main window and
// the application circuits, in that order; then the command servers.

#include "main/tavila_application.h"

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "bss/circuit.h"
#include "bss/user_objects_actions.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/platform/registry.h"
#include "main/document_check.h"
#include "main/src/tavila_application_support.h"
#include "main/tavila_dialogs.h"
#include "main/tcp_server.h"
#include "tie_deps/dbs_config.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSplashScreen>

#include <new>

using filedriver::FileOp;
using filedriver::FilePath;

namespace tavila {

using support::configSetVersion;
using support::fileExists;
using support::folderOf;
using support::logStep;
using support::qtPath;

namespace {

// Used when the command line names no configuration set; it has to match the name under which the
// store keeps the default set.
const wchar_t* const kDefaultConfigSet = L"Orbisk 8";

// The database configuration hears its texts in the translation context of the database core.
class TranslateCategoriesCbk : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override
    {
        // When the translator knows no text for the source, translate returns the source itself,
        // so untranslated categories keep the wording of the configuration.
        return QCoreApplication::translate("DbsCore", QString::fromStdWString(text).toUtf8().constData())
            .toStdWString();
    }
};

bool unattended()
{
    // True for any non-empty value, even 0; an unset or empty variable means that a user is
    // present.
    return !qEnvironmentVariableIsEmpty("ORBISK_UNATTENDED");
}

} // namespace

// Rejects both kinds of slash and two dots in a row, so the name can be put into a key or a path
// without leaving its folder: "Orbisk 8" passes, "../x" does not. It looks at the characters only
// and does not say whether a set or language of that name exists.
bool isPlainName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

QString commandLineOptionsText()
{
    // A free function has no tr() of its own, so the context is spelled out; it must stay the one
    // under which the translation files list this text.
    return QCoreApplication::translate(
        "tavila::TavilaApplication",
        "<p><b>-configset=cfg_set</b><br>starts Orbisk with the configuration set cfg_set, for example "
        "-configset=\"Orbisk 8\"</p>"
        "<p><b>-tcpserver[=[ipaddress]:[port]]</b><br>starts Orbisk with a TCP command server on the address and "
        "port, for example -tcpserver=127.0.0.1:4242</p>"
        "<p><b>-default</b><br>asks whether to start with the default settings</p>");
}

// Where the exceptions of the start-up end: each one is reported and becomes false. Handlers are
// tried in order, so StartProblem stands first and reaches the user in plain words instead of as
// an error report.
bool TavilaApplication::init()
{
    try {
        return initSequence();
    } catch (const StartProblem& problem) {
        // Said as it is: the user can put it right, support has nothing to add.
        g_log.error(false, L"the start ends: %hs", problem.what());
        hideSplashScreen();
        QString text = tr("Orbisk cannot start.") + QStringLiteral("\n\n") + QString::fromUtf8(problem.what());
        // The log file is known only from step 4 on; problems with the configuration set or the
        // atlas come earlier and are shown without this line.
        if (!m_logFile.isEmpty())
            text += QStringLiteral("\n\n") + tr("The log of this start: %1").arg(m_logFile);
        messageCritical(tr("Orbisk"), text, QMessageBox::Ok);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return false;
}

// Each step uses what earlier ones set up, so the order is part of the design. A problem the user
// can put right is thrown as StartProblem; a plain false ends the start without a message from
// init, as after the option help or a cancelled start mode dialog.
bool TavilaApplication::initSequence()
{
    // 1. The command line.
    const QStringList arguments = QCoreApplication::arguments();
    QString configSet = QString::fromWCharArray(kDefaultConfigSet);
    for (const QString& argument : arguments) {
        // Matches anywhere in an argument and wins over the options after it. The exit code is set
        // to 0 because asking for help is no failed start.
        if (argument.contains(QLatin1String("-?"))) {
            messageInformation(tr("Rovenna command line options"), commandLineOptionsText(), QMessageBox::Ok);
            m_failedStartExitCode = 0;
            return false;
        }
        // Only the part up to the next equals sign counts as the value. Without a value -configset
        // is ignored, and when it is given twice the last one holds.
        const QStringList parts = argument.split(QLatin1Char('='));
        if (parts.at(0) == QLatin1String("-configset") && parts.size() > 1)
            configSet = parts.at(1);
        else if (parts.at(0) == QLatin1String("-default"))
            m_bStartWithDefaults = true;
    }

    // 2. The configuration set; its name never leads out of the store's key of sets.
    const std::wstring atlasPath = [&] {
        // A name that is not plain gives an empty path and so ends in the same message as a set
        // without an Atlas entry; the store is not asked.
        if (!isPlainName(configSet))
            return std::wstring();
        // The product id must be set before the key is read, as it selects the set that
        // readProductKey looks in; the later read of the maps key depends on it too.
        g_sys.setDefaultProductId(configSet.toStdWString().c_str());
        return g_sys.readProductKey(L"Atlas");
    }();
    if (atlasPath.empty())
        VELM_THROW(StartProblem(
            tr("The configuration set \"%1\" names no atlas: %2 has no Atlas entry for it.\n"
               "\"./setup.sh run\" writes the default configuration.")
                .arg(configSet, QDir::toNativeSeparators(QString::fromStdString(velm::platform::registryStorePath())))));

    // 3. The atlas: a missing folder or a damaged description is said in words.
    const QString atlasFolder = QDir::toNativeSeparators(QDir::cleanPath(nativePath(FilePath(atlasPath).extractFilePath())));
    // Tested ahead of the description, so that a missing folder is named as such and not reported
    // as an unreadable document.
    if (!QFileInfo(atlasFolder).isDir())
        VELM_THROW(StartProblem(tr("The atlas folder %1 is missing.").arg(atlasFolder)));
    requireDocument(tr("The atlas description"), atlasPath);
    // Created only after the description has passed its check; nearly all paths of the later steps
    // come from this tree.
    m_pAtlas = new AtlasTree(FilePath(atlasPath));

    // 4. The log, keeping the previous run's beside it.
    const std::wstring logPath = m_pAtlas->item(L"log_path");
    if (logPath.empty())
        return false;
    const FilePath logFolder = FileOp::userDataPath(FilePath(logPath), true);
    const FilePath logFile = logFolder + L"log.txt";
    // Kept in the member so that init can name the log if a later step fails.
    m_logFile = nativePath(logFile);
    if (fileExists(logFile)) {
        const FilePath previous = logFolder + L"log.prev.txt";
        // One earlier log is kept: the older copy goes first to free the name. Both calls must
        // come before initFile, or the log of this run would be the one moved away.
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
        // An unattended run has nobody to answer, so the question counts as cancelled and the
        // start ends instead of waiting for ever.
        if (unattended()) {
            g_log.warning(false, L"%ls: cancelled, the run is unattended", dialog.windowTitle().toStdWString().c_str());
        } else {
            hideSplashScreen();
            accepted = dialog.exec() == QDialog::Accepted;
        }
        if (!accepted)
            return false;
        // The answer replaces the command line option: with -default the user can still choose the
        // saved settings.
        m_bStartWithDefaults = dialog.m_bDefaultSettings;
    }
    // Reached only when the start goes on. A cancelled dialog leaves the marker in place, and the
    // next start asks again.
    FileOp::fileRemove(marker);

    // 7. The settings document.
    m_pSfsDoc = beacon::Doc::createDoc(beacon::XmlDocument);
    // The tracker's GPRS server password is kept in it.
    m_pSfsDoc->setPrivate(true);
    FilePath defaultSettings;
    FilePath userSettings;
    FileOp::userDataFiles(FilePath(m_pAtlas->item(L"sfs_settings")), false, &defaultSettings, &userSettings);
    // The user's copy is passed over when defaults were chosen or no such file exists; in both
    // cases the default copy is loaded below.
    bool fromUserCopy = !m_bStartWithDefaults && fileExists(userSettings);
    if (fromUserCopy) {
        if (const DocumentCheck check = checkDocument(userSettings); !check.ok()) {
            // A damaged copy would stop every later start: it goes aside under a dated name and
            // the run starts from the default copy, as when the user's copy cannot be reached.
            fromUserCopy = false;
            // chopped(4) takes off the last four characters, which fits a path ending in .xml:
            // settings.xml becomes settings.damaged-, then the date and time, then .xml again.
            const QString damaged = nativePath(userSettings);
            const QString aside = damaged.chopped(4) + QStringLiteral(".damaged-") +
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                                  QStringLiteral(".xml");
            // QFile::rename does not overwrite and returns false on failure. The run then goes on
            // with the default settings all the same, and the message leaves out the new name.
            const bool moved = QFile::rename(damaged, aside);
            g_log.warning(false, L"the user's settings '%ls' %ls; %ls", damaged.toStdWString().c_str(),
                          check.words().toStdWString().c_str(),
                          moved ? (L"set aside as '" + aside.toStdWString() + L"'").c_str() : L"it could not be set aside");
            hideSplashScreen();
            messageWarning(tr("Orbisk"),
                           moved ? tr("Your settings file %1 %2.\n\nIt was set aside as %3, and Orbisk starts with the "
                                      "default settings.")
                                       .arg(damaged, check.words(), aside)
                                 : tr("Your settings file %1 %2.\n\nOrbisk starts with the default settings.")
                                       .arg(damaged, check.words()),
                           QMessageBox::Ok);
        }
    }
    // The user's copy has already passed checkDocument, so only the default one is checked here.
    // There is nothing to fall back on behind it, hence a StartProblem rather than a warning.
    if (!fromUserCopy)
        requireDocument(tr("The default settings"), defaultSettings);
    m_pSfsDoc->init((fromUserCopy ? userSettings : defaultSettings).c_str(), false);

    // 8. Translation.
    installTranslator();

    // 9. The installed sheets.
    if (auto* setter = dynamic_cast<AtlasSetter*>(m_pAtlas))
        setter->setInstalledSheets(g_sys.readProductKey(L"maps"), true);

    // 10, 11. Splash screen and window icon.
    const FilePath images = folderOf(m_pAtlas->item(L"images")) + L"orbisk";
    const QString splash = qtPath(images + L"/splash.png");
    if (QFile::exists(splash)) {
        // A picture with an alpha channel also gives the splash screen its outline through the
        // mask; without a picture no splash screen is made.
        const QPixmap picture(splash);
        m_pSplashScreen = new QSplashScreen(picture);
        if (picture.hasAlphaChannel())
            m_pSplashScreen->setMask(picture.mask());
    }
    showSplashScreen();
    QApplication::setWindowIcon(QIcon(qtPath(images + L"/orbisk.png")));

    // 12. Style, units and time shift.
    applyStyle();
    // Reads the settings document, so it cannot move ahead of step 7.
    readUnitsAndTimeShift();

    // 13, 14. The database configuration, version-specific when all sheets share one version.
    FilePath dbsConfig(m_pAtlas->item(L"dbs_config"));
    const auto [minVersion, maxVersion] = m_pAtlas->minMaxDataVersions();
    g_log.dump(L"DataVersion: <%u,%u>", minVersion, maxVersion);
    // Equal lowest and highest versions mean that all sheets share one. For dbs.map and version 12
    // the name tried is dbs_12.map; with mixed versions, or when that file is missing, the general
    // configuration stays.
    if (minVersion == maxVersion) {
        const FilePath patch = dbsConfig.extractFilePath() + dbsConfig.extractFileName(true) + L"_" +
                               std::to_wstring(minVersion) + L"." + dbsConfig.extractFileExtension();
        if (fileExists(patch)) {
            g_log.dump(L"dbs_config patch (dbs.map -> '%ls')", patch.c_str());
            dbsConfig = patch;
        }
    }
    // Checked after the choice, so the test covers the file that is really loaded.
    requireDocument(tr("The database configuration"), dbsConfig);
    TranslateCategoriesCbk translate;
    this->dbsConfig()->init(dbsConfig, translate, {L"D", L"PC", L"poitype", L"pcd"},
                            &AtlasCategoriser::cat(*m_pAtlas).additionalConfig());

    // 15, 16. The main window and the keeper of the subsystems' dialogs.
    FrameHost::setInstance(this);
    m_pMainWindow = new TavilaMainWindow();
    // Takes the icon set on the application in step 11.
    m_pMainWindow->setWindowIcon(QApplication::windowIcon());
    // Does nothing while there is no main window, so it has to follow its creation.
    setMainWindowIconSize();
    m_pSubsystems = new TavilaSubsystems(m_pMainWindow);

    // 17, 18. The circuit document with its actions.
    m_pCirDoc = beacon::Doc::createDoc(beacon::XmlDocument);
    const FilePath circuits = folderOf(m_pAtlas->item(L"circuit_path")) + L"tavila.cir";
    // Checked before loading because the actions and all circuits are built from this document.
    requireDocument(tr("The circuit document"), circuits);
    m_pCirDoc->init(circuits.c_str(), false);
    m_actions.readActions(m_pCirDoc, m_pMainWindow, QString::fromStdWString(images.completeDirectoryName()));
    m_actions.readActionLists(m_pCirDoc);
    // The filter lets eventFilter notice the help key; without it startHelpViewer would open the
    // contents even when F1 was pressed in a dock.
    if (QAction* help = m_actions.action(QStringLiteral("HELP_CONTENTS")))
        help->installEventFilter(this);

    // 19, 20. The application circuits.
    buildApplicationCircuits();

    // 21. The window, then the subsystems.
    // The first run has no saved window layout to restore: a size that fits a laptop screen.
    m_pMainWindow->resize(1024, 700);
    m_pMainWindow->setupFrame();
    // Shown before the subsystems start, so their dialogs meet a window that is already set up.
    m_pMainWindow->show();
    g_log.dump(L"main window shown");
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    // Any stored value other than 0 is passed on as 1, and a missing one counts as 1.
    initSubsystems(app.read(L"input_widgets_visible", 1, std::nothrow) != 0 ? 1 : 0);

    // 22. What the previous run left: position marks, the input dialogs' layout and the map.
    restoreSession();

    // 23. The map.
    delete m_pSplashScreen;
    // Cleared at once so that later code does not find the deleted splash screen.
    m_pSplashScreen = nullptr;
    // Restoring the session may already have opened a map; the user is asked only when it has not.
    if (!m_pMap)
        chooseMap();
    // The subsystems' output dialogs have shown the output dock; it stays as the user left it.
    QDockWidget* outputDock = m_pMainWindow->outputDock();
    // Has to come after the subsystems have started, since their dialogs show the dock. Only a
    // stored 0 hides it.
    if (outputDock && beacon::ROperator(m_pSfsDoc, L"/APP").read(L"output_widgets_visible", 1, std::nothrow) == 0)
        outputDock->hide();

    // 24. Command servers.
    startTcpServers(arguments);

    // 25. The tracker's setup wizard.
    const beacon::ROperator tracker(m_pSfsDoc, L"/TRACKER");
    // The wizard is offered at each start for as long as the stored value is 0 or missing.
    if (tracker.read(L"wizard", 0, std::nothrow) == 0)
        emit vtWizard();
    return true;
}

// Builds the main circuit and one for each of four features, and enters them in wires() by name.
// It needs the circuit document, the actions, the main window and the subsystems, so it runs only
// after step 18.
void TavilaApplication::buildApplicationCircuits()
{
    const QString name = QStringLiteral("APPLICATION-CIR");
    auto* application = new app::Circuit(*this, m_pCirDoc, name, &m_actions, QString());
    g_profiler.profilerStart();
    // The circuit document refers to existing objects by these names; each must match the document
    // exactly, or its wires find no object.
    application->connectExternalObject(QStringLiteral("TAVILAAPPLICATION"), this);
    application->connectExternalObject(QStringLiteral("TAVILAFRAME"), m_pMainWindow);
    application->connectExternalObject(QStringLiteral("TAVILAWORKSPACE"), m_pMainWindow->centralWidget());
    application->connectExternalObject(QStringLiteral("TAVILASUBSYSTEMS"), m_pSubsystems);
    application->connectExternalObject(QStringLiteral("TAVILASETTINGS"), &m_settings);
    application->connectExternalObject(QStringLiteral("TAVILAUSERACTIONS"), userObjectsActions());
    wires().insert(name, application);
    logStep(application->objectName().isEmpty() ? name : application->objectName(),
            "WIRES INITIALIZATION AND CONNECTED OBJECTS CONSTRUCTION");

    // These circuits get no external objects here; they are built from the document and the shared
    // actions alone.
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
    // The setting is in minutes and the member in seconds: 330 gives 19800 and -90 gives -5400.
    // The word default selects the system's rules instead, and text that is no number gives 0.
    velm::DateTime::m_timeLocal2UtcSeconds =
        shift == L"default" ? velm::DateTime::kSystemRules : QString::fromStdWString(shift).toInt() * 60;
}

void TavilaApplication::setMainWindowIconSize()
{
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    // Toolbar pictures are 24 pixels square when bigpixmaps is on and 16 otherwise. The check for
    // a window makes the call harmless before step 15.
    const int size = app.read(L"bigpixmaps", 0, std::nothrow) != 0 ? 24 : 16;
    if (m_pMainWindow)
        m_pMainWindow->setIconSize(QSize(size, size));
}

void TavilaApplication::restoreInputDialogsLayout()
{
    // Opened on the entry itself, so isValid tells a missing layout from a stored one. With none
    // stored, the dialogs keep the order and visibility they have.
    const beacon::ROperator layout(m_pSfsDoc, L"/APP/inputdialogslayout");
    if (m_pSubsystems && layout.isValid())
        m_pSubsystems->applyInputDialogsLayout(QString::fromStdWString(layout.read(std::nothrow)));
}

void TavilaApplication::startTcpServers(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // Without an equals sign the position is -1, and left(-1) returns the whole argument, so a
        // bare -tcpserver matches too and yields an empty value. Otherwise the value is everything
        // after the first equals sign.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.left(equals) != QLatin1String("-tcpserver"))
            continue;
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        const auto endpoint = TCPServer::endpointOf(value);
        // An endpoint that cannot be read costs only this argument; the start goes on and later
        // arguments are still tried.
        if (!endpoint) {
            g_log.warning(false, L"no TCP command server for '%ls'", argument.toStdWString().c_str());
            continue;
        }
        m_pTcpServer = new TCPServer(endpoint->address, endpoint->port, this);
        const beacon::ROperator app(m_pSfsDoc, L"/APP");
        // Each limit can be set under /APP; a missing one takes the server's own default.
        m_pTcpServer->setClientLimits(
            app.read(L"tcpserver_idle_seconds", TCPServer::kDefaultIdleSeconds, std::nothrow),
            app.read(L"tcpserver_max_clients", TCPServer::kDefaultMaxClients, std::nothrow),
            app.read(L"tcpserver_line_seconds", TCPServer::kDefaultLineSeconds, std::nothrow));
        connect(m_pTcpServer, &TCPServer::navigateDest, this, &TavilaApplication::navigateDest);
        if (!m_pTcpServer->isListening()) {
            g_log.warning(false, L"the TCP command server cannot listen on %ls:%u: %ls",
                          endpoint->address.toString().toStdWString().c_str(), unsigned(endpoint->port),
                          m_pTcpServer->errorString().toStdWString().c_str());
            // The guarded pointer turns null with the deletion, so no server that failed to listen
            // is left behind in it.
            delete m_pTcpServer.data();
            continue;
        }
        g_log.dump(L"TCP command server listening on %ls:%u",
                   m_pTcpServer->serverAddress().toString().toStdWString().c_str(),
                   unsigned(m_pTcpServer->serverPort()));
    }
}

// Passes a server's request on as the application's own signal. The coordinates stay text here;
// turning them into numbers is up to the receivers.
void TavilaApplication::navigateDest(const QString& lat, const QString& lon)
{
    g_log.dump(L"navigateDest lat=%ls lon=%ls", lat.toStdWString().c_str(), lon.toStdWString().c_str());
    emit navigateDestination(lat, lon);
}

} // namespace tavila
