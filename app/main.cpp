#include "budget/BudgetListEditors.h"
#include "budget/BudgetModule.h"
#include "budget/frmBudget.h"
#include "shell/Start.h"

int main(int argc, char** argv)
{
    kv::InitBudgetModule();
    kv::InstallBudgetListEditors();
    kv::InstallBudgetWindow();
    return kv::Main(argc, argv);
}
