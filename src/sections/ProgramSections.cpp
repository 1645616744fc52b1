/*
 * Creates the modules of the seven sections and the one add-on and registers each as a shared
 * pointer. No reference is kept here, so the modules live on only through their registration.
 * Every call makes new objects, so a second call would register a second set.
 */
#include "sections/ProgramSections.h"

#include "budget/view/BudgetModule.h"
#include "calendar/view/CalendarModule.h"
#include "calendar/view/DiaryModule.h"
#include "contacts/view/ContactsModule.h"
#include "exchange/view/ExchangeModule.h"
#include "notes/view/ConfidentialModule.h"
#include "notes/view/MemoModule.h"
#include "notes/view/TaskModule.h"
#include "shell/window/SectionModule.h"

#include <memory>

namespace kv {

void RegisterProgramSections()
{
    RegisterSectionModule(std::make_shared<ContactsModule>());
    RegisterSectionModule(std::make_shared<CalendarModule>());
    RegisterSectionModule(std::make_shared<DiaryModule>());
    RegisterSectionModule(std::make_shared<MemoModule>());
    RegisterSectionModule(std::make_shared<TaskModule>());
    RegisterSectionModule(std::make_shared<ConfidentialModule>());
    RegisterSectionModule(std::make_shared<BudgetModule>());
    RegisterSectionAddOn(std::make_shared<ExchangeModule>());
}

} // namespace kv
