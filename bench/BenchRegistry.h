#pragma once
// Each benchmark registers itself by name, with a few lines on what it times and the options it
// reads; kelvane-bench runs all of them, or those named on its command line (other arguments,
// such as --backup-mb=N, are left to the benchmarks), and --help lists them. The timing and
// option helpers below are shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace kvbench {

// The widget application, offscreen unless a platform is set, that the window benchmarks need;
// null when one exists already. The caller keeps it for its run.
std::unique_ptr<QApplication> WidgetApplication();

using Clock = std::chrono::steady_clock;

// Wall time of one call, in seconds.
template <class F> double Seconds(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The value of a "--name=N" argument, or the fallback.
inline long Option(int argc, char** argv, const char* name, long fallback)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return std::strtol(argv[i] + length + 1, nullptr, 10);
    return fallback;
}

// The value of a "--name=text" argument, or empty.
inline std::string TextOption(int argc, char** argv, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return argv[i] + length + 1;
    return {};
}

// The median of some figures (the mean of the middle two for an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The closing lines every benchmark prints: what both sides of its headline comparison did, in
// one line, and then the ratio of their times with its target.
inline void PrintVerdict(const char* oursDid, const char* floorDid, double ours, double floor,
                         double target)
{
    std::printf("  compared: %s | against: %s\n", oursDid, floorDid);
    std::printf("  ratio %.2f  (%.2f ms / %.2f ms; target <= %.2f)\n",
                floor > 0 ? ours / floor : 0.0, ours * 1e3, floor * 1e3, target);
}

using BenchFunction = std::function<int(int argc, char** argv)>;

struct BenchRegistration {
    // help: what the benchmark times, then its options, one a line ("  --name=N  what (default)").
    BenchRegistration(const char* name, BenchFunction run, const char* help);
};

} // namespace kvbench

// KELVANE_BENCH("name", FunctionTakingArgcArgv, "help text"); the registration's name is unique in
// its batch, so that sources compiled together in one batch do not clash.
#define KELVANE_BENCH_JOIN2(a, b) a##b
#define KELVANE_BENCH_JOIN(a, b) KELVANE_BENCH_JOIN2(a, b)
#define KELVANE_BENCH(name, function, help)                                                        \
    namespace {                                                                                    \
    const ::kvbench::BenchRegistration KELVANE_BENCH_JOIN(kvbenchRegistration,                     \
                                                          __COUNTER__)(name, function, help);      \
    }
