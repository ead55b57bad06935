#pragma once

// Plays a stretch of a vehicle's history back at a chosen speed. The history dock writes the
// stretch into a replay file, newest position first; the thread reads it from its end, emits one
// replayPosition per record (oldest first, with indices 0, 1, 2, ...) and waits between records as
// long as they lie apart in time divided by the acceleration. A pause longer than the skipped lag
// (after acceleration) is not waited for. replayFinished ends every replay, a stopped one too.
//
// Replay file records are 40 bytes: the history row of the record as a pointer-sized value in
// 8 bytes, then the record's 32-byte image. The rows are passed back unchanged; the thread never
// touches them.
//
// Stopping: die() raises the stop flag under the same lock the thread waits with, so a stop that
// comes between the check and the wait still ends the wait at once.

#include "app/a_thread.h"
#include "vhl/vhl_data.h"

#include <QTreeWidgetItem>

#include <QMutex>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace bss {
class AnApplication;
}
namespace filedriver {
class FileDriver;
}

namespace tracker {

class VhlDataReplayThread : public qex::AThread {
    Q_OBJECT

public:
    static constexpr unsigned kRecordSize = 8 + vhl::VhlData::kImageSize;

    // The file stays the caller's; it is read from its end on.
    VhlDataReplayThread(bss::AnApplication* application, filedriver::FileDriver* file, double acceleration,
                        int skipLagSeconds);
    ~VhlDataReplayThread() override;

    // A record of the replay file.
    static void appendRecord(const filedriver::FileDriver& file, QTreeWidgetItem* row, const vhl::VhlData& record);

    // Takes effect from the next pause on.
    void setParameters(double acceleration, int skipLagSeconds);
    void die() override;
    // The milliseconds to wait between two records gap seconds apart (no wait for a negative gap
    // or one longer than the skipped lag after acceleration).
    static unsigned pauseMilliseconds(std::int64_t gapSeconds, double acceleration, int skipLagSeconds);

signals:
    void replayPosition(vhl::VhlData vhlData, uint iVhlData, QTreeWidgetItem* pItem);
    void replayFinished();

protected:
    void threadExecution() override;

private:
    bool readRecord(QTreeWidgetItem*& row, vhl::VhlData& record) const;
    // Waits the pause unless a stop comes first; false when stopped.
    bool pause(unsigned milliseconds);
    bool stopped();

    QMutex m_parameterMutex;
    filedriver::FileDriver* m_pFile;
    double m_acceleration;
    int m_skipLagSeconds;
    // The standard primitives, whose waits race checkers see through.
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;
    bool m_stop = false;
};

} // namespace tracker
