#pragma once

// A console reporter that keeps the median time and the spread of each benchmark run with
// repetitions, and prints ours / peer for pairs named BM_<measure>_Ours and BM_<measure>_<peer>:
// the ratio of CPU times (wall time swings with the machine's load), the ratio of wall times
// beside it, and each side's CPU median with its spread over the repetitions (of the process's
// CPU time; a child process's side gives its CPU time per iteration as the counter "cpu_ns").

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orbisk::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::vector<std::string> measures, std::string peer)
        : m_measures(std::move(measures)), m_peer(std::move(peer))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (median || run.run_type == Run::RT_Iteration)) {
                // In nanoseconds, whatever unit the run prints in. A side that runs as a child
                // process gives its own CPU time as the counter "cpu_ns".
                const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                const auto child = run.counters.find("cpu_ns");
                m_times[run.run_name.function_name] =
                    child != run.counters.end() ? child->second.value : run.GetAdjustedCPUTime() * toNs;
                m_wall[run.run_name.function_name] = run.GetAdjustedRealTime() * toNs;
            }
            // The spread of the repetitions: the coefficient of variation of their CPU times.
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv") {
                const auto child = run.counters.find("cpu_ns");
                m_spread[run.run_name.function_name] =
                    child != run.counters.end() ? child->second.value : run.cpu_accumulated_time;
            }
        }
    }

    // One line per measure: the CPU ratio, the wall ratio, then each side's CPU median in
    // microseconds and its spread.
    void printRatios(std::ostream& out) const { printRatios(out, m_measures, m_peer); }
    // The same for some of the measures against another peer of the same run.
    void printRatios(std::ostream& out, const std::vector<std::string>& measures, const std::string& peerName) const
    {
        for (const std::string& measure : measures) {
            const std::string ours = "BM_" + measure + "_Ours";
            const std::string peer = "BM_" + measure + "_" + peerName;
            const double a = find(m_times, ours);
            const double b = find(m_times, peer);
            const double wallA = find(m_wall, ours), wallB = find(m_wall, peer);
            char line[240];
            std::snprintf(line, sizeof line, "  %-12s CPU %8.3f  wall %8.3f  (%.2f us +-%.1f%% vs %.2f us +-%.1f%%)\n",
                          measure.c_str(), b > 0 ? a / b : 0.0, wallB > 0 ? wallA / wallB : 0.0, a / 1000.0,
                          100 * find(m_spread, ours), b / 1000.0, 100 * find(m_spread, peer));
            out << line;
        }
    }

private:
    static double find(const std::map<std::string, double>& values, const std::string& name)
    {
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    }

    std::vector<std::string> m_measures;
    std::string m_peer;
    std::map<std::string, double> m_times; // CPU
    std::map<std::string, double> m_wall;
    std::map<std::string, double> m_spread;
};

} // namespace orbisk::bench
