#include "plugins/tracker/history_merger.h"

#include "common/exception.h"
#include "vehicles/vehicle.h"

#include <algorithm>

namespace tracker {

HistoryMerger::HistoryMerger(QObject* parent) : QObject(parent) {}

HistoryMerger::~HistoryMerger() { stop(); }

void HistoryMerger::merge(vehicles::Vehicle& vehicle, std::function<void()> then)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                      [&](const Job& job) { return job.vehicle == &vehicle; });
    if (waiting != m_waiting.end()) {
        waiting->then.push_back(std::move(then));
        return;
    }
    m_waiting.push_back(Job{&vehicle, {}});
    m_waiting.back().then.push_back(std::move(then));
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
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    // Continuations hold what keeps their vehicles: they go in this thread, not run.
    std::vector<Job> done;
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
        m_waiting.pop_front();
        m_merging = true;
        lock.unlock();
        try {
            job.vehicle->mergeNewVhlData();
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
        lock.lock();
        m_merging = false;
        m_done.push_back(std::move(job));
        QMetaObject::invokeMethod(this, &HistoryMerger::deliver, Qt::QueuedConnection);
    }
}

void HistoryMerger::deliver()
{
    std::vector<Job> done;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        done.swap(m_done);
    }
    for (Job& job : done)
        for (std::function<void()>& then : job.then)
            then();
}

} // namespace tracker
