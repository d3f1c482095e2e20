#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace bench {

using RunsByName = std::map<std::string, benchmark::BenchmarkReporter::Run>;

// Prints the usual table, then what `summary` makes of the run's results by benchmark
// name: these programs give their figures as shares of a reference measured in the same run.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    explicit ShareReporter(std::function<void(const RunsByName&)> summary) : summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                runs_.insert_or_assign(run.benchmark_name(), run);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        summary_(runs_);
    }

private:
    std::function<void(const RunsByName&)> summary_;
    RunsByName runs_;
};

// What benchmark's own main does, with the reporter given.
inline int RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
