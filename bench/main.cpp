// kelvane-bench: prints speed figures as ratios against floors measured in the same run.
//   kelvane-bench                 every benchmark
//   kelvane-bench engine backup   only those named
#include "BenchRegistry.h"
#include "shell/ProgramStyle.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace kvbench {
namespace {

std::map<std::string, BenchFunction>& Benches()
{
    static std::map<std::string, BenchFunction> benches;
    return benches;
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

BenchRegistration::BenchRegistration(const char* name, BenchFunction run)
{
    Benches()[name] = std::move(run);
}

} // namespace kvbench

int main(int argc, char** argv)
{
    std::printf("kelvane-bench\n");
    std::map<std::string, bool> wanted;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) != 0)
            wanted[argv[i]] = true;
    int result = 0;
    for (auto& [name, run] : kvbench::Benches()) {
        if (!wanted.empty() && !wanted.count(name))
            continue;
        std::printf("\n== %s ==\n", name.c_str());
        std::fflush(stdout);
        if (run(argc, argv) != 0)
            result = 1;
    }
    return result;
}
