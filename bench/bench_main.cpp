// The main of every benchmark program without one of its own: each run is repeated at least three
// times (the spread is part of every figure), then come the ours / peer lines of the pairs the
// program added (or, with none added, of those its names pair by convention) and the figures of
// the runs in no pair. It fails when the two sides of a pair gave different answers.

#include "ratio_reporter.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    std::string repetitions = "--benchmark_repetitions=3";
    if (!repetitionsGiven)
        args.insert(args.begin() + 1, repetitions.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    orbisk::bench::RatioReporter reporter(orbisk::bench::addedRatios());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.pairs().empty())
        reporter.pairByConvention();
    std::cout << "\nours / peer, CPU time medians over the repetitions (wall beside), each side's spread as the "
                 "coefficient of variation:\n";
    reporter.printRatios(std::cout);
    std::cout << "runs in no pair, CPU median and spread (wall beside):\n";
    reporter.printFigures(std::cout);
    std::cout.flush();
    for (const auto& hook : orbisk::bench::atEnd())
        hook();
    benchmark::Shutdown();
    return orbisk::bench::differencesStatus();
}
