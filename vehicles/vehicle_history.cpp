// The history of a vehicle: the downloads file of positions not yet merged, merging them into
// the day files, the day list and read access to one day at a time.

#include "vehicles/vehicle.h"

#include "vehicles/day_records.h"

#include "common/exception.h"
#include "common/filedriver/atomic_file.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/platform/file.h"
#include "vhl/vhl_file.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <new>

namespace vehicles {

using filedriver::FileDriver;
using filedriver::FileOp;
using synchronisation::MutexLocker;
using vhl::VhlData;
using vhl::VhlFile;

// The file lies in the same folder as the day files; its extension keeps it out of the "*.vhl"
// search in createVhlFilesList.
const wchar_t* const Vehicle::kDownloadsFileName = L"downloads.vhd";

namespace {

using SharedBufferGuard = DayRecords;

// The date is one of the calendar (month 1-12, a day the month has).
bool calendarDate(const velm::Date& date)
{
    // The round trip through the serial day finds days a month lacks: no serial day turns back
    // into 30 February, so the comparison fails. The month is checked first, so serialDay is not
    // asked about month 0 or 13.
    return date.month() >= 1 && date.month() <= 12 && date.day() >= 1 &&
           velm::Date::fromSerialDay(date.serialDay()) == date;
}

// The day is held below 32 whatever the month, so 31 April passes here. calendarDate makes the
// stricter test, both in plausible and before a merge.
bool acceptable(const VhlData& record)
{
    if (!record.date().valid(false) || !record.time().valid() || !record.coordinateValid())
        return false;
    const velm::Time& time = record.time();
    const velm::Date& date = record.date();
    return time.hour() < 24 && time.minute() < 60 && time.second() < 60 && date.year() > 0 && date.month() < 13 &&
           date.day() > 0 && date.day() < 32;
}

// Satellite time, and with it every unit's clock, starts in 1980.
constexpr unsigned kFirstPlausibleYear = 1980;

// A record of the downloads file whose time a unit can have sent: damage and random bytes give
// times centuries away, each of which would make a day file.
bool plausible(const VhlData& record, unsigned lastYear)
{
    const unsigned year = record.date().year();
    return acceptable(record) && calendarDate(record.date()) && year >= kFirstPlausibleYear && year <= lastYear;
}

// Tells a real record from the placeholder made by noRecord.
bool known(const VhlData& record)
{
    return record.dateValid() && record.timeValid();
}

// Strictly later: of two records with equal times neither is later, so the one already chosen
// stays.
bool later(const VhlData& a, const VhlData& b)
{
    return velm::DateTime(a.date(), a.time()) > velm::DateTime(b.date(), b.time());
}

// The record takes the place of the newest so far (of the valid ones only, when asked).
bool newer(const VhlData& record, const VhlData& best, bool onlyValid)
{
    // A best that is not known loses to whatever record passes the validity filter, which is how a
    // search begins from noRecord.
    return (!onlyValid || record.statusField(VhlData::StatusValidity) == VhlData::StatusOn) &&
           (!known(best) || (known(record) && later(record, best)));
}

VhlData noRecord()
{
    VhlData record;
    record.invalidate();
    record.setStatus(VhlData::kNoStatus);
    return record;
}

// The images lie end to end, record k starting at k * kImageSize, which is the layout
// readDownloads steps through. A count of 0 gives an empty vector.
std::vector<unsigned char> images(const VhlData* records, std::size_t count)
{
    std::vector<unsigned char> bytes(count * VhlData::kImageSize);
    for (std::size_t k = 0; k < count; ++k)
        records[k].toImage(bytes.data() + k * VhlData::kImageSize);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The downloads file

std::wstring Vehicle::downloadsFilePath() const
{
    return vhlFilesPath() + kDownloadsFileName;
}

// Opens the file on first use and then returns the same driver until closeDownloadsFile. The
// caller holds m_newVhlDataMutex for as long as it uses the reference, since closing destroys the
// driver.
FileDriver& Vehicle::downloadsFile()
{
    if (m_pNewVhlDataFile)
        return *m_pNewVhlDataFile;
    const std::wstring path = downloadsFilePath();
    FileOp::createDirectoryStructure(vhlFilesPath());
    if (FileOp::isAccessAllowed(path, false)) {
        // A write cut short left part of a record: later records must still start on a record.
        if (FileOp::fileSize(path) % VhlData::kImageSize != 0)
            rewriteDownloads(readDownloads(true));
        // Opened after the realignment, because rewriteDownloads closes and resets the driver. The
        // seek to the end makes the next write an append.
        m_pNewVhlDataFile = std::make_unique<FileDriver>(path, filedriver::fmReadWrite);
        m_pNewVhlDataFile->seek(0, filedriver::fsEnd);
    } else {
        m_pNewVhlDataFile = std::make_unique<FileDriver>(path, filedriver::fmReadWriteCreate);
    }
    // Set once the file is open; if opening throws, the flag keeps its former value.
    m_downloadsExist = true;
    return *m_pNewVhlDataFile;
}

// Creates the folder ahead of the first record but not the file, so m_downloadsExist is left as it
// is.
void Vehicle::prepareDownloads()
{
    MutexLocker locker(m_newVhlDataMutex);
    if (m_useTempFile && !m_pNewVhlDataFile)
        FileOp::createDirectoryStructure(vhlFilesPath());
}

void Vehicle::closeDownloadsFile()
{
    // Callers such as newVhlData and mergeNewVhlData already hold this mutex, so it has to be one
    // the same thread can take again.
    MutexLocker locker(m_newVhlDataMutex);
    if (m_pNewVhlDataFile)
        m_pNewVhlDataFile->close();
    m_pNewVhlDataFile.reset();
}

// A missing file gives an empty list, but one that can't be read in full throws. The difference
// matters to mergeNewVhlData, which deletes the file once the returned records are stored.
std::vector<VhlData> Vehicle::readDownloads(bool reportSkipped)
{
    std::vector<VhlData> records;
    const std::wstring path = downloadsFilePath();
    if (!FileOp::isAccessAllowed(path, false))
        return records;
    velm::platform::File file;
    // Sizes are 64-bit: a file beyond 2 GiB is read whole like any other, a batch at a time.
    const std::int64_t size = file.open(path, velm::platform::FileAccess::Read) ? file.size() : -1;
    if (size < 0)
        VELM_THROW(velm::exception("can't read the downloads file '%ls'", path.c_str()));
    // Integer division leaves out an unfinished record at the end: if an image took 32 bytes, a
    // file of 100 bytes would hold 3 records and the last 4 bytes would be ignored.
    const auto whole = static_cast<std::uint64_t>(size) / VhlData::kImageSize;
    // A clock a year fast still counts; what lies beyond is no unit's.
    const unsigned lastYear = velm::DateTime::currentUtcDateTime().date().year() + 1;
    constexpr std::size_t kBatch = 4096;
    std::uint64_t skipped = 0;
    try {
        std::vector<unsigned char> bytes(kBatch * VhlData::kImageSize);
        for (std::uint64_t done = 0; done < whole;) {
            // The last batch is cut to what remains: 10000 records are read as 4096, 4096 and
            // 1808.
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(whole - done, kBatch));
            // A short read throws instead of returning the records so far, since a merge would
            // take the partial list for the whole file and then remove it.
            if (file.read(bytes.data(), count * VhlData::kImageSize) != count * VhlData::kImageSize)
                VELM_THROW(velm::exception("can't read the downloads file '%ls': %llu of its %llu records read",
                                           path.c_str(), static_cast<unsigned long long>(done),
                                           static_cast<unsigned long long>(whole)));
            for (std::size_t k = 0; k < count; ++k) {
                const VhlData record = VhlData::fromImage(bytes.data() + k * VhlData::kImageSize);
                if (plausible(record, lastYear))
                    records.push_back(record);
                else
                    ++skipped;
            }
            done += count;
        }
    } catch (const std::bad_alloc&) {
        // Turned into a velm::exception because that is the type the callers catch. The try covers
        // the growth of records as well as the batch buffer.
        VELM_THROW(velm::exception("the downloads file '%ls' is too large to read", path.c_str()));
    }
    if (skipped > 0 && reportSkipped)
        g_log.warning(false, L"%llu records of the downloads file '%ls' skipped: their time is not between %u and %u.",
                      static_cast<unsigned long long>(skipped), path.c_str(), kFirstPlausibleYear, lastYear);
    return records;
}

void Vehicle::rewriteDownloads(const std::vector<VhlData>& records)
{
    // The driver has to let go of the file before it is replaced; the next append opens the new
    // one through downloadsFile.
    closeDownloadsFile();
    filedriver::AtomicFile file(downloadsFilePath());
    const std::vector<unsigned char> bytes = images(records.data(), records.size());
    // The order of the tests matters: commit is reached only after every byte was written. An
    // empty list skips the write and commits an empty file.
    if ((!bytes.empty() && file.file().write(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) ||
        !file.commit())
        VELM_THROW(velm::exception("can't write the downloads file '%ls'", downloadsFilePath().c_str()));
}

void Vehicle::removeDownloads()
{
    // A file that is already gone counts as removed. If removal fails, the exception leaves
    // m_downloadsExist set, so a later merge tries again. Callers close the driver first.
    const std::wstring path = downloadsFilePath();
    if (FileOp::isAccessAllowed(path, false) && !FileOp::fileRemove(path))
        VELM_THROW(velm::exception("can't remove the downloads file '%ls'", path.c_str()));
    m_downloadsExist = false;
}

// ---------------------------------------------------------------------------------------------
// New data

bool Vehicle::newVhlData(const VhlData& record)
{
    // Checked before the list version is called, so an invalid record gives false even while the
    // downloads file is switched off.
    if (!record.date().valid(false) || !record.time().valid() || !record.coordinateValid())
        return false;
    return newVhlData(std::vector<VhlData>{record});
}

// True means that at least one record was stored, or that the downloads file is switched off and
// nothing was to be stored. Records that are not acceptable are dropped without failing the
// others. Lock order here is the downloads mutex, then the newest mutex.
bool Vehicle::newVhlData(const std::vector<VhlData>& records)
{
    MutexLocker locker(m_newVhlDataMutex);
    if (!m_useTempFile)
        return true;
    try {
        std::vector<VhlData> accepted;
        accepted.reserve(records.size());
        std::copy_if(records.begin(), records.end(), std::back_inserter(accepted), acceptable);
        if (accepted.empty())
            return false;
        const std::vector<unsigned char> bytes = images(accepted.data(), accepted.size());
        const unsigned written = downloadsFile().write(bytes.data(), static_cast<unsigned>(bytes.size()));
        if (written == bytes.size()) {
            MutexLocker newestLocker(m_newestMutex);
            // The flag doubles as the index: slot 0 holds the newest of all records, slot 1 the
            // newest of the valid ones. A slot not yet known is left alone, because an older file
            // may hold something later than these records.
            for (const bool onlyValid : {false, true})
                if (m_newestKnown[onlyValid])
                    for (const VhlData& record : accepted)
                        if (newer(record, m_newest[onlyValid], onlyValid))
                            m_newest[onlyValid] = record;
            // A search running in vhlDataLast may have read the file before this append; the new
            // number keeps its result from being remembered.
            ++m_newestGeneration;
            return true;
        }
        // Reopened (and realigned on a record) before the next append.
        forgetNewest();
        closeDownloadsFile();
        g_log.error(false, L"Only %u of %u bytes of new positions written to '%ls'.", written,
                    static_cast<unsigned>(bytes.size()), downloadsFilePath().c_str());
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return false;
}

// Tells whether the file exists, not whether it holds records: opening it for the first append is
// enough to make this true.
bool Vehicle::hasUnmergedVhlData() const
{
    return m_downloadsExist;
}

void Vehicle::discardNewVhlData()
{
    MutexLocker locker(m_newVhlDataMutex);
    // Done under the downloads lock. A search that read the file earlier started with an older
    // generation, so its result is not kept; one that starts now waits for the lock and finds the
    // file gone.
    forgetNewest();
    try {
        closeDownloadsFile();
        removeDownloads();
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
}

void Vehicle::setUseTempFile(bool use)
{
    // Waits for an append or a merge in progress. Switching off stops later appends but neither
    // closes nor removes the present file, which can still be merged.
    MutexLocker locker(m_newVhlDataMutex);
    m_useTempFile = use;
}

// Splits the downloads into runs of one date and merges each into its day file. Only runs that
// fail go back into the downloads file, and the result is then false; with no downloads file there
// is nothing to do and the result is true.
bool Vehicle::mergeNewVhlData()
{
    MutexLocker locker(m_newVhlDataMutex);
    if (!m_downloadsExist)
        return true;
    bool merged = true;
    try {
        closeDownloadsFile();
        const std::vector<VhlData> records = readDownloads(true);
        // Runs whose day could not be written: they stay in the downloads file.
        std::vector<VhlData> kept;
        {
            // Locks are taken in the order downloads, shared buffer, day file. Code that holds the
            // shared buffer must not ask for the downloads lock, or two threads could wait for
            // each other.
            SharedBufferGuard buffer;
            MutexLocker fileLocker(m_vhlFileMutex);
            std::size_t start = 0;
            while (start < records.size()) {
                // A run: consecutive records of one date (records without a date join the run).
                const auto dated = std::find_if(records.begin() + static_cast<std::ptrdiff_t>(start), records.end(),
                                                [](const VhlData& r) { return r.dateValid(); });
                const velm::Date date = dated != records.end() ? dated->date() : velm::Date();
                // A run has at least one record, so start moves on in every pass. Dates A, none,
                // A, B give the runs 0-2 and 3; a leading record without a date joins the first
                // dated one after it.
                std::size_t end = start + 1;
                while (end < records.size() && (!records[end].dateValid() || records[end].date() == date))
                    ++end;
                const VhlData* run = records.data() + start;
                const auto length = static_cast<unsigned>(end - start);
                // Such a run is dropped and not kept: it would fail in the same way at each later
                // merge and the downloads file would never empty.
                if (!date.valid(false) || !date.valid(true) || !calendarDate(date)) {
                    g_log.warning(false, L"%u new positions of vehicle %u dropped: their date cannot be stored.",
                                  length, id());
                } else if (!openVhlFile(date, true, true) || !m_pVhlFile->merge(run, length)) {
                    // Reached when the day can't be opened or its merge fails; the remaining runs
                    // are still tried.
                    kept.insert(kept.end(), run, run + length);
                }
                start = end;
            }
        }
        // The file is removed after the days are written, so a stop before this point leaves the
        // positions in the downloads file.
        if (kept.empty()) {
            removeDownloads();
        } else {
            g_log.error(false, L"%u new positions of vehicle %u could not be merged; they wait for the next merge.",
                        static_cast<unsigned>(kept.size()), id());
            // Writes back the failed runs alone; with the whole list, days already stored would be
            // merged a second time.
            rewriteDownloads(kept);
            merged = false;
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        merged = false;
    }
    // Also needed after a failure, since some days may have been written before it.
    createVhlFilesList();
    return merged;
}

// ---------------------------------------------------------------------------------------------
// Day files

void Vehicle::forgetNewest()
{
    MutexLocker locker(m_newestMutex);
    m_newestKnown[0] = m_newestKnown[1] = false;
    ++m_newestGeneration;
}

void Vehicle::createVhlFilesList()
{
    // Called whenever the day files change.
    forgetNewest();
    MutexLocker locker(m_vhlFilesListMutex);
    m_vhlFilesList.clear();
    try {
        for (const filedriver::FilePath& found : FileOp::findFile(vhlFilesPath(), L"*.vhl", false)) {
            const std::wstring stem = found.extractFileName(true);
            // A day file is named by year, month and day: "20240229" gives 2024, 2 and 29.
            // "20230229" passes this test and is turned away by calendarDate. The digit check also
            // keeps std::stoul from throwing a standard exception, which the catch below is not
            // written for.
            if (stem.size() != 8 ||
                !std::all_of(stem.begin(), stem.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
                continue;
            const velm::Date date(std::stoul(stem.substr(0, 4)), std::stoul(stem.substr(4, 2)),
                                  std::stoul(stem.substr(6, 2)));
            if (date.valid(true) && calendarDate(date))
                m_vhlFilesList.push_back(date);
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    // prevVhlFile, nextVhlFile and findNewest all depend on the ascending order.
    std::sort(m_vhlFilesList.begin(), m_vhlFilesList.end());
}

void Vehicle::vhlFilesList(std::vector<velm::Date>& out) const
{
    MutexLocker locker(m_vhlFilesListMutex);
    // A copy, so the caller can walk the days without the lock while the list is rebuilt.
    out = m_vhlFilesList;
}

// Keeps one day file open at a time and reuses it while date and folder stay the same. Another
// date replaces m_pVhlFile, so a caller that goes on to use it must hold m_vhlFileMutex across
// both steps, as the methods below do; the mutex is therefore taken twice by one thread.
bool Vehicle::openVhlFile(const velm::Date& date, bool buffered, bool create)
{
    MutexLocker locker(m_vhlFileMutex);
    const std::wstring folder = vhlFilesPath();
    if (m_pVhlFile && m_pVhlFile->fileDate() == date && m_pVhlFile->filePath() == folder)
        return buffered ? m_pVhlFile->bufferFileVhlData(false) : true;
    m_pVhlFile = std::make_unique<VhlFile>();
    return m_pVhlFile->open(folder, date, buffered, create, false);
}

// An empty date means there is no earlier day: the date is the first, or is not in the list at
// all. With days 1, 2 and 4 May, the day before 4 May is 2 May, but 3 May gives an empty date.
velm::Date Vehicle::prevVhlFile(const velm::Date& date) const
{
    MutexLocker locker(m_vhlFilesListMutex);
    const auto found = std::find(m_vhlFilesList.begin(), m_vhlFilesList.end(), date);
    return found != m_vhlFilesList.end() && found != m_vhlFilesList.begin() ? *(found - 1) : velm::Date();
}

velm::Date Vehicle::nextVhlFile(const velm::Date& date) const
{
    MutexLocker locker(m_vhlFilesListMutex);
    const auto found = std::find(m_vhlFilesList.begin(), m_vhlFilesList.end(), date);
    return found != m_vhlFilesList.end() && found + 1 != m_vhlFilesList.end() ? *(found + 1) : velm::Date();
}

bool Vehicle::prevVhlFileOpen(velm::Date& date, bool buffered)
{
    const velm::Date previous = prevVhlFile(date);
    if (!previous.valid(false))
        return false;
    // The caller's date moves on before the file is opened, so it has changed even when opening
    // fails. It is left alone when there is no earlier day.
    date = previous;
    SharedBufferGuard buffer;
    return openVhlFile(date, buffered, false);
}

bool Vehicle::nextVhlFileOpen(velm::Date& date, bool buffered)
{
    const velm::Date next = nextVhlFile(date);
    if (!next.valid(false))
        return false;
    date = next;
    SharedBufferGuard buffer;
    return openVhlFile(date, buffered, false);
}

// Opened without creating, so asking about a day makes no file; a day that can't be opened counts
// as 0.
unsigned Vehicle::vhlDataCount(const velm::Date& date)
{
    SharedBufferGuard buffer;
    MutexLocker locker(m_vhlFileMutex);
    return openVhlFile(date, false, false) ? m_pVhlFile->vhlDataCount() : 0;
}

bool Vehicle::vhlDataAtPosition(const velm::Date& date, unsigned index, VhlData& record)
{
    SharedBufferGuard buffer;
    MutexLocker locker(m_vhlFileMutex);
    return openVhlFile(date, false, false) && m_pVhlFile->vhlDataAtPosition(index, record);
}

bool Vehicle::vhlDataAtTime(const velm::Date& date, const velm::Time& time, VhlData& record, unsigned& index)
{
    SharedBufferGuard buffer;
    MutexLocker locker(m_vhlFileMutex);
    return openVhlFile(date, false, false) && m_pVhlFile->vhlDataAtTime(time, record, index);
}

bool Vehicle::vhlDataFirst(const velm::Date& date, VhlData& record, bool onlyValid)
{
    SharedBufferGuard buffer;
    MutexLocker locker(m_vhlFileMutex);
    return openVhlFile(date, false, false) && m_pVhlFile->vhlDataFirst(record, onlyValid);
}

// findNewest calls this while it holds both the shared buffer and the file lock, so both must
// allow a second take by the same thread.
bool Vehicle::vhlDataLast(const velm::Date& date, VhlData& record, bool onlyValid)
{
    SharedBufferGuard buffer;
    MutexLocker locker(m_vhlFileMutex);
    return openVhlFile(date, false, false) && m_pVhlFile->vhlDataLast(record, onlyValid);
}

// On success *first points into the shared buffer, not at a copy, and may be used until the
// matching vhlDataRealeaseAccess. Both ends of the interval count. When the result is 0, *index is
// not written.
unsigned Vehicle::vhlDataGetAccess(const velm::Date& date, const VhlData** first, const velm::Time& from,
                                   const velm::Time& to, unsigned* index)
{
    // Stays taken until vhlDataRealeaseAccess, whatever the result.
    const VhlData* const* records = VhlFile::vhlDataBufferGetAccess();
    if (first)
        *first = nullptr;
    MutexLocker locker(m_vhlFileMutex);
    if (to < from || !openVhlFile(date, true, false))
        return 0;
    // The buffer pointer is followed after openVhlFile, which puts the day's records there;
    // followed earlier, it could show what the buffer held before.
    const VhlData* begin = *records;
    const VhlData* end = begin + VhlFile::vhlDataBufferUsed();
    const auto byTime = [](const VhlData& record, std::uint32_t time) { return record.time().value() < time; };
    // Both searches need the day sorted by time. With times 10, 20, 20, 30 and the interval 20 to
    // 20, low is at 1 and high at 3, so the count is 2 and the index 1.
    const VhlData* low = std::lower_bound(begin, end, from.value(), byTime);
    const VhlData* high = std::upper_bound(
        begin, end, to.value(), [](std::uint32_t time, const VhlData& record) { return time < record.time().value(); });
    if (high <= low)
        return 0;
    if (first)
        *first = low;
    if (index)
        *index = static_cast<unsigned>(low - begin);
    return static_cast<unsigned>(high - low);
}

void Vehicle::vhlDataRealeaseAccess()
{
    VhlFile::vhlDataBufferReleaseAccess();
}

// The access can be given back at once because a count and an index leave this method, but no
// pointer into the buffer.
unsigned Vehicle::vhlDataInfo(const velm::Date& date, const velm::Time& from, const velm::Time& to, unsigned* index)
{
    const unsigned count = vhlDataGetAccess(date, nullptr, from, to, index);
    vhlDataRealeaseAccess();
    return count;
}

VhlData Vehicle::vhlDataLast(bool onlyValid)
{
    std::uint64_t generation = 0;
    {
        MutexLocker locker(m_newestMutex);
        if (m_newestKnown[onlyValid])
            return m_newest[onlyValid];
        generation = m_newestGeneration;
    }
    // Searched without m_newestMutex: findNewest takes the downloads lock, while newVhlData takes
    // m_newestMutex when it already holds that lock, so keeping it here could block both threads.
    const VhlData found = findNewest(onlyValid);
    // Kept only when nothing changed while it was looked for.
    MutexLocker locker(m_newestMutex);
    // If the search began at generation 5 and an append made it 6, the record is returned but not
    // remembered, and the next call searches again. A search that finds nothing is remembered too;
    // newer lets the next suitable record replace it.
    if (generation == m_newestGeneration) {
        m_newest[onlyValid] = found;
        m_newestKnown[onlyValid] = true;
    }
    return found;
}

VhlData Vehicle::findNewest(bool onlyValid)
{
    VhlData best = noRecord();
    {
        // Released before the days are read, so this walk never holds the downloads lock while
        // it waits for the shared buffer. A merge in between only moves records into the days.
        MutexLocker downloadsLocker(m_newVhlDataMutex);
        try {
            // If the file can't be read, best is still noRecord and the day files alone decide.
            for (const VhlData& record : m_downloadsExist ? readDownloads() : std::vector<VhlData>()) {
                if (newer(record, best, onlyValid))
                    best = record;
            }
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
    }
    SharedBufferGuard buffer;
    MutexLocker fileLocker(m_vhlFileMutex);
    std::vector<velm::Date> days;
    vhlFilesList(days);
    VhlData stored;
    bool found = false;
    // Goes from the latest day back and stops at the first that has a suitable record, so older
    // days are not opened. This relies on the ascending day list.
    for (auto day = days.rbegin(); day != days.rend() && !found; ++day)
        found = vhlDataLast(*day, stored, onlyValid);
    // A downloaded record wins only when strictly later: 10:00 beats a stored 09:00 of the same
    // day, while equal times give the stored one.
    if (found)
        return known(best) && later(best, stored) ? best : stored;
    return known(best) ? best : noRecord();
}

bool Vehicle::deleteVhlData(const velm::Date& date, const std::vector<unsigned>& indexes)
{
    if (indexes.empty())
        return true;
    {
        SharedBufferGuard buffer;
        MutexLocker locker(m_vhlFileMutex);
        try {
            if (openVhlFile(date, true, false))
                m_pVhlFile->deleteVhlData(indexes);
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
        // Rebuilding the list also forgets the newest position, which may have been among the
        // deleted records.
        createVhlFilesList();
    }
    return true;
}

} // namespace vehicles
