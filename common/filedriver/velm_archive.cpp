/*
 * Packs files into one archive and reads its blocks back. The members' bytes form one continuous
 * stream, cut into blocks of equal size that are compressed one by one; only the last may be
 * shorter. The archive holds the header, member sizes, names, properties, block sizes and data, in
 * this order, and loading checks that each part starts where the header says. Cursors share
 * m_file: attachCursor opens it, readBlock reads through it, and detachCursor closes it after the
 * last one.
 */
#include "common/filedriver/velm_archive.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/atomic_file.h"
#include "common/filedriver/file_driver.h"
#include "common/platform/debug_output.h"
#include "common/platform/file_system.h"
#include "common/platform/wformat.h"
#include "common/unicode.h"

#include <algorithm>
#include <cstdint>

namespace filedriver {

namespace {

// The blocks a stream of total bytes needs.
std::uint64_t blocksFor(std::uint64_t total, std::uint64_t blockSize)
{
    // Rounds up: 65537 bytes in blocks of 65536 need 2, and 0 bytes need none. A block size of 0
    // gives 0 instead of a division by zero.
    return blockSize == 0 ? 0 : (total + blockSize - 1) / blockSize;
}

// The part of the archive that a load reads, kept apart until all of it passed its checks.
struct Tables {
    ArchiveHeader header;
    std::vector<VelmArchive::Member> members;
    VelmArchive::Properties properties;
    std::vector<VelmArchive::Block> blocks;
};

void readProperties(const FileDriver& file, std::uint32_t count, VelmArchive::Properties& properties)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // The key needs a statement of its own: an assignment evaluates its right side first, so
        // in a single expression the value would be read before the key.
        std::wstring key = file.readWstring();
        properties[std::move(key)] = file.readWstring(); // a repeated key keeps the later value
    }
}

Tables readTables(const FileDriver& file)
{
    Tables tables;
    const ArchiveHeader& header = tables.header = VelmArchive::readMainHeader(file);

    // Sizes of 10, 20 and 5 give the offsets 0, 10 and 30 in the uncompressed stream. The sum is
    // kept in 64 bits so that damaged sizes cannot wrap around to a matching total.
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < header.memberCount; ++i) {
        const std::uint32_t size = file.readUint();
        tables.members.push_back({size, static_cast<std::uint32_t>(offset), {}});
        offset += size;
    }
    // The position reached after memberCount entries has to be the start of the names, so the
    // count and the offset confirm each other. The checks after the later tables work the same
    // way.
    if (static_cast<std::uint32_t>(file.tell()) != header.namesOffset)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 2"));
    if (offset != header.totalSize)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 8"));
    // Names stand in the same order as the sizes; a member is matched to its name by position
    // alone.
    for (VelmArchive::Member& member : tables.members)
        member.name = file.readWstring();

    if (static_cast<std::uint32_t>(file.tell()) != header.propertiesOffset)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 3"));
    readProperties(file, header.propertyCount, tables.properties);

    if (static_cast<std::uint32_t>(file.tell()) != header.blockTableOffset)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 4"));
    offset = 0;
    if (header.blockCount != 0) {
        std::string sizes(std::size_t{header.blockCount} * 4, '\0');
        // The table is read as raw bytes in one call and decoded below. The result counts entries
        // of 4 bytes, not bytes.
        if (file.read(sizes.data(), 4, header.blockCount) != header.blockCount)
            VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 6"));
        for (std::size_t i = 0; i < sizes.size(); i += 4) {
            const std::uint32_t size = velm::byteorder::u32(reinterpret_cast<const unsigned char*>(sizes.data() + i));
            // These offsets count from the start of the data; readBlock adds dataOffset.
            tables.blocks.push_back({size, static_cast<std::uint32_t>(offset)});
            offset += size;
        }
    }
    if (static_cast<std::uint32_t>(file.tell()) != header.dataOffset)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 7"));
    // The compressed blocks must fill the archive exactly from dataOffset to its end, with nothing
    // missing and nothing left over.
    if (std::uint64_t{header.dataOffset} + offset != header.archiveSize)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 9"));
    return tables;
}

