/*
 * Replays fixed-size records by stepping backwards through a file on the thread's own loop,
 * emitting each one and then sleeping for a time derived from the gap to the next. Two locks
 * divide the shared state: one guards the pace, which may change during a replay, the other the
 * stop flag that ends a sleep early. A read failure ends the loop like the start of the file does.
 */
#include "plugins/tracker/vhl_data_replay_thread.h"

#include "plugins/tracker/tracker_circuit.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace tracker {

VhlDataReplayThread::VhlDataReplayThread(bss::AnApplication* application, filedriver::FileDriver* file,
                                         double acceleration, int skipLagSeconds)
    : m_pFile(file), m_acceleration(acceleration), m_skipLagSeconds(skipLagSeconds)
{
    setObjectName(QStringLiteral("VhlDataReplayThread"));
    // Qt needs both types registered to carry them as arguments of a queued signal between
    // threads.
    qRegisterMetaType<vhl::VhlData>("vhl::VhlData");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    if (application)
        registerInTrackerCircuit(*application, QStringLiteral("TRACKERSYS-VHLDATAREPLAYTHREAD"), this);
}

VhlDataReplayThread::~VhlDataReplayThread() = default;

void VhlDataReplayThread::appendRecord(const filedriver::FileDriver& file, QTreeWidgetItem* row,
                                       const vhl::VhlData& record)
{
    unsigned char bytes[kRecordSize];
    const auto pointer = static_cast<std::uint64_t>(reinterpret_cast<quintptr>(row));
    // Lowest byte first, the order in which readRecord puts the pointer together again.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(pointer >> (8 * i));
    record.toImage(bytes + 8);
    // A short write must not pass unnoticed: the reader finds records by counting whole record
    // sizes back from the end.
    if (file.write(bytes, kRecordSize) != kRecordSize)
        VELM_THROW(velm::exception("the replay file cannot be written"));
}

void VhlDataReplayThread::setParameters(double acceleration, int skipLagSeconds)
{
    QMutexLocker locker(&m_parameterMutex);
    m_acceleration = acceleration;
    m_skipLagSeconds = skipLagSeconds;
}

void VhlDataReplayThread::die()
{
    qex::AThread::die();
    std::lock_guard<std::mutex> locker(m_wakeMutex);
    m_stop = true;
    m_wakeUp.notify_all();
}

bool VhlDataReplayThread::stopped()
{
    std::lock_guard<std::mutex> locker(m_wakeMutex);
    return m_stop || shouldDie();
}

// A gap of 60 s at acceleration 10 gives 6000 ms; a skipped lag of 5 s turns that into 0, one of 6
// s still waits, and a lag of 0 turns skipping off. The negated comparison also catches a NaN
// acceleration.
unsigned VhlDataReplayThread::pauseMilliseconds(std::int64_t gapSeconds, double acceleration, int skipLagSeconds)
{
    if (gapSeconds <= 0 || !(acceleration > 0))
        return 0;
    const double delay = static_cast<double>(gapSeconds) * 1000.0 / acceleration;
    if (skipLagSeconds != 0 && static_cast<double>(skipLagSeconds) * 1000.0 < delay)
        return 0;
    // The longest wait the clock can express; a replay at such a pace never ends on its own anyway.
    constexpr double kLongest = std::numeric_limits<unsigned>::max() - 1.0;
    // Limited before the cast, since converting a double beyond the range of unsigned is
    // undefined.
    return static_cast<unsigned>(std::min(std::floor(delay), kLongest));
}

bool VhlDataReplayThread::pause(unsigned milliseconds)
{
    std::unique_lock<std::mutex> locker(m_wakeMutex);
    m_wakeUp.wait_for(locker, std::chrono::milliseconds(milliseconds), [this] { return m_stop; });
    return !m_stop;
}

bool VhlDataReplayThread::readRecord(QTreeWidgetItem*& row, vhl::VhlData& record) const
{
    try {
        unsigned char bytes[kRecordSize];
        if (m_pFile->read(bytes, kRecordSize) != kRecordSize)
            return false;
        std::uint64_t pointer = 0;
        for (int i = 0; i < 8; ++i)
            pointer |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        row = reinterpret_cast<QTreeWidgetItem*>(static_cast<quintptr>(pointer));
        record = vhl::VhlData::fromImage(bytes + 8);
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

void VhlDataReplayThread::threadExecution()
{
    // Signed, because negating the unsigned record size would wrap around.
    const int size = static_cast<int>(kRecordSize);
    QTreeWidgetItem* row = nullptr;
    vhl::VhlData current;
    bool more = m_pFile && m_pFile->seek(-size, filedriver::fsEnd) >= 0 && readRecord(row, current);
    for (uint index = 0; more && !stopped(); ++index) {
        emit replayPosition(current, index, row);
        QTreeWidgetItem* nextRow = nullptr;
        vhl::VhlData next;
        // Reading moved the position past the current record, so two sizes back is the start of
        // the one before it in the file. With three records (120 bytes) the reads start at 80, 40
        // and 0; the next seek would land at -40 and ends the replay.
        if (m_pFile->seek(-2 * size, filedriver::fsCurrent) < 0 || !readRecord(nextRow, next))
            break;
        unsigned delay;
        {
            // Held only for the calculation, so setParameters never waits out a pause.
            QMutexLocker locker(&m_parameterMutex);
            const velm::DateTime from(current.date(), current.time());
            const velm::DateTime to(next.date(), next.time());
            delay = pauseMilliseconds(to - from, m_acceleration, m_skipLagSeconds);
        }
        current = next;
        row = nextRow;
        more = pause(delay);
    }
    emit replayFinished();
}

} // namespace tracker
