#pragma once

// A console reporter that keeps the median time and the spread of each benchmark run with
// repetitions, and prints ours / peer for the pairs it is given: the ratio of CPU times (wall time
// swings with the machine's load), the ratio of wall times beside it, and each side's CPU median
// with its spread over the repetitions (the coefficient of variation of their CPU times; a child
// process's side gives its CPU time per iteration as the counter "cpu_ns").
//
// A pair names its two runs as the console does (the function name, then "/" and the arguments),
// either by the convention BM_<measure>_Ours against BM_<measure>_<peer>, or whole through
// addRatio(). Programs without a main of their own get bench_main.cpp's: it runs every
// benchmark with at least three repetitions and prints the pairs the program added, or else those
// it finds by the names' convention, and the median and spread of every run in no pair.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace orbisk::bench {

struct RatioPair {
    std::string label; // what the line says is measured
    std::string ours;  // the runs' names, as the console prints them
    std::string peer;
};

// The pairs a program adds for the shared main to print, in the order added.
inline std::vector<RatioPair>& addedRatios()
{
    static std::vector<RatioPair> pairs;
    return pairs;
}

// Adds a pair for the shared main; returns true so that a file-scope constant can call it.
inline bool addRatio(std::string label, std::string ours, std::string peer)
{
    addedRatios().push_back({std::move(label), std::move(ours), std::move(peer)});
    return true;
}

// Work the shared main does after the last benchmark, before the program ends: a fixture that must
// go while the application and its fonts still live (not among the static destructors) adds it here.
inline std::vector<std::function<void()>>& atEnd()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Answers that differ between ours and the peer. Each benchmark compares the two sides' answers
// before it times them: a figure of work that gives other answers says nothing, so the difference
// is printed, its runs are left out and the program ends with a failure (differencesStatus()).
inline std::vector<std::string>& differences()
{
    static std::vector<std::string> found;
    return found;
}

inline void answersDiffer(std::string what)
{
    std::fprintf(stderr, "answers differ: %s\n", what.c_str());
    differences().push_back(std::move(what));
}

// Marks the run as failed and records the difference; returns false for "if (!same) return".
inline bool answersDiffer(benchmark::State& state, std::string what)
{
    state.SkipWithError(("answers differ: " + what).c_str());
    answersDiffer(std::move(what));
    return false;
}

