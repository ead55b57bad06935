// The page pool: cyclic replacement, reads across a page boundary, unknown handles, files beyond
// 65536 pages, and loaders that fail.

#include "routing/mem_pool.h"

#include "tests/support/test_support.h"

#include "common/exception.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using routing::MemPool2;

// Page p holds the 32-bit value p in every word; the loader counts its reads and fails on request.
class PatternLoader : public routing::AFrameLoader {
public:
    explicit PatternLoader(int pages, int* reads = nullptr) : m_pages(pages), m_reads(reads) {}
    bool read(int offset, void* buffer, int length) override
    {
        if (m_reads)
            ++*m_reads;
        if (offset / 4096 == failPage)
            return false;
        auto* words = static_cast<std::uint32_t*>(buffer);
        for (int k = 0; k < length / 4; ++k)
            words[k] = static_cast<std::uint32_t>(offset / 4096);
        return true;
    }
    int size() override { return m_pages * 4096; }
    int failPage = -1;

private:
    int m_pages;
    int* m_reads;
};

std::uint32_t wordAt(MemPool2& pool, int handle, int offset)
{
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_TRUE(pool.read(handle, offset, &value, 4)) << offset;
    return value;
}

TEST(MemPool, PagesAreReplacedInCyclicSlotOrder)
{
    MemPool2 pool(16 * 1024, 1);
    ASSERT_EQ(pool.slotCount(), 4u);
    int reads = 0;
    const int file = pool.open(L"", 0, new PatternLoader(10, &reads));
    for (int page = 0; page <= 4; ++page)
        EXPECT_EQ(wordAt(pool, file, page * 4096 + 8), static_cast<std::uint32_t>(page));
    EXPECT_EQ(pool.slotOfPage(file, 4), 0u);
    EXPECT_EQ(pool.slotOfPage(file, 0), MemPool2::kNone);
    EXPECT_EQ(wordAt(pool, file, 100), 0u);
    EXPECT_EQ(pool.slotOfPage(file, 0), 1u);
    EXPECT_EQ(reads, 6);
    // A page in the pool is not read again.
    EXPECT_EQ(wordAt(pool, file, 4 * 4096), 4u);
    EXPECT_EQ(reads, 6);

    pool.release();
    EXPECT_EQ(pool.slotOfPage(file, 4), MemPool2::kNone);
    EXPECT_EQ(wordAt(pool, file, 4 * 4096), 4u);
    EXPECT_EQ(reads, 7);
}

TEST(MemPool, ReadAcrossTwoPagesTakesEachHalfFromItsPage)
{
    MemPool2 pool(16 * 1024, 1);
    const int file = pool.open(L"", 0, new PatternLoader(3));
    std::uint32_t words[2] = {};
    ASSERT_TRUE(pool.read(file, 4092, words, 8));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
}

TEST(MemPool, RefusesUnknownHandlesRangesOutsideTheFileAndOversizedReads)
{
    MemPool2 pool(16 * 1024, 1);
    const int file = pool.open(L"", 0, new PatternLoader(2));
    char buffer[4100];
    EXPECT_FALSE(pool.read(file + 1, 0, buffer, 4));
    EXPECT_FALSE(pool.read(-1, 0, buffer, 4));
    EXPECT_FALSE(pool.read(file, 2 * 4096 - 2, buffer, 4)); // runs past the end
    EXPECT_FALSE(pool.read(file, 3 * 4096, buffer, 4));     // a page beyond the file's page map
    EXPECT_FALSE(pool.read(file, -4, buffer, 4));
    EXPECT_FALSE(pool.read(file, 0, buffer, 4097));
    EXPECT_TRUE(pool.read(file, 2 * 4096 - 4, buffer, 4));
}

TEST(MemPool, PagesBeyondSixteenBitNumbersStayApart)
{
    MemPool2 pool(16 * 1024, 1);
    const int file = pool.open(L"", 0, new PatternLoader(70000));
    EXPECT_EQ(wordAt(pool, file, 65536 * 4096), 65536u);
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(wordAt(pool, file, page * 4096), static_cast<std::uint32_t>(page));
    // Page 4 took page 65536's slot: 65536 must be read anew, not served from page 4's bytes.
    EXPECT_EQ(wordAt(pool, file, 65536 * 4096), 65536u);
    EXPECT_EQ(wordAt(pool, file, 65537 * 4096 + 4092), 65537u);
}

TEST(MemPool, PageThatFailsToLoadIsReportedAndNeverServed)
{
    MemPool2 pool(16 * 1024, 1);
    auto* loader = new PatternLoader(8);
    const int file = pool.open(L"", 0, loader);
    for (int page = 0; page < 4; ++page)
        wordAt(pool, file, page * 4096);
    // Page 5 would go to slot 0, which holds page 0's bytes.
    loader->failPage = 5;
    std::uint32_t value = 0;
    EXPECT_FALSE(pool.read(file, 5 * 4096, &value, 4));
    EXPECT_EQ(pool.slotOfPage(file, 5), MemPool2::kNone);
    EXPECT_FALSE(pool.read(file, 5 * 4096, &value, 4));
    loader->failPage = -1;
    EXPECT_EQ(wordAt(pool, file, 5 * 4096), 5u);
}

TEST(MemPool, BlockSizesOtherThanPowersOfTwoOfAPageAreRefused)
{
    EXPECT_THROW(MemPool2(1000, 1), velm::exception);
    EXPECT_THROW(MemPool2(3 * 4096, 1), velm::exception);
    EXPECT_THROW(MemPool2(4096, 0), velm::exception);
    MemPool2 pool(1 << 20, 4);
    EXPECT_EQ(pool.slotCount(), 1024u);
    EXPECT_GE(pool.memSize(), 4u << 20);
}

TEST(FrameLoader, ReadsFromItsBaseAndAcceptsTheLastPartialPage)
{
    orbisk::test::TempDir dir;
    std::string bytes(5000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    orbisk::test::writeFile(dir / "frames.bin", bytes);
    routing::FrameLoader loader((dir / "frames.bin").wstring(), 100);
    EXPECT_EQ(loader.size(), 4900);
    char page[4096];
    ASSERT_TRUE(loader.read(4096, page, 4096)); // 804 bytes up to the end
    EXPECT_EQ(page[0], static_cast<char>((100 + 4096) % 251));
    ASSERT_TRUE(loader.read(0, page, 16));
    EXPECT_EQ(page[0], static_cast<char>(100));
    EXPECT_FALSE(loader.read(6000, page, 16));

    routing::FrameLoader beyond((dir / "frames.bin").wstring(), 6000);
    EXPECT_EQ(beyond.size(), 0);
    EXPECT_THROW(routing::FrameLoader((dir / "missing.bin").wstring(), 0), velm::exception);

    // Through the pool, a page read that ends at the end of the file succeeds too.
    MemPool2 pool(16 * 1024, 1);
    const int file = pool.open((dir / "frames.bin").wstring(), 100, nullptr);
    char tail[4];
    ASSERT_TRUE(pool.read(file, 4896, tail, 4));
    EXPECT_EQ(tail[3], static_cast<char>(4999 % 251));
}

} // namespace
