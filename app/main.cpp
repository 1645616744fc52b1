#include "budget/BudgetModule.h"
#include "shell/Start.h"

int main(int argc, char** argv)
{
    kv::InitBudgetModule();
    return kv::Main(argc, argv);
}
