// Loading of the tracking-hardware and report plug-ins, and the host callbacks through which the
// hardwares report from their worker threads and the reporters ask for addresses and positions.

#include "plugins/tracker/default_reporter.h"
#include "plugins/tracker/question_exchange.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"

#include "bss/an_application.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "vehicles/vehicle.h"
#include "widgets/time_message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>
#include <QTextDocument>
#include <QThread>

#include <atomic>

#include <dlfcn.h>
#include <memory>

namespace tracker {

namespace {

// A static inside the function is built on first use, so the folder can be set at any point of the
// start-up.
QString& pluginFolderOverride()
{
    static QString folder;
    return folder;
}

// In seconds. It is atomic so that it can be set from any thread; questionBox reads it when a box
// opens, so a change applies from the next question on.
std::atomic<int> g_questionTimeout{15};

using CreateTHDClass = thd::ATrackingHardware* (*)();

// The plug-in files of the folder whose names begin with the prefix, in listing order.
QStringList pluginFiles(const QString& folder, const wchar_t* mask)
{
    QStringList paths;
    for (const filedriver::FilePath& name :
         filedriver::FileOp::findFile(filedriver::FilePath(folder.toStdWString()), filedriver::FilePath(mask), false))
        paths.append(QDir(folder).filePath(QString::fromStdWString(name)));
    return paths;
}

// The export of the library at the path, or null, with a log line for a file that is no library
// or lacks the export. Libraries stay loaded for the life of the process.
QFunctionPointer resolvePlugin(const QString& path, const char* symbol)
{
    // Destroying a QLibrary does not unload the file, so the returned pointer outlives this local
    // object.
    QLibrary library(path);
    if (!library.load()) {
        g_log.warning(false, L"Tracking plug-in '%s' skipped: %s", path.toStdWString().c_str(),
                      library.errorString().toStdWString().c_str());
        return nullptr;
    }
    QFunctionPointer function = library.resolve(symbol);
    // The lookup also searches the libraries the plug-in links: an export found there (the core
    // library's own, say) is not the plug-in's.
    Dl_info found{};
    // Both paths are made canonical before the comparison; otherwise a symbolic link or a relative
    // folder would make the plug-in's own export look like that of another file.
    if (function && (!dladdr(reinterpret_cast<void*>(function), &found) || !found.dli_fname ||
                     QFileInfo(QString::fromLocal8Bit(found.dli_fname)).canonicalFilePath() !=
                         QFileInfo(path).canonicalFilePath()))
        function = nullptr;
    if (!function)
        g_log.warning(false, L"Tracking plug-in '%s' skipped: no %hs", path.toStdWString().c_str(), symbol);
    return function;
}

// Texts from units and servers are shown as they are, never as markup.
QString plainText(const QString& text)
{
    // Escapes the characters that mark up rich text, since a message box detects rich text by
    // itself and would render it.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

// An empty folder brings back the default, the directory of the application.
void TrackerSubsystem::setPluginFolder(const QString& folder)
{
    pluginFolderOverride() = folder;
}

QString TrackerSubsystem::pluginFolder()
{
    const QString& folder = pluginFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void TrackerSubsystem::setQuestionTimeout(int seconds)
{
    g_questionTimeout.store(seconds);
}

// A file without the export, or whose factory returns null, is passed over and the rest are still
// loaded. The callbacks are set before the hardware joins m_trackingHardwares, so none in the list
// lacks them. Each gets this object as its context, so the subsystem must outlive any hardware
// that can still report.
void TrackerSubsystem::loadTrackingHardwares(const QString& folder)
{
    for (const QString& path : pluginFiles(folder, L"thd*")) {
        const auto create = reinterpret_cast<CreateTHDClass>(resolvePlugin(path, "createTHDClass"));
        thd::ATrackingHardware* hardware = create ? create() : nullptr;
        if (!hardware)
            continue;
        hardware->setConnectionTerminalMessageFn(&TrackerSubsystem::cbkConnectionTerminalMessage, this);
        hardware->setConnectionTerminalErrorFn(&TrackerSubsystem::cbkConnectionTerminalError, this);
        hardware->setMessageFn(&TrackerSubsystem::cbkMessage, this);
        hardware->setQuestionUserFn(&TrackerSubsystem::cbkQuestionUser, this);
        hardware->setNewVhlDataFn(&TrackerSubsystem::cbkNewVhlData, this);
        hardware->setNewVhlDataManyVehiclesFn(&TrackerSubsystem::cbkNewVhlDataManyVehicles, this);
        hardware->setActionStatusAdditionalInfoChangedFn(&TrackerSubsystem::cbkActionStatusAdditionalInfoChanged,
                                                         this);
        m_trackingHardwares.push_back(hardware);
    }
}

// Reporters receive their callbacks and context as arguments of the factory, not through setters
// as the hardwares do.
void TrackerSubsystem::loadReporters(const QString& folder)
{
    const velm::UnitConvertor& units = *app().unitsConvertor();
    for (const QString& path : pluginFiles(folder, L"rpt*")) {
        const auto create =
            reinterpret_cast<reporter::CreateReporterFunction>(resolvePlugin(path, reporter::kCreateReporterExport));
        if (reporter::AReporter* made = create ? create(units, &TrackerSubsystem::cbkReporterAddresses,
                                                        &TrackerSubsystem::cbkReporterVehicleData, this)
                                               : nullptr)
            m_reporters.push_back(made);
    }
    // Added after the plug-ins whatever the folder holds, so there is a reporter even when no
    // plug-in loads.
    m_reporters.push_back(new DefaultReporter(units, &TrackerSubsystem::cbkReporterAddresses,
                                              &TrackerSubsystem::cbkReporterVehicleData, this));
}

// The names and ids are read here, in the thread of the caller, and travel by value, so a receiver
// in another thread does not need the action to be alive still.
void TrackerSubsystem::emitActionMessage(const thd::VehicleAction& action, const std::wstring& message, bool error,
                                         bool rewriteLastMessage)
{
    vehicles::Vehicle& vehicle = action.vehicle();
    emit showConnectionTerminalMessage(vehicle.id(), action.id(), QString::fromStdWString(action.userName()),
                                       QString::fromStdWString(vehicle.name()), QString(),
                                       QString::fromStdWString(message), error, rewriteLastMessage, false);
}

// The context is the pointer given in loadTrackingHardwares. The cast back is unchecked, so what
// is registered there must be a TrackerSubsystem pointer; the same holds for the other callbacks.
void TrackerSubsystem::cbkConnectionTerminalMessage(const thd::VehicleAction& action, const std::wstring& message,
                                                    bool rewriteLastMessage, void* context)
{
    static_cast<TrackerSubsystem*>(context)->emitActionMessage(action, message, false, rewriteLastMessage);
}

// An error is sent with rewriteLastMessage false, so it does not ask to replace the message before
// it.
void TrackerSubsystem::cbkConnectionTerminalError(const thd::VehicleAction& action, const std::wstring& message,
                                                  void* context)
{
    static_cast<TrackerSubsystem*>(context)->emitActionMessage(action, message, true, false);
}

// Emits a signal instead of opening a box, because widgets may be used only in the GUI thread and
// hardwares call from their own.
void TrackerSubsystem::cbkMessage(const std::wstring& message, bool warning, void* context)
{
    emit static_cast<TrackerSubsystem*>(context)->dialogBoxMessageReceived(QString::fromStdWString(message), warning);
}

bool TrackerSubsystem::cbkQuestionUser(const std::wstring& question, bool defaultAnswer, void* context)
{
    auto* subsystem = static_cast<TrackerSubsystem*>(context);
    const QString text = QString::fromStdWString(question);
    // The GUI thread asks directly: a worker that holds the question lock waits for it.
    if (QThread::currentThread() == subsystem->thread())
        return subsystem->questionBox(text, defaultAnswer);
    // The signal carries pointers to the answer and to the wait condition. showDialogBoxQuestion
    // takes the same arguments and passes them with the user's choice to QuestionExchange::answer.
    return QuestionExchange::ask([&](bool* answer, QWaitCondition* answered) {
        emit subsystem->dialogBoxQuestionReceived(text, defaultAnswer, answer, answered);
    });
}

void TrackerSubsystem::announceNewVhlData(vehicles::Vehicle& vehicle, const vhl::VhlData& position, unsigned count,
                                          bool scheduled)
{
    // The vehicle must outlive the hand-over to the GUI thread: its deletion lock stays raised
    // until the receivers there have seen the position.
    vehicle.lockDeletion();
    // The closure copies the position, so the caller may reuse or free its own once this returns.
    vehicles::Vehicle* pVehicle = &vehicle;
    const bool posted = QMetaObject::invokeMethod(
        this,
        [this, pVehicle, position, count, scheduled] {
            // Lowers the lock however the closure ends. Receivers connected directly run while it
            // is still raised; one connected through another queue would run later and needs a
            // lock of its own.
            struct Unlock {
                vehicles::Vehicle* vehicle;
                ~Unlock() { vehicle->unlockDeletion(); }
            } unlock{pVehicle};
            emit newVhlDataReceived(pVehicle, position, count, scheduled);
        },
        Qt::QueuedConnection);
    // The closure will not run if it was not posted, so the lock is lowered here; otherwise the
    // vehicle could never be deleted.
    if (!posted)
        vehicle.unlockDeletion();
}

void TrackerSubsystem::cbkNewVhlData(vehicles::Vehicle& vehicle, const vhl::VhlData& position, unsigned count,
                                     bool scheduled, void* context)
{
    static_cast<TrackerSubsystem*>(context)->announceNewVhlData(vehicle, position, count, scheduled);
}

// Announces a batch once, with its last element and the count given by the caller, so the GUI
// thread gets one event rather than one per position. An empty batch has no last element and is
// not announced.
void TrackerSubsystem::cbkNewVhlDataManyVehicles(vehicles::Vehicle& vehicle, const std::vector<vhl::VhlData>& positions,
                                                 unsigned count, bool scheduled, void* context)
{
    if (!positions.empty())
        static_cast<TrackerSubsystem*>(context)->announceNewVhlData(vehicle, positions.back(), count, scheduled);
}

void TrackerSubsystem::cbkActionStatusAdditionalInfoChanged(const thd::VehicleAction& action, void* context)
{
    QString text;
    switch (action.statusAdditionalInfo()) {
    case 1:
        text = tr("Received by VTU");
        break;
    case 2:
        text = tr("Received by remote device");
        break;
    // Other codes have no text and leave the status shown as it was.
    default:
        return;
    }
    emit static_cast<TrackerSubsystem*>(context)->actionAdditionalStatusChanged(action.id(), text);
}

void TrackerSubsystem::showDialogBoxMessage(QString message, bool bError)
{
    const QString text = plainText(message);
    if (bError)
        bss::AnApplication::messageWarning(tr("Tracking"), text, QMessageBox::Ok);
    else
        bss::AnApplication::messageInformation(tr("Tracking"), text, QMessageBox::Ok);
}

// Any result but Yes counts as no, however the box ends. The default answer selects the default
// button, and the time limit is read afresh for each question.
bool TrackerSubsystem::questionBox(const QString& question, bool defaultAnswerYes)
{
    const QMessageBox::StandardButton pressed = qex::TimeMessageBox::question(
        bss::AnApplication::mainWindow(), tr("Tracking"), plainText(question), QMessageBox::Yes | QMessageBox::No,
        defaultAnswerYes ? QMessageBox::Yes : QMessageBox::No, g_questionTimeout.load());
    return pressed == QMessageBox::Yes;
}

// The box is an argument of the call, so it has closed before QuestionExchange::answer is entered;
// only then are the two pointers used.
void TrackerSubsystem::showDialogBoxQuestion(QString question, bool bDefaultAnswerYes, bool* pbAnswer,
                                             QWaitCondition* pQuestionAnswered)
{
    QuestionExchange::answer(pbAnswer, pQuestionAnswered, questionBox(question, bDefaultAnswerYes));
}

// Works synchronously: the addresses are in the caller's vector when this returns.
void TrackerSubsystem::cbkReporterAddresses(const std::vector<vhl::VhlData>& positions,
                                            std::vector<std::wstring>& addresses, void* context)
{
    static_cast<TrackerSubsystem*>(context)->positionsAddresses(positions, addresses);
}

// Asks this one vehicle for its position, then reads its last record. The outcome of the request
// is not examined: when no new position came, an older record still counts if it is complete.
bool TrackerSubsystem::cbkReporterVehicleData(vehicles::Vehicle& vehicle, vhl::VhlData& data, void* context)
{
    // A fresh position first; the wait keeps the GUI running and gives up in time.
    VehicleQt::vehiclesActionExecuteById(static_cast<TrackerSubsystem*>(context), {&vehicle}, "locate", false,
                                         device::DeviceTypeTcpIp, true, 0, 1);
    data = vehicle.vhlDataLast(false);
    // The data is filled in either way; true means that it has a valid coordinate, date and time,
    // so a caller must look at the result before using it.
    return data.coordinateValid() && data.date().valid(false) && data.timeValid();
}

} // namespace tracker
