#include "vhl/vhl_file.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/atomic_file.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/platform/file.h"
#include "common/platform/wformat.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace vhl {

using filedriver::FileDriver;
using filedriver::FileOp;
using synchronisation::MutexLocker;

const char VhlFile::m_vhlFileHeader[] = "Vehicle Tracker History Log File [Orbisk 8.0]";
const char VhlFile::m_vhlFileHeader_1_0[] = "Vehicle Tracker History Log File version 1.0";
const char VhlFile::m_vhlFileHeader_1_1[] = "Vehicle Tracker History Log File version 1.1";
static_assert(sizeof VhlFile::m_vhlFileHeader == VhlFile::kHeaderTextSize + 1);
static_assert(sizeof VhlFile::m_vhlFileHeader_1_0 == VhlFile::kOldHeaderTextSize + 1);
static_assert(sizeof VhlFile::m_vhlFileHeader_1_1 == VhlFile::kOldHeaderTextSize + 1);

VhlData* VhlFile::m_pVhlDataBuffer = nullptr;
unsigned VhlFile::m_vhlDataBufferSize = 0;
unsigned VhlFile::m_vhlDataBufferUsed = 0;
std::wstring VhlFile::m_vhlDataBufferFile;
synchronisation::Mutex VhlFile::m_bufferMutex;

namespace {

// Records read or written per call of the file driver.
constexpr unsigned kRecordsPerChunk = 4096;
// The buffer grows by this many records while a day is loaded.
constexpr unsigned kBufferStep = 10000;

// The storage behind the shared buffer; VhlFile's static members mirror it.
std::vector<VhlData>& bufferRecords()
{
    static std::vector<VhlData> records;
    return records;
}

std::uint64_t timeKey(const VhlData& record)
{
    return (static_cast<std::uint64_t>(record.date().value()) << 32) | record.time().value();
}

} // namespace

VhlFile::VhlFile() = default;

VhlFile::~VhlFile() { close(); }

std::wstring VhlFile::fileName(const std::wstring& folder, const velm::Date& day)
{
    return velm::platform::formatWide(L"%ls%04d%02d%02d.vhl", folder.c_str(), static_cast<int>(day.year()),
                                      static_cast<int>(day.month()), static_cast<int>(day.day()));
}

bool VhlFile::open(const std::wstring& folder, const velm::Date& day, bool buffered, bool create, bool)
{
    std::optional<MutexLocker> bufferLocker;
    if (buffered)
        bufferLocker.emplace(m_bufferMutex);
    MutexLocker locker(m_mutex);
    return openFile(folder, day, buffered, create);
}

bool VhlFile::openFile(const std::wstring& folder, const velm::Date& day, bool buffered, bool create)
{
    close();
    m_folder = folder;
    m_fullPath = fileName(folder, day);
    try {
        FileOp::createDirectoryStructure(folder);
        // Leftovers of rewrites that were killed midway. A report opens each day many times: the
        // folder is only listed again once it has changed.
        velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
        // A rewrite of an earlier version removed the old day before it renamed the new one.
        const std::wstring interrupted = m_fullPath + L".new";
        if (!FileOp::isAccessAllowed(m_fullPath, false) && FileOp::isAccessAllowed(interrupted, false) &&
            FileOp::fileRename(interrupted, m_fullPath))
            g_log.warning(false, L"History file '%ls' taken back from an interrupted rewrite.", m_fullPath.c_str());
        if (!FileOp::isAccessAllowed(m_fullPath, false) && (!create || !createWithHeader())) {
            close();
            return false;
        }
        // Rewrites replace the file as a whole, so it is only ever read in place.
        m_pFile = std::make_unique<FileDriver>(m_fullPath, filedriver::fmRead);
        m_date = day;
        if (!headerReadAndCheck()) {
            close();
            return false;
        }
        const int length = m_pFile->length();
        m_count = length > static_cast<int>(m_dataOffset) ? (length - m_dataOffset) / m_recordSize : 0;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        close();
        return false;
    }
    if (buffered)
        bufferFileVhlData(false);
    return true;
}