// Properties in the order of their keys' UTF-16 code units, as the archive keeps them.
std::vector<std::pair<std::u16string, const VelmArchive::Properties::value_type*>>
propertiesInFileOrder(const VelmArchive::Properties& properties)
{
    std::vector<std::pair<std::u16string, const VelmArchive::Properties::value_type*>> ordered;
    // The result points into properties, which must outlive it and stay unchanged.
    for (const auto& property : properties)
        ordered.emplace_back(velm::unicode::toUtf16(property.first), &property);
    // Comparing 32-bit wide characters would give another order: U+1F600 is greater than U+FF5E,
    // but its first UTF-16 unit, 0xD83D, is smaller than 0xFF5E.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return ordered;
}

void progress(bool verbose, const wchar_t* format, const FilePath& path)
{
    if (verbose)
        velm::platform::debugOutput(velm::platform::formatWide(format, path.c_str()).c_str());
}

} // namespace

VelmArchive::FileVersion VelmArchive::FileVersion::of(const FilePath& path)
{
    const velm::platform::FileInfo info = velm::platform::fileInfo(path);
    // Device and inode tell a file put in place of the old one; size and modification time tell
    // one changed where it stands.
    return {info.identity.device, info.identity.inode, info.size, info.modifiedNs};
}

VelmArchive::VelmArchive(const FilePath& archivePath, ArchiveManager* manager)
    : m_path(archivePath), m_manager(manager)
{
    // A failed load throws out of the constructor, so no archive object exists without its tables.
    // The manager must not be null, as load calls it.
    load();
}

VelmArchive::~VelmArchive() = default;

// Reads and checks the header alone and leaves the file at the first member size, where readTables
// goes on. The caller can rely on the block count fitting the total size and on counts that are
// plausible for the file's length.
ArchiveHeader VelmArchive::readMainHeader(const FileDriver& file)
{
    ArchiveHeader header;
    if (!header.read(file))
        VELM_THROW(velm::exception("failed to load ArchiveHeader"));
    if (header.magic != ArchiveHeader::kMagic)
        VELM_THROW(velm::exception("magic check failed .. not in VelmArchive format?"));
    if (header.version != ArchiveHeader::kVersion)
        VELM_THROW(velm::exception("version not supported"));
    if (header.compressionType != 0 && header.compressionType != 1)
        VELM_THROW(velm::exception("compression type not supported"));
    if (static_cast<std::uint32_t>(file.tell()) != header.sizesOffset)
        VELM_THROW(velm::exception("integrity check failed : readMainHeader 1"));
    // This also protects readBlock: for every block below blockCount, the block's start lies below
    // totalSize, so the subtraction there cannot wrap.
    if ((header.totalSize != 0 && header.blockSize == 0) ||
        header.blockCount != blocksFor(header.totalSize, header.blockSize))
        VELM_THROW(velm::exception("integrity check failed : readMainHeader 2"));
    // Every entry of a table takes at least 4 bytes (a name or a property at least a zero unit
    // each), so no count may exceed what the file holds: a damaged count is never looped over.
    const std::uint64_t fileLength = static_cast<std::uint32_t>(file.length());
    // The products are taken in 64 bits; a count of 0x40000000 times 4 would be 0 in 32 bits and
    // pass.
    if (header.archiveSize > fileLength || std::uint64_t{header.memberCount} * 4 > fileLength ||
        std::uint64_t{header.propertyCount} * 4 > fileLength || std::uint64_t{header.blockCount} * 4 > fileLength)
        VELM_THROW(velm::exception("integrity check failed : readMainHeader 3"));
    return header;
}

