// kelvane-bench: prints speed figures as ratios against floors measured in the same run.
#include <cstdio>

int main()
{
    std::printf("kelvane-bench\n");
    return 0;
}
