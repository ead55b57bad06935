/*
 * Writes new content to a temporary file beside the target and puts it in the target's place on
 * commit. A non-null m_file means commit is still outstanding; destroying the object in that state
 * discards the temporary.
 */
#include "common/filedriver/atomic_file.h"

#include "common/exception.h"
#include "common/platform/file.h"
#include "common/platform/file_system.h"
#include "common/unicode.h"

namespace filedriver {

AtomicFile::AtomicFile(const FilePath& target, int permissions)
    : m_target(target), m_held(std::make_unique<velm::platform::File>())
{
    velm::platform::removeStaleTemporaries(target);
    if (!m_held->createBeside(target, permissions))
        VELM_THROW(velm::exception("can't open file '%ls'", target.c_str()));
    m_temporary = m_held->path();
    try {
        m_file = std::make_unique<FileDriver>(velm::unicode::fromUtf8(m_temporary), fmWriteBuffered);
    } catch (...) {
        // The destructor will not run after this throw, so the temporary is removed here.
        velm::platform::removeNativeFile(m_temporary);
        throw;
    }
}

AtomicFile::~AtomicFile()
{
    if (m_file) {
        m_file.reset();
        velm::platform::removeNativeFile(m_temporary);
    }
}

bool AtomicFile::commit()
{
    if (!m_file)
        return false;
    // Closing comes first, because it writes out held-back data and its result decides whether the
    // target is replaced.
    const bool written = m_file->close();
    m_file.reset();
    const bool replaced = written && velm::platform::replaceFile(m_temporary, m_target);
    if (!replaced)
        velm::platform::removeNativeFile(m_temporary);
    m_held.reset();
    return replaced;
}

} // namespace filedriver