void VhlFile::close()
{
    MutexLocker locker(m_mutex);
    if (m_pFile)
        m_pFile->close();
    m_pFile.reset();
    m_fullPath.clear();
    m_folder.clear();
    m_date = velm::Date();
    m_count = 0;
    m_versionMajor = 0;
    m_versionMinor = 0;
    m_elements.clear();
    m_recordSize = 0;
    m_dataOffset = 0;
}

std::wstring VhlFile::filePath() const
{
    MutexLocker locker(m_mutex);
    return m_folder;
}

velm::Date VhlFile::fileDate() const
{
    MutexLocker locker(m_mutex);
    return m_date;
}

unsigned VhlFile::vhlDataCount() const
{
    MutexLocker locker(m_mutex);
    return m_count;
}

bool VhlFile::createWithHeader() const
{
    filedriver::AtomicFile file(m_fullPath);
    headerWrite(file.file());
    if (file.commit())
        return true;
    g_log.error(false, L"can't create history file '%ls'", m_fullPath.c_str());
    return false;
}

void VhlFile::headerWrite(const FileDriver& file)
{
    file.write(m_vhlFileHeader, kHeaderTextSize);
    file.writeUbyte(m_vhlFileVersionMajor);
    file.writeUbyte(m_vhlFileVersionMinor);
    const VhlElementTable& table = elements::systemTable();
    const unsigned entries = vhlDataStructureElementsCount(table.data());
    file.writeUint(entries);
    for (unsigned k = 0; k < entries; ++k) {
        file.writeUbyte(table[k].m_type);
        file.writeUbyte(static_cast<std::uint8_t>(table[k].m_size));
    }
}

bool VhlFile::headerReadAndCheck()
{
    char text[kHeaderTextSize];
    m_pFile->seek(0, filedriver::fsBegin);
    const unsigned read = m_pFile->read(text, kHeaderTextSize);
    const auto begins = [&](const char* header) {
        return read >= kOldHeaderTextSize && std::memcmp(text, header, kOldHeaderTextSize) == 0;
    };
    if (begins(m_vhlFileHeader_1_0) || begins(m_vhlFileHeader_1_1)) {
        const bool first = begins(m_vhlFileHeader_1_0);
        m_versionMajor = 1;
        m_versionMinor = first ? 0 : 1;
        m_elements = first ? elements::table_1_0() : elements::table_1_1();
        m_dataOffset = kOldHeaderTextSize;
    } else if (read == kHeaderTextSize && std::memcmp(text, m_vhlFileHeader, kHeaderTextSize) == 0) {
        unsigned char version[2];
        if (m_pFile->read(version, 2) != 2)
            return false;
        m_versionMajor = version[0];
        m_versionMinor = version[1];
        if (!readFileDataStructure(static_cast<unsigned>(std::max(m_pFile->length() - m_pFile->tell(), 0))))
            return false;
        m_dataOffset = static_cast<unsigned>(m_pFile->tell());
    } else {
        return false;
    }
    m_recordSize = vhlDataStructureBytesSize(m_elements.data());
    return m_recordSize > 0;
}

bool VhlFile::readFileDataStructure(unsigned available)
{
    unsigned char count[4];
    if (available < 4 || m_pFile->read(count, 4) != 4)
        return false;
    const unsigned entries = velm::byteorder::u32(count);
    // Checked before anything is allocated for it: the count comes from the file.
    if (entries > elements::kMaxEntries || 2 * entries > available - 4)
        return false;
    std::vector<unsigned char> bytes(2 * entries);
    if (entries > 0 && m_pFile->read(bytes.data(), 2 * entries) != 2 * entries)
        return false;
    VhlElementTable table;
    for (unsigned k = 0; k < entries && bytes[2 * k] != elements::End; ++k)
        table.push_back({bytes[2 * k], static_cast<std::int8_t>(bytes[2 * k + 1])});
    table.push_back({});
    if (!elementTableValid(table)) {
        g_log.error(false, L"History file '%ls' describes its records with an element table that cannot be read.",
                    m_fullPath.c_str());
        return false;
    }
    m_elements = std::move(table);
    return true;
}

