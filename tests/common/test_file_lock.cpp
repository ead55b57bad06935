/*
 * Checks that several readers or one writer can hold the lock of an existing file, and that a
 * refused request returns false.
 */
#include "common/platform/file_lock.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using orbisk::test::TempDir;
using velm::platform::FileLock;

TEST(FileLock, ReadersShareAndAWriterIsAlone)
{
    TempDir dir;
    const std::wstring path = (dir / "table.ttw").wstring();
    FileLock missing;
    EXPECT_FALSE(missing.lock(path, false)) << "only an existing file is locked";
    orbisk::test::writeFile(dir / "table.ttw", "x");

    FileLock reader;
    FileLock other;
    FileLock writer;
    ASSERT_TRUE(reader.lock(path, false));
    ASSERT_TRUE(other.lock(path, false));
    EXPECT_FALSE(writer.lock(path, true));
    // A refused request leaves the object without a lock. Both readers have to unlock before the
    // writer gets in.
    EXPECT_FALSE(writer.held());
    reader.unlock();
    other.unlock();
    ASSERT_TRUE(writer.lock(path, true));
    EXPECT_FALSE(reader.lock(path, false));
    EXPECT_FALSE(other.lock(path, true));
    writer.unlock();
    EXPECT_TRUE(other.lock(path, true));
}
