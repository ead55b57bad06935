#pragma once

// A packed archive (".mca"): one file that holds any number of member files as one stream of
// bytes cut into blocks of a fixed size, each block compressed by itself, and a table of free
// text properties.
//
// Layout (all integers unsigned 32-bit little-endian, all offsets from the start of the file,
// strings UTF-16 little-endian ending in a zero unit):
//   header          60 bytes: magic 0x42000001, version 1, member count, compression type
//                   (0 none, 1 zlib), block size, largest compressed block, block count, total
//                   size, property count, and the offsets of the five tables below, then the
//                   archive size
//   sizes           at offset 60: the length of each member, in member order
//   names           the file name of each member (its last path component, extension kept)
//   properties      key and value of each property, in ascending order of the key's code units
//   block table     the compressed length of each block
//   data            the compressed blocks one after the other, up to the archive size
// The uncompressed stream is the members' bytes in member order; block k holds its bytes from
// k times the block size on (the last block what remains), whatever member they belong to. A
// zlib block is one complete zlib stream.
//
// What a load checks, so that a damaged or foreign file is refused with a message and never read
// on trust: the magic, version and compression type; that each table starts where the one before
// it ends and the data at the end of the block table; that no count asks for more entries than
// the file can hold and the archive size fits the file; that the block size is not 0 and the block
// count agrees with the total size; that the member sizes add up to the total size and the block
// sizes to the data's length. Reading a block checks its place and length, and that it decodes to
// exactly the bytes the block must hold.

#include "common/basis_export.h"
#include "common/filedriver/a_block_compression.h"
#include "common/filedriver/archive_header.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace filedriver {

class ArchiveCursor;
class ArchiveManager;
class FileDriver;

class BASIS_EXPORT VelmArchive {
public:
    struct Member {
        std::uint32_t size = 0;
        std::uint32_t offset = 0; // in the uncompressed stream
        FilePath name;
    };
    struct Block {
        std::uint32_t compressedSize = 0;
        std::uint32_t offset = 0; // from the data offset
    };
    using Properties = std::map<std::wstring, std::wstring>;

    // Loads the archive; its failures pass through.
    VelmArchive(const FilePath& archivePath, ArchiveManager* manager);
    virtual ~VelmArchive();
    VelmArchive(const VelmArchive&) = delete;
    VelmArchive& operator=(const VelmArchive&) = delete;

    // Reads the header and the tables again. All or nothing: when a check fails the archive stays
    // as it was. Decoded blocks of the archive in the cache are dropped, and the archive's file is
    // opened again for the cursors, since a new archive may have replaced the old file.
    void load();

    // Reads and checks the header at the file's position.
    static ArchiveHeader readMainHeader(const FileDriver& file);
    // The properties of an archive file, without opening it as an archive.
    static Properties readAdditionalHeader(const FilePath& archivePath);
    // Writes a new archive of the files, in list order. Options (missing ones take the value in
    // brackets): "blockSize" (65536), "compressionType" (1), "compressionLevel" (9), "verbose" (0:
    // with another value the progress goes to the standard error stream). The archive is written
    // beside its place and replaces an older one only when complete, so a failure leaves the
    // older archive as it was; an archive of this name already open reads the new content.
    static void pack(const FilePath& archivePath, const std::vector<FilePath>& files,
                     const std::map<std::string, int>& options, const Properties& properties);

    // Exact, case-sensitive search of the member names.
    bool containsFile(const FilePath& name) const;
    std::vector<FilePath> fileNames() const;
    // The index of the first member of that name, or -1.
    int findMember(const FilePath& name) const;

    // A cursor attached keeps the archive's file open; the last one to detach closes it. The
    // archive's decoded blocks stay in the cache while the file stays as it was (same file, size
    // and time of change), so a reader that opens member after member decodes each block once;
    // a file found changed when it is opened again drops them.
    void attachCursor(ArchiveCursor* cursor);
    void detachCursor(ArchiveCursor* cursor);

    const FilePath& path() const { return m_path; }
    const ArchiveHeader& header() const { return m_header; }
    const std::vector<Member>& members() const { return m_members; }
    const Properties& properties() const { return m_properties; }

    // Reads block number block from the archive's file and decodes it into buffer. Throws the
    // cursor's integrity messages when the block is damaged.
    void readBlock(unsigned block, Bytes& buffer);

private:
    // What tells one state of the archive's file from another.
    struct FileVersion {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        static FileVersion of(const FilePath& path);
        bool operator==(const FileVersion&) const = default;
    };

    ArchiveHeader m_header;
    FileVersion m_version; // of the file the tables were read from
    std::unique_ptr<FileDriver> m_file;
    std::unique_ptr<ABlockCompression> m_compression;
    std::vector<Member> m_members;
    std::vector<Block> m_blocks;
    std::set<ArchiveCursor*> m_cursors;
    FilePath m_path;
    Properties m_properties;
    Bytes m_compressed;
    ArchiveManager* m_manager;
};

} // namespace filedriver