VelmArchive::Properties VelmArchive::readAdditionalHeader(const FilePath& archivePath)
{
    const FileDriver file(archivePath, fmReadBuffered);
    const ArchiveHeader header = readMainHeader(file);
    // The tables before the properties are skipped, so there is no position reached by reading to
    // compare with, as readTables does. The offset is checked by the seek and against the
    // archive's size instead.
    if (file.seek(static_cast<int>(header.propertiesOffset), fsBegin) != static_cast<int>(header.propertiesOffset) ||
        header.propertiesOffset > header.archiveSize)
        VELM_THROW(velm::exception("integrity check failed in ArchiveHeader 3"));
    Properties properties;
    readProperties(file, header.propertyCount, properties);
    return properties;
}

// Everything is read, checked and opened in local variables before the first member is assigned.
// If one of these steps throws, the archive keeps its old tables and its open file.
void VelmArchive::load()
{
    Tables tables;
    {
        // A reader of its own leaves m_file alone, and the block closes it as soon as the tables
        // are read.
        const FileDriver file(m_path, fmReadBuffered);
        tables = readTables(file);
    }
    // readMainHeader has already refused types other than 0 and 1.
    std::unique_ptr<ABlockCompression> compression =
        createBlockCompression({{"compressionType", static_cast<int>(tables.header.compressionType)}});
    // A new archive may have replaced the file the cursors read: open it again.
    std::unique_ptr<FileDriver> file = m_file ? std::make_unique<FileDriver>(m_path, fmReadBuffered) : nullptr;
    const FileVersion version = FileVersion::of(m_path);

    m_header = tables.header;
    m_members = std::move(tables.members);
    m_properties = std::move(tables.properties);
    m_blocks = std::move(tables.blocks);
    m_compression = std::move(compression);
    if (file)
        m_file = std::move(file);
    m_version = version;
    // Blocks decoded with the old tables must not be served under the new ones.
    m_manager->invalidateBlocks(this);
}

bool VelmArchive::containsFile(const FilePath& name) const { return findMember(name) >= 0; }

