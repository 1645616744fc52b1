#include "budget/BudgetModule.h"
#include "budget/frmBudget.h"
#include "shell/Start.h"

int main(int argc, char** argv)
{
    kv::InitBudgetModule();
    kv::InstallBudgetWindow();
    return kv::Main(argc, argv);
}
