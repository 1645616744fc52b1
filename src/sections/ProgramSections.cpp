#include "sections/ProgramSections.h"

#include "budget/view/BudgetModule.h"
#include "notes/view/MemoModule.h"
#include "notes/view/TaskModule.h"
#include "shell/SectionModule.h"

#include <memory>

namespace kv {

void RegisterProgramSections()
{
    RegisterSectionModule(std::make_shared<MemoModule>());
    RegisterSectionModule(std::make_shared<TaskModule>());
    RegisterSectionModule(std::make_shared<BudgetModule>());
}

} // namespace kv
