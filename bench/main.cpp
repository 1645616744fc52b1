// kelvane-bench: prints speed figures as ratios against floors measured in the same run.
//   kelvane-bench                 every benchmark
//   kelvane-bench engine backup   only those named
//   kelvane-bench --help          the benchmarks and their options; runs nothing
#include "BenchRegistry.h"
#include "shell/services/ProgramStyle.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace kvbench {
namespace {

struct Bench {
    BenchFunction Run;
    std::string Help;
};

std::map<std::string, Bench>& Benches()
{
    static std::map<std::string, Bench> benches;
    return benches;
}

void PrintHelp()
{
    std::printf("usage: kelvane-bench [NAME...] [--OPTION=VALUE...]\n"
                "Runs the benchmarks named, or every one; each prints its figures as ratios "
                "against floors measured in the same run.\n"
                "  --help  this list; runs nothing\n");
    for (const auto& [name, bench] : Benches())
        std::printf("\n%s\n%s\n", name.c_str(), bench.Help.c_str());
}

} // namespace

std::unique_ptr<QApplication> WidgetApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char appName[] = "kelvane-bench";
    static char* appArgv[] = {appName, nullptr};
    auto app = std::make_unique<QApplication>(appArgc, appArgv);
    // As the program starts: its windows are measured with the style they are shown with.
    kv::InstallProgramStyle();
    return app;
}

BenchRegistration::BenchRegistration(const char* name, BenchFunction run, const char* help)
{
    Benches()[name] = {std::move(run), help};
}

} // namespace kvbench

int main(int argc, char** argv)
{
    std::map<std::string, bool> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            kvbench::PrintHelp();
            return 0;
        }
        if (std::strncmp(argv[i], "--", 2) != 0)
            wanted[argv[i]] = true;
    }
    std::printf("kelvane-bench\n");
    // A misspelt name would otherwise run nothing and look like success.
    for (const auto& [name, ignored] : wanted)
        if (!kvbench::Benches().count(name)) {
            std::printf("no benchmark \"%s\"; kelvane-bench --help lists them\n", name.c_str());
            return 2;
        }
    int result = 0;
    for (auto& [name, bench] : kvbench::Benches()) {
        if (!wanted.empty() && !wanted.count(name))
            continue;
        std::printf("\n== %s ==\n", name.c_str());
        std::fflush(stdout);
        if (bench.Run(argc, argv) != 0)
            result = 1;
    }
    return result;
}