// The program's exit status: 1 after any difference (listed again at the end, where it is seen).
inline int differencesStatus()
{
    if (differences().empty())
        return 0;
    std::printf("\nFAILED: the two sides' answers differ (%zu):\n", differences().size());
    for (const std::string& what : differences())
        std::printf("  %s\n", what.c_str());
    std::fflush(stdout);
    return 1;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // BM_<measure>_Ours against BM_<measure>_<peer> for each measure.
    RatioReporter(const std::vector<std::string>& measures, const std::string& peer) : ConsoleReporter(options())
    {
        for (const std::string& measure : measures)
            m_pairs.push_back({measure, "BM_" + measure + "_Ours", "BM_" + measure + "_" + peer});
    }
    explicit RatioReporter(std::vector<RatioPair> pairs) : ConsoleReporter(options()), m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = nameOf(run);
            if (std::find(m_order.begin(), m_order.end(), name) == m_order.end())
                m_order.push_back(name);
            record(run, name);
            // A pair may also name a run with arguments by its function alone.
            if (name != run.run_name.function_name)
                record(run, run.run_name.function_name);
        }
    }

    // One line per pair: the CPU ratio, the wall ratio, then each side's CPU median and its
    // spread. A pair one of whose sides did not run (left out by a filter, failed) is left out.
    void printRatios(std::ostream& out) const
    {
        for (const RatioPair& pair : m_pairs) {
            if (!m_times.count(pair.ours) || !m_times.count(pair.peer))
                continue;
            const double a = find(m_times, pair.ours), b = find(m_times, pair.peer);
            const double wallA = find(m_wall, pair.ours), wallB = find(m_wall, pair.peer);
            char line[400];
            std::snprintf(line, sizeof line, "  %-28s CPU %8.3f  wall %8.3f  (%s +-%.1f%% vs %s +-%.1f%%, n=%d)\n",
                          pair.label.c_str(), b > 0 ? a / b : 0.0, wallB > 0 ? wallA / wallB : 0.0, duration(a).c_str(),
                          100 * find(m_spread, pair.ours), duration(b).c_str(), 100 * find(m_spread, pair.peer),
                          std::min(repetitions(pair.ours), repetitions(pair.peer)));
            out << line;
        }
    }

    // One line per run in no printed pair (a figure with no peer, or whose other side failed): its
    // CPU median, spread and wall median.
    void printFigures(std::ostream& out) const
    {
        std::set<std::string> paired;
        for (const RatioPair& pair : m_pairs)
            if (m_times.count(pair.ours) && m_times.count(pair.peer))
                paired.insert({pair.ours, pair.peer});
        for (const std::string& name : m_order) {
            if (paired.count(name) || !m_times.count(name))
                continue;
            char line[400];
            std::snprintf(line, sizeof line, "  %-28s CPU %s +-%.1f%%  wall %s  (n=%d)", name.c_str(),
                          duration(find(m_times, name)).c_str(), 100 * find(m_spread, name),
                          duration(find(m_wall, name)).c_str(), repetitions(name));
            out << line;
            if (const auto rate = m_rate.find(name); rate != m_rate.end()) {
                std::snprintf(line, sizeof line, "  %s %.4g", rate->second.first.c_str(), rate->second.second);
                out << line;
            }
            out << "\n";
        }
    }

    // Pairs by the names' convention among the runs reported: a name with "_Ours" or "Orbisk" in
    // it (or "_Tube", the object store's) against every other run whose name differs only there
    // (BM_Photo_Ours against BM_Photo_Libpng, BM_ParseOrbisk against BM_ParsePugixml).
    void pairByConvention()
    {
        for (const std::string& name : m_order) {
            for (const std::string token : {"_Ours", "Orbisk", "_Tube"}) {
                const std::size_t at = name.find(token);
                if (at == std::string::npos)
                    continue;
                const std::string before = name.substr(0, at), after = name.substr(at + token.size());
                for (const std::string& other : m_order) {
                    if (other == name || other.size() <= before.size() + after.size() || other.rfind(before, 0) != 0 ||
                        other.compare(other.size() - after.size(), after.size(), after) != 0)
                        continue;
                    const std::string peer = other.substr(before.size(), other.size() - before.size() - after.size());
                    if (peer.find('/') != std::string::npos)
                        continue;
                    std::string measure = before.rfind("BM_", 0) == 0 ? before.substr(3) : before;
                    if (!measure.empty() && measure.back() == '_')
                        measure.pop_back();
                    m_pairs.push_back(
                        {measure + after + " vs " + (peer[0] == '_' ? peer.substr(1) : peer), name, other});
                }
            }
        }
    }

    const std::vector<RatioPair>& pairs() const { return m_pairs; }

private:
    void record(const Run& run, const std::string& name)
    {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const auto child = run.counters.find("cpu_ns");
        if (median || run.run_type == Run::RT_Iteration) {
            // In nanoseconds, whatever unit the run prints in. A side that runs as a child process
            // gives its own CPU time as the counter "cpu_ns".
            const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            m_times[name] = child != run.counters.end() ? child->second.value : run.GetAdjustedCPUTime() * toNs;
            m_wall[name] = run.GetAdjustedRealTime() * toNs;
            m_repetitions[name] = static_cast<int>(run.repetitions);
            for (const char* rate : {"items_per_second", "bytes_per_second"})
                if (const auto found = run.counters.find(rate); found != run.counters.end())
                    m_rate[name] = {rate, found->second.value};
        }
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv")
            m_spread[name] = child != run.counters.end() ? child->second.value : run.cpu_accumulated_time;
    }

    // Colours on a terminal only: the output is often kept in a file.
    static OutputOptions options() { return ::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular; }

    static std::string nameOf(const Run& run)
    {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    static double find(const std::map<std::string, double>& values, const std::string& name)
    {
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    }

    int repetitions(const std::string& name) const
    {
        const auto found = m_repetitions.find(name);
        return found == m_repetitions.end() ? 0 : found->second;
    }

    // A time in nanoseconds in the unit that keeps it readable.
    static std::string duration(double ns)
    {
        char text[64];
        if (ns >= 1e10)
            std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
        else if (ns >= 1e6)
            std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
        else
            std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
        return text;
    }

    std::vector<RatioPair> m_pairs;
    std::vector<std::string> m_order;      // the runs' names as first reported
    std::map<std::string, double> m_times; // CPU
    std::map<std::string, double> m_wall;
    std::map<std::string, double> m_spread;
    std::map<std::string, int> m_repetitions;
    std::map<std::string, std::pair<std::string, double>> m_rate; // a figure's rate, where it counts one
};

} // namespace orbisk::bench
