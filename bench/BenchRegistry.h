#pragma once
// Each benchmark registers itself by name; kelvane-bench runs all of them, or those named on
// its command line (other arguments, such as --backup-mb=N, are left to the benchmarks).
#include <functional>
#include <string>

namespace kvbench {

using BenchFunction = std::function<int(int argc, char** argv)>;

struct BenchRegistration {
    BenchRegistration(const char* name, BenchFunction run);
};

} // namespace kvbench

// Use once per source file: KELVANE_BENCH("name", FunctionTakingArgcArgv);
#define KELVANE_BENCH(name, function)                                                          \
    namespace {                                                                                \
    const ::kvbench::BenchRegistration kvbenchRegistration(name, function);                    \
    }
