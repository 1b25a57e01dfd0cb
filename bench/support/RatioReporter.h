// RatioReporter: the console reporter of our benchmarks, which also keeps each benchmark's best
// time per iteration (over repetitions, when asked for) so that ratios against a baseline
// measured in the same run can be printed after the table. The best time is the one least
// disturbed by other load on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            const auto [entry, added] = _times.try_emplace(name, run.GetAdjustedRealTime());
            if (!added) entry->second = std::min(entry->second, run.GetAdjustedRealTime());
        }
    }

    // Prints "<what> <ratio>x the time of <baseline><note>" when both were measured.
    void PrintRatio(const char* what, const std::string& ours, const std::string& baseline,
                    const char* note = "") const {
        const auto oursTime = _times.find(ours);
        const auto baselineTime = _times.find(baseline);
        if (oursTime == _times.end() || baselineTime == _times.end()) return;
        std::printf("%-40s %5.2fx the time of %s%s\n", what, oursTime->second / baselineTime->second,
                    baseline.c_str(), note);
    }

    // The best time per iteration of a benchmark that ran, in its unit; 0 when it did not run.
    double TimeOf(const std::string& name) const {
        const auto found = _times.find(name);
        return found == _times.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> _times;
};

}  // namespace bench_support
