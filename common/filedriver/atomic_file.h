#pragma once

// A save of a whole file that readers never see half done and that tells whether it worked.
// The data goes to a new file beside the target (in the same folder, so one rename can put it in
// place), which replaces the target only once it is complete and on the disk. Without commit,
// or when commit fails, the new file is removed and the target stays as it was. A save that is
// killed midway leaves its new file behind; the next save of the target removes such leftovers.

#include "common/basis_export.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_path.h"

#include <memory>
#include <string>

namespace velm::platform {
class File;
}

namespace filedriver {

class BASIS_EXPORT AtomicFile {
public:
    // Throws "can't open file '%ls'" (with the target) when no file can be made beside it.
    // The new file has the given permissions (else the target's, else the usual ones) from its
    // creation on.
    explicit AtomicFile(const FilePath& target, int permissions = -1);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The new file, written through a buffer (mode 14); it may seek back and write again.
    // Only until commit.
    const FileDriver& file() const { return *m_file; }
    // Puts the new file in place of the target; false when any write, the flush to the disk or
    // the replacement failed. Once only.
    bool commit();

private:
    FilePath m_target;
    std::string m_temporary;            // native path of the new file
    std::unique_ptr<FileDriver> m_file; // null once committed
    // Keeps the new file locked against the removal of leftovers until it is in place or gone.
    std::unique_ptr<velm::platform::File> m_held;
};

} // namespace filedriver
