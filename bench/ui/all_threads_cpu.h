#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvalt::bench {

// CPU time of the whole process, every thread, in milliseconds.
inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// "all_threads_cpu_ms": the process's CPU per iteration, pool workers and Qt's fill threads
// included, beside the calling thread's alone in the CPU column. Made after the benchmark's own
// set-up, so only the timed loop counts.
class AllThreadsCpu {
  public:
    explicit AllThreadsCpu(benchmark::State& state) : state_(state), start_(processCpuMs()) {}
    ~AllThreadsCpu() {
        state_.counters["all_threads_cpu_ms"] =
            benchmark::Counter((processCpuMs() - start_) /
                               static_cast<double>(std::max<int64_t>(state_.iterations(), 1)));
    }
    AllThreadsCpu(const AllThreadsCpu&) = delete;
    AllThreadsCpu& operator=(const AllThreadsCpu&) = delete;

  private:
    benchmark::State& state_;
    double start_;
};

// Frame figures as the median of repeated runs, with their spread: one run's mean hides a slow
// stretch of another process, while the median of several runs says what a frame usually takes.
// Wall time (what the user waits for), milliseconds; `all_threads_cpu_ms` is reported for each
// aggregate too.
inline double minOfRuns(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
inline double maxOfRuns(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}
inline void medianOfRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ComputeStatistics("min", minOfRuns)
        ->ComputeStatistics("max", maxOfRuns)
        ->ReportAggregatesOnly(true);
}

}  // namespace korvalt::bench
