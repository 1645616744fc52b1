// kelvane-bench: prints speed figures as ratios against floors measured in the same run.
#include "BackupBench.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("kelvane-bench\n");
    return kvbench::RunBackupBench(argc, argv);
}
