#include "sections/ProgramSections.h"

#include "budget/view/BudgetModule.h"
#include "shell/SectionModule.h"

#include <memory>

namespace kv {

void RegisterProgramSections()
{
    RegisterSectionModule(std::make_shared<BudgetModule>());
}

} // namespace kv
