#pragma once

// A daily history file: the records of one vehicle and one day, in time order, one record per
// time of day, named "<folder>yyyymmdd.vhl". All numbers are little-endian.
//
// The version the system writes (2.0):
//   0   45 bytes  "Vehicle Tracker History Log File " and 12 bytes of our own mark, no terminator
//   45  1 byte    major version 2
//   46  1 byte    minor version 0
//   47  4 bytes   number N of element entries
//   51  2N bytes  the element table: type and size of each element (vhl_element_table.h)
//   then the records, each of the table's record size, back to back
// The system's table has 14 entries, so records of 25 bytes start at offset 79.
// Versions 1.0 and 1.1 begin with the 44-byte text "Vehicle Tracker History Log File version
// 1.0" (or "1.1") and their 26-byte records follow at once; their tables are built in. The first
// rewrite turns such a file into version 2.0.
//
// Opening checks the header and the element table; a table that cannot be read safely refuses
// the file. A cut-off last record is neither counted nor read. A rewrite (merge, deletion) writes
// the new day beside the old file and puts it in place in one step once it is complete on the
// disk, so a crash leaves the old day or the new one. A day left only as "<file>.new" by an
// interrupted rewrite of an earlier version is taken back when the day is opened.
//
// The records of the one day read last lie in a buffer shared by the whole process, so that
// lookups, journeys and replays of that day need no file access. Locks: the shared buffer's mutex
// is always taken before a file's own mutex; both are recursive.

#include "common/rovenna_export.h"
#include "common/date_time.h"
#include "common/mutex.h"
#include "vhl/vhl_data.h"
#include "vhl/vhl_element_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace vhl {

class ROVENNA_EXPORT VhlFile {
public:
    static const char m_vhlFileHeader[];
    static const char m_vhlFileHeader_1_0[];
    static const char m_vhlFileHeader_1_1[];
    static constexpr unsigned kHeaderTextSize = 45;
    static constexpr unsigned kOldHeaderTextSize = 44;
    static constexpr std::uint8_t m_vhlFileVersionMajor = 2;
    static constexpr std::uint8_t m_vhlFileVersionMinor = 0;

    VhlFile();
    virtual ~VhlFile();
    VhlFile(const VhlFile&) = delete;
    VhlFile& operator=(const VhlFile&) = delete;

    // Opens the day's file in folder (which ends in a separator), making missing folders. A
    // missing file is created with its header when create is set, else the result is false; so
    // is an unreadable header or element table. buffered loads the records into the shared
    // buffer. The last argument is not used.
    bool open(const std::wstring& folder, const velm::Date& day, bool buffered, bool create, bool reserved);
    void close();

    // The folder given to open, and the day.
    std::wstring filePath() const;
    velm::Date fileDate() const;
    // The whole records of the file.
    unsigned vhlDataCount() const;

    bool vhlDataAtPosition(unsigned index, VhlData& data) const;
    // The first (last) readable record; with validOnly, the first (last) whose validity mark is on.
    bool vhlDataFirst(VhlData& data, bool validOnly) const;
    bool vhlDataLast(VhlData& data, bool validOnly) const;
    // The record of exactly that time of day, by binary search over the loaded day.
    bool vhlDataAtTime(const velm::Time& time, VhlData& data, unsigned& index);

    // Loads this file's records into the shared buffer, unless it holds them already and force
    // is not set.
    bool bufferFileVhlData(bool force);
    bool vhlDataBuffered() const;

    // Adds the records with a date, a time and a valid coordinate, keeps the day in time order
    // with one record per time of day (the one already there wins), and rewrites the file.
    bool merge(const VhlData* records, unsigned count);
    // Removes the records at the indexes, each applied to the records as the removals before it
    // left them (an index past the end is ignored), and rewrites the file.
    bool deleteVhlData(const std::vector<unsigned>& indexes);

    // The shared buffer: the address of its record pointer, with the buffer's mutex taken and
    // kept until vhlDataBufferReleaseAccess.
    static const VhlData* const* vhlDataBufferGetAccess();
    static void vhlDataBufferReleaseAccess();
    static unsigned vhlDataBufferUsed();
    static void vhlDataBufferFree();

protected:
    // folder + "yyyymmdd.vhl".
    static std::wstring fileName(const std::wstring& folder, const velm::Date& day);

private:
    bool openFile(const std::wstring& folder, const velm::Date& day, bool buffered, bool create);
    bool createWithHeader() const;
    static void headerWrite(const filedriver::FileDriver& file);
    bool headerReadAndCheck();
    bool readFileDataStructure(unsigned available);
    bool readAtCurrentFilePosition(unsigned index, VhlData& data) const;
    // Reads the file's records into the shared buffer (its mutex held).
    bool loadBuffer();
    bool recordAt(unsigned index, VhlData& data) const;
    // The first record from the start (or the end) that can be read and, with validOnly, is
    // marked valid.
    bool findFromEnd(VhlData& data, bool validOnly, bool last) const;
    bool flushVhlBuffer();

    mutable synchronisation::Mutex m_mutex;
    std::unique_ptr<filedriver::FileDriver> m_pFile;
    std::wstring m_fullPath;
    std::wstring m_folder;
    velm::Date m_date;
    unsigned m_count = 0;
    std::uint8_t m_versionMajor = 0;
    std::uint8_t m_versionMinor = 0;
    VhlElementTable m_elements;
    unsigned m_recordSize = 0;
    unsigned m_dataOffset = 0;

    static VhlData* m_pVhlDataBuffer;
    static unsigned m_vhlDataBufferSize;
    static unsigned m_vhlDataBufferUsed;
    static std::wstring m_vhlDataBufferFile;
    static synchronisation::Mutex m_bufferMutex;
};

} // namespace vhl
