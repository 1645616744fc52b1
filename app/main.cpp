#include "budget/BudgetListEditors.h"
#include "budget/BudgetModule.h"
#include "shell/Start.h"

int main(int argc, char** argv)
{
    kv::InitBudgetModule();
    kv::InstallBudgetListEditors();
    return kv::Main(argc, argv);
}
