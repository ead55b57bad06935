#pragma once

// Small helpers that the parts of the application object share: paths as Qt opens them, the
// configuration set's version and the profiler's steps.

#include "common/filedriver/file_op.h"
#include "common/profiler.h"
#include "common/sys_info.h"

#include <QString>

#include <string>

namespace tavila::support {

// A path of the system as Qt opens it.
inline QString qtPath(const std::wstring& path)
{
    return QString::fromStdWString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

inline filedriver::FilePath folderOf(const std::wstring& item)
{
    return filedriver::FilePath(item).completeDirectoryName();
}

inline bool fileExists(const std::wstring& path)
{
    return filedriver::FileOp::isAccessAllowed(filedriver::FilePath(path), false);
}

// The version of the configuration set: major, minor and patch joined by ".".
inline QString configSetVersion()
{
    return QString::fromStdWString(g_sys.readProductKey(L"major_ver") + L"." + g_sys.readProductKey(L"minor_ver") +
                                   L"." + g_sys.readProductKey(L"patch_ver"));
}

// The status-bar section that says whether a map is open: a section stays when the pointer passes
// over menu entries, whose tips clear the plain messages.
inline const QString kMapStateSection = QStringLiteral("map_state");

inline void logStep(const QString& objectName, const char* phrase)
{
    g_profiler.logStep((objectName.toStdString() + " " + phrase).c_str());
}

} // namespace tavila::support
