// The library's two entry points, the only symbols the host sees.

#include "common/data_version.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "import/digger_params.h"
#include "import/digger_sorcerer.h"

#include <QApplication>
#include <QPointer>

#include <memory>

extern "C" __attribute__((visibility("default"))) std::int32_t diggerDataVersion()
{
    return std::int32_t(velm::getCurrentImportDataVersion());
}

extern "C" __attribute__((visibility("default"))) std::int32_t runDigger(DiggerParams* params)
{
    if (!params)
        return -1;
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        if (params->argc == 0)
            return -1;
        static int argc;
        argc = params->argc;
        ownApplication = std::make_unique<QApplication>(argc, params->argv);
    }

    // The library's own log, truncated on every run, beside the program; an installed program's
    // folder is not writable, and the user's data folder takes the log then.
    const filedriver::FilePath log =
        filedriver::FilePath(QCoreApplication::applicationDirPath().toStdWString()).completeDirectoryName() +
        L"digger.log";
    if (!g_log.initFile(log.normaliseFilePath().c_str()))
        g_log.initFile((filedriver::FileOp::userDataPath(filedriver::FilePath(), true) + L"digger.log").c_str());

    QPointer<digger::DiggerSorcerer> wizard =
        new digger::DiggerSorcerer(DiggerParams::path(params->atlasPath), DiggerParams::path(params->settingsPath),
                                   DiggerParams::path(params->importPath), params->mode);
    const int result = wizard->exec();
    if (ownApplication)
        delete wizard.data();
    else
        wizard->deleteLater();
    return result;
}
