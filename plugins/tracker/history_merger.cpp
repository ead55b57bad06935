/*
 * Merges new vehicle data in one worker thread and runs the callers' continuations in the thread
 * of this object. merge() queues a job, run() works on it without holding the lock, and deliver()
 * is then called through the Qt event loop. One mutex guards the queues and flags that the two
 * threads share.
 */
#include "plugins/tracker/history_merger.h"

#include "common/exception.h"
#include "vehicles/vehicle.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tracker {

HistoryMerger::HistoryMerger(QObject* parent) : QObject(parent) {}

// The thread must be joined before the members it uses are destroyed.
HistoryMerger::~HistoryMerger() { stop(); }

void HistoryMerger::merge(vehicles::Vehicle& vehicle, std::function<void()> then)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A vehicle still waiting gets another continuation, not a second job. Once run() has taken
    // the job, a new request queues a new one.
    if (const auto waiting = m_waitingJobs.find(&vehicle); waiting != m_waitingJobs.end()) {
        waiting->second->then.push_back(std::move(then));
        return;
    }
    m_waiting.push_back(Job{&vehicle, {}});
    m_waiting.back().then.push_back(std::move(then));
    // The pointer stays valid because a deque does not move its elements when others are added or
    // removed at the ends.
    m_waitingJobs.emplace(&vehicle, &m_waiting.back());
    // Starts the thread on first use, and again after stop().
    if (!m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread(&HistoryMerger::run, this);
    }
    m_wake.notify_one();
}

void HistoryMerger::stop()
{
    std::deque<Job> dropped;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_waiting);
        m_waitingJobs.clear();
        m_wake.notify_one();
    }
    // Joined without the lock, which run() needs in order to finish.
    if (m_thread.joinable())
        m_thread.join();
    // Continuations hold what keeps their vehicles: they go in this thread, not run.
    std::deque<Job> done;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        done.swap(m_done);
    }
}

std::size_t HistoryMerger::pending() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_waiting.size() + m_done.size() + (m_merging ? 1 : 0);
}

void HistoryMerger::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_waiting.front());
        m_waitingJobs.erase(job.vehicle);
        m_waiting.pop_front();
        m_merging = true;
        lock.unlock();
        try {
            // A failed merge is reported, and its continuations still run.
            job.vehicle->mergeNewVhlData();
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
        lock.lock();
        m_merging = false;
        m_done.push_back(std::move(job));
        // At most one delivery is posted at a time.
        if (!std::exchange(m_deliveryPosted, true))
            QMetaObject::invokeMethod(this, &HistoryMerger::deliver, Qt::QueuedConnection);
    }
}

void HistoryMerger::deliver()
{
    std::vector<Job> done;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::size_t count = std::min(m_done.size(), kDeliveredPerTurn);
        std::move(m_done.begin(), m_done.begin() + static_cast<std::ptrdiff_t>(count), std::back_inserter(done));
        m_done.erase(m_done.begin(), m_done.begin() + static_cast<std::ptrdiff_t>(count));
        // The rest in a later turn, after the events that came meanwhile (a repaint among them).
        m_deliveryPosted = !m_done.empty();
        if (m_deliveryPosted)
            QMetaObject::invokeMethod(this, &HistoryMerger::deliver, Qt::QueuedConnection);
    }
    // Runs without the lock, so a continuation may call merge() again.
    for (Job& job : done)
        for (std::function<void()>& then : job.then)
            then();
}

} // namespace tracker