bool VhlFile::readAtCurrentFilePosition(unsigned index, VhlData& data) const
{
    unsigned char bytes[elements::kMaxRecordSize];
    const auto offset = static_cast<long long>(m_dataOffset) + static_cast<long long>(index) * m_recordSize;
    if (offset > 2147483647 || m_pFile->seek(static_cast<int>(offset), filedriver::fsBegin) < 0 ||
        m_pFile->read(bytes, m_recordSize) != m_recordSize)
        return false;
    data = decodeRecord(m_elements.data(), bytes);
    return true;
}

bool VhlFile::recordAt(unsigned index, VhlData& data) const
{
    if (m_fullPath == m_vhlDataBufferFile && index < m_vhlDataBufferUsed) {
        data = m_pVhlDataBuffer[index];
        return true;
    }
    return readAtCurrentFilePosition(index, data);
}

bool VhlFile::vhlDataAtPosition(unsigned index, VhlData& data) const
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    if (!m_pFile || index >= m_count)
        return false;
    return recordAt(index, data);
}

bool VhlFile::vhlDataFirst(VhlData& data, bool validOnly) const { return findFromEnd(data, validOnly, false); }

bool VhlFile::vhlDataLast(VhlData& data, bool validOnly) const { return findFromEnd(data, validOnly, true); }

bool VhlFile::findFromEnd(VhlData& data, bool validOnly, bool last) const
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    if (!m_pFile)
        return false;
    VhlData record;
    for (unsigned step = 0; step < m_count; ++step) {
        const unsigned index = last ? m_count - 1 - step : step;
        if (recordAt(index, record) && (!validOnly || record.statusField(VhlData::StatusValidity) == VhlData::StatusOn)) {
            data = record;
            return true;
        }
    }
    return false;
}

bool VhlFile::vhlDataAtTime(const velm::Time& time, VhlData& data, unsigned& index)
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    if (!bufferFileVhlData(false) || m_vhlDataBufferUsed == 0)
        return false;
    const std::uint32_t wanted = time.value();
    const VhlData* records = m_pVhlDataBuffer;
    unsigned low = 0;
    unsigned high = m_vhlDataBufferUsed - 1;
    while (low + 1 < high) {
        const unsigned middle = low + (high - low) / 2;
        const std::uint32_t probed = records[middle].time().value();
        if (probed == wanted) {
            data = records[middle];
            index = middle;
            return true;
        }
        (probed < wanted ? low : high) = middle;
    }
    for (const unsigned candidate : {low, high}) {
        if (records[candidate].time().value() == wanted) {
            data = records[candidate];
            index = candidate;
            return true;
        }
    }
    return false;
}

bool VhlFile::bufferFileVhlData(bool force)
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    if (!force && !m_fullPath.empty() && m_fullPath == m_vhlDataBufferFile)
        return true;
    return loadBuffer();
}

bool VhlFile::vhlDataBuffered() const
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    return !m_fullPath.empty() && m_fullPath == m_vhlDataBufferFile;
}

bool VhlFile::loadBuffer()
{
    std::vector<VhlData>& records = bufferRecords();
    const auto publish = [&records] {
        m_pVhlDataBuffer = records.data();
        m_vhlDataBufferSize = static_cast<unsigned>(records.capacity());
        m_vhlDataBufferUsed = static_cast<unsigned>(records.size());
    };
    if (!m_pFile)
        return false;
    try {
        records.clear();
        if (records.capacity() < m_count)
            records.reserve(m_count);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(kRecordsPerChunk) * m_recordSize);
        m_pFile->seek(static_cast<int>(m_dataOffset), filedriver::fsBegin);
        for (;;) {
            const unsigned read = m_pFile->read(bytes.data(), static_cast<unsigned>(bytes.size()));
            const unsigned whole = read / m_recordSize;
            if (records.size() + whole > records.capacity())
                records.reserve(records.size() + std::max(whole, kBufferStep));
            for (unsigned k = 0; k < whole; ++k)
                records.push_back(decodeRecord(m_elements.data(), bytes.data() + static_cast<std::size_t>(k) * m_recordSize));
            if (read < bytes.size())
                break;
        }
        publish();
        m_vhlDataBufferFile = m_fullPath;
        return true;
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    publish();
    m_vhlDataBufferFile.clear();
    return false;
}

