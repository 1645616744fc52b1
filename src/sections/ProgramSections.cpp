#include "sections/ProgramSections.h"

#include "budget/view/BudgetModule.h"
#include "notes/view/ConfidentialModule.h"
#include "shell/SectionModule.h"

#include <memory>

namespace kv {

void RegisterProgramSections()
{
    RegisterSectionModule(std::make_shared<BudgetModule>());
    RegisterSectionModule(std::make_shared<ConfidentialModule>());
}

} // namespace kv
