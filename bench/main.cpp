// kelvane-bench: prints speed figures as ratios against floors measured in the same run.
#include <cstdio>

void RunEngineBench();

int main()
{
    std::printf("kelvane-bench\n");
    RunEngineBench();
    return 0;
}
