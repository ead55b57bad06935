#pragma once

// A console reporter that keeps the median time and the spread of each benchmark run with
// repetitions, and prints ours / peer for pairs named BM_<measure>_Ours and BM_<measure>_<peer>.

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
            if (!run.error_occurred && (median || run.run_type == Run::RT_Iteration))
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
            // The spread of the repetitions: their coefficient of variation.
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv")
                m_spread[run.run_name.function_name] = run.real_accumulated_time;
        }
    }

    // One line per measure: the ratio, then each side's median in microseconds and its spread.
    void printRatios(std::ostream& out) const
    {
        for (const std::string& measure : m_measures) {
            const std::string ours = "BM_" + measure + "_Ours";
            const std::string peer = "BM_" + measure + "_" + m_peer;
            const double a = find(m_times, ours);
            const double b = find(m_times, peer);
            char line[200];
            std::snprintf(line, sizeof line, "  %-12s %8.3f  (%.2f us +-%.1f%% vs %.2f us +-%.1f%%)\n", measure.c_str(),
                          b > 0 ? a / b : 0.0, a / 1000.0, 100 * find(m_spread, ours), b / 1000.0,
                          100 * find(m_spread, peer));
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
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_spread;
};

} // namespace orbisk::bench
