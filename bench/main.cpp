// kelvane-bench: prints speed figures as ratios against floors measured in the same run.
#include "BackupBench.h"
#include "FieldCodecBench.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("kelvane-bench\n");
    const int fieldCodec = kvbench::RunFieldCodecBench(argc, argv);
    const int backup = kvbench::RunBackupBench(argc, argv);
    return fieldCodec != 0 ? fieldCodec : backup;
}