bool VhlFile::merge(const VhlData* records, unsigned count)
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    if (!bufferFileVhlData(false))
        return false;
    FileOp::createDirectoryStructure(m_folder);
    std::vector<VhlData>& day = bufferRecords();
    const auto acceptable = [](const VhlData& record) {
        return record.dateValid() && record.timeValid() && record.coordinateValid();
    };
    const auto added = static_cast<std::size_t>(std::count_if(records, records + count, acceptable));
    if (day.capacity() < day.size() + added)
        day.reserve(day.size() + added);
    std::copy_if(records, records + count, std::back_inserter(day), acceptable);
    // Stable, so of two records of one time the one already in the day stays.
    std::stable_sort(day.begin(), day.end(), [](const VhlData& a, const VhlData& b) { return timeKey(a) < timeKey(b); });
    day.erase(std::unique(day.begin(), day.end(),
                          [](const VhlData& a, const VhlData& b) { return a.time().value() == b.time().value(); }),
              day.end());
    m_pVhlDataBuffer = day.data();
    m_vhlDataBufferSize = static_cast<unsigned>(day.capacity());
    m_vhlDataBufferUsed = static_cast<unsigned>(day.size());
    return flushVhlBuffer();
}

bool VhlFile::deleteVhlData(const std::vector<unsigned>& indexes)
{
    MutexLocker bufferLocker(m_bufferMutex);
    MutexLocker locker(m_mutex);
    if (!bufferFileVhlData(false))
        return false;
    std::vector<VhlData>& day = bufferRecords();
    for (const unsigned index : indexes) {
        if (index < day.size())
            day.erase(day.begin() + index);
    }
    m_vhlDataBufferUsed = static_cast<unsigned>(day.size());
    return flushVhlBuffer();
}

bool VhlFile::flushVhlBuffer()
{
    const std::wstring folder = m_folder;
    const velm::Date day = m_date;
    close();
    try {
        filedriver::AtomicFile file(m_vhlDataBufferFile);
        headerWrite(file.file());
        std::vector<unsigned char> bytes(static_cast<std::size_t>(kRecordsPerChunk) * elements::kSystemRecordSize);
        for (unsigned first = 0; first < m_vhlDataBufferUsed; first += kRecordsPerChunk) {
            const unsigned chunk = std::min(kRecordsPerChunk, m_vhlDataBufferUsed - first);
            for (unsigned k = 0; k < chunk; ++k)
                encodeRecord(m_pVhlDataBuffer[first + k], bytes.data() + static_cast<std::size_t>(k) * elements::kSystemRecordSize);
            const unsigned size = chunk * elements::kSystemRecordSize;
            if (file.file().write(bytes.data(), size) != size)
                VELM_THROW(velm::exception("Failed to write VHL data"));
        }
        if (!file.commit())
            VELM_THROW(velm::exception("Failed to write VHL data"));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
    return openFile(folder, day, false, false);
}

const VhlData* const* VhlFile::vhlDataBufferGetAccess()
{
    m_bufferMutex.lock();
    return &m_pVhlDataBuffer;
}

void VhlFile::vhlDataBufferReleaseAccess() { m_bufferMutex.unlock(); }

unsigned VhlFile::vhlDataBufferUsed()
{
    MutexLocker bufferLocker(m_bufferMutex);
    return m_vhlDataBufferUsed;
}

void VhlFile::vhlDataBufferFree()
{
    MutexLocker bufferLocker(m_bufferMutex);
    std::vector<VhlData>().swap(bufferRecords());
    m_pVhlDataBuffer = nullptr;
    m_vhlDataBufferSize = 0;
    m_vhlDataBufferUsed = 0;
    m_vhlDataBufferFile.clear();
}

} // namespace vhl