int VelmArchive::findMember(const FilePath& name) const
{
    // With two members of the same name, the first one is found.
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<FilePath> VelmArchive::fileNames() const
{
    std::vector<FilePath> names;
    names.reserve(m_members.size());
    // Names come in member order, repeated ones included.
    for (const Member& member : m_members)
        names.push_back(member.name);
    return names;
}

void VelmArchive::attachCursor(ArchiveCursor* cursor)
{
    if (!m_file) {
        // Only the first cursor opens the file; later ones share it. If opening throws, the cursor
        // has not been registered yet.
        m_file = std::make_unique<FileDriver>(m_path, fmReadBuffered);
        // Decoded blocks outlive the file's closing only while the file stays as it was.
        const FileVersion version = FileVersion::of(m_path);
        if (version != m_version) {
            m_manager->invalidateBlocks(this);
            // The new version is recorded, so that the next opening compares against the file that
            // is in use now.
            m_version = version;
        }
    }
    m_cursors.insert(cursor);
}

void VelmArchive::detachCursor(ArchiveCursor* cursor)
{
    m_cursors.erase(cursor);
    // The archive is not held open while nobody reads it; the next attachCursor opens it again.
    if (m_cursors.empty())
        m_file.reset();
}

// Leaves the decoded block in buffer, or throws if anything does not fit the tables. A cursor must
// be attached, and block must be below the header's block count. Calls share the position of
// m_file and the scratch memory m_compressed, so two of them on one archive must not overlap.
void VelmArchive::readBlock(unsigned block, Bytes& buffer)
{
    const Block& entry = m_blocks[block];
    // Both parts have 32 bits, so their sum needs 64 to be compared correctly with the archive's
    // size.
    const std::uint64_t start = std::uint64_t{entry.offset} + m_header.dataOffset;
    if (start >= m_header.archiveSize)
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 3"));
    if (!m_file || m_file->seek(static_cast<int>(start), fsBegin) != static_cast<int>(start))
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 3"));
    // pack records the largest compressed size in the header, so a greater entry means that the
    // table or the header is damaged. The test comes before memory is taken for the entry.
    if (entry.compressedSize > m_header.largestBlock)
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 4"));
    m_compressed.resize(entry.compressedSize);
    if (m_file->read(m_compressed.data(), entry.compressedSize) != entry.compressedSize)
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 5"));
    const std::uint64_t blockStart = std::uint64_t{block} * m_header.blockSize;
    // The last block holds only the remainder: of 100000 bytes in blocks of 65536, block 0 decodes
    // to 65536 and block 1 to 34464.
    const std::uint64_t expected = std::min<std::uint64_t>(m_header.blockSize, m_header.totalSize - blockStart);
    // A size that the compression could not produce from this many bytes is refused before the
    // buffer grows to it.
    if (expected > m_compression->largestDecoded(entry.compressedSize))
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 6"));
    // The buffer's size tells decompress how much may come out. It can shrink there, so it is
    // compared again afterwards.
    buffer.resize(expected);
    if (!m_compression->decompress(m_compressed, buffer) || buffer.size() != expected)
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 6"));
}

// Builds the archive front to back and returns at the end to fill in what was not known at first:
// the header's offsets and sizes, and the block table. Each file is opened twice, once for its
// length and once for its content. A problem on the way throws before commit is reached.
void VelmArchive::pack(const FilePath& archivePath, const std::vector<FilePath>& files,
                       const std::map<std::string, int>& options, const Properties& properties)
{
    std::map<std::string, int> settings = options;
    // An emplace leaves an existing key alone, so these defaults apply only to options the caller
    // did not give.
    settings.emplace("blockSize", 65536);
    settings.emplace("compressionType", 1);
    settings.emplace("verbose", 0);
    settings.emplace("compressionLevel", 9);
    const std::unique_ptr<ABlockCompression> compression = createBlockCompression(settings);
    if (!compression)
        VELM_THROW(velm::exception("compression type not supported"));
    const int blockSize = settings["blockSize"];
    // Tested while still signed; cast to the header's unsigned field, a negative size would become
    // a huge one.
    if (blockSize <= 0)
        VELM_THROW(velm::exception("VelmArchive::pack: block size %d not supported", blockSize));
    const bool verbose = settings["verbose"] != 0;

    AtomicFile archive(archivePath);
    const FileDriver& out = archive.file();
    ArchiveHeader header;
    header.magic = ArchiveHeader::kMagic;
    header.version = ArchiveHeader::kVersion;
    header.memberCount = static_cast<std::uint32_t>(files.size());
    header.compressionType = static_cast<std::uint32_t>(settings["compressionType"]);
    header.blockSize = static_cast<std::uint32_t>(blockSize);
    header.propertyCount = static_cast<std::uint32_t>(properties.size());
    // This first write only reserves the room, as offsets, totals and largestBlock are still
    // missing. The same header is written over it at the end.
    header.write(out);

    header.sizesOffset = static_cast<std::uint32_t>(out.tell());
    std::vector<std::uint32_t> sizes;
    std::uint64_t total = 0;
    for (const FilePath& path : files) {
        // Each file is closed again before the next one is opened, so the number of open files
        // does not grow with the list.
        const FileDriver in(path, fmReadBuffered);
        sizes.push_back(static_cast<std::uint32_t>(in.length()));
        out.writeUint(sizes.back());
        total += sizes.back();
    }
    // Sizes and offsets are stored in 32 bits. The sum is kept in 64, so a total of 4294967295
    // passes and one byte more is refused.
    if (total > UINT32_MAX)
        VELM_THROW(velm::exception("VelmArchive::pack: the files of '%ls' hold more than 4 GiB", archivePath.c_str()));
    header.totalSize = static_cast<std::uint32_t>(total);

    header.namesOffset = static_cast<std::uint32_t>(out.tell());
    for (const FilePath& path : files)
        out.writeWstring(path.extractFileName(false));

    header.propertiesOffset = static_cast<std::uint32_t>(out.tell());
    for (const auto& [key, property] : propertiesInFileOrder(properties)) {
        out.writeWstring(property->first);
        out.writeWstring(property->second);
    }

    header.blockTableOffset = static_cast<std::uint32_t>(out.tell());
    header.blockCount = static_cast<std::uint32_t>(blocksFor(total, header.blockSize));
    // Zeros hold the place of the compressed sizes, which are known only after the blocks are
    // written. The data can then follow at its final offset.
    for (std::uint32_t i = 0; i < header.blockCount; ++i)
        out.writeUint(0);
    header.dataOffset = static_cast<std::uint32_t>(out.tell());

    std::vector<std::uint32_t> blockSizes;
    Bytes block;
    block.reserve(header.blockSize);
    // Compresses and writes the collected block and notes its size for the table. Clearing the
    // block keeps its memory for the next one. The largest size noted here is the limit that
    // readBlock checks against.
    const auto writeBlock = [&] {
        const Bytes packed = compression->compress(block);
        if (out.write(packed.data(), static_cast<unsigned>(packed.size())) != packed.size())
            VELM_THROW(velm::exception("can't write file '%ls'", archivePath.c_str()));
        blockSizes.push_back(static_cast<std::uint32_t>(packed.size()));
        header.largestBlock = std::max(header.largestBlock, blockSizes.back());
        block.clear();
    };
    // Files run into each other without a gap. Two files of 40000 bytes in blocks of 65536 give a
    // first block with the first file and 25536 bytes of the second, and a last block with the
    // remaining 14464.
    for (std::size_t i = 0; i < files.size(); ++i) {
        progress(verbose, L"processing %ls ...", files[i]);
        const FileDriver in(files[i], fmReadBuffered);
        // Each member holds the bytes counted for it above; a file that changed since is an error.
        if (static_cast<std::uint32_t>(in.length()) != sizes[i])
            VELM_THROW(velm::exception("VelmArchive::pack: file '%ls' changed while packing", files[i].c_str()));
        for (std::uint32_t left = sizes[i]; left > 0;) {
            const std::size_t used = block.size();
            // A full block is written at once, so there is always room here and step is at least
            // 1. An empty file never enters the loop.
            const unsigned step = static_cast<unsigned>(std::min<std::size_t>(header.blockSize - used, left));
            block.resize(used + step);
            if (in.read(block.data() + used, step) != step)
                VELM_THROW(velm::exception("VelmArchive::pack: file '%ls' changed while packing", files[i].c_str()));
            left -= step;
            if (block.size() == header.blockSize)
                writeBlock();
        }
        progress(verbose, L" done\n", {});
    }
    // Writes the shorter last block. As every file delivered exactly its counted bytes, the number
    // of blocks written equals blockCount and fills the reserved table exactly.
    if (!block.empty())
        writeBlock();

    // Must be taken before seeking back, while the position is still the end of the data.
    header.archiveSize = static_cast<std::uint32_t>(out.tell());
    out.seek(0, fsBegin);
    header.write(out);
    // Replaces the zeros; the table has the same length, so the data behind it is untouched.
    out.seek(static_cast<int>(header.blockTableOffset), fsBegin);
    for (const std::uint32_t size : blockSizes)
        out.writeUint(size);
    if (!archive.commit())
        VELM_THROW(velm::exception("can't write file '%ls'", archivePath.c_str()));

    // If this process already has the archive open, its tables describe the old content and are
    // loaded again, which also drops its decoded blocks. The lookup goes by the path of a member,
    // so the first file's name is used, and an archive without files is not looked up.
    if (!files.empty()) {
        const FilePath member = archivePath.completeDirectoryName() + files.front().extractFileName(false);
        if (VelmArchive* opened = ArchiveManager::m_archiveManager.openedArchive(member))
            opened->load();
    }
}

} // namespace filedriver
