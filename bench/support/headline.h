// A console reporter that keeps each benchmark's repetition times, so that a bench can print its
// headline (a ratio of medians) after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchsupport {

class TMedianReporter : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal only, as the library's own reporter.
    TMedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& aRuns) override {
        for (const Run& run : aRuns)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                fTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(aRuns);
    }
    // The median of the repetitions of that benchmark that ran, or 0.
    double Median(const std::string& aName) {
        std::vector<double>& times = fTimes[aName];
        if (times.empty()) return 0;
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> fTimes;
};

// Runs the benchmarks asked for with aReporter, then prints its headline.
template <typename TReporter> int RunWithHeadline(int aArgc, char** aArgv) {
    benchmark::Initialize(&aArgc, aArgv);
    if (benchmark::ReportUnrecognizedArguments(aArgc, aArgv)) return 1;
    TReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Headline();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
