/*
 * Connects the import and export menu entries of four sections to the functions that do the work.
 * ConnectActions is handed one section's actions and hooks up just that section's entries; nothing
 * runs until an entry is triggered. An import then goes through ImportInto to its section's
 * module, which receives it as a callable taking the window and a refresh function. The address
 * export fetches the shown window itself and runs outside RunImport.
 */
#include "exchange/view/ExchangeModule.h"

#include "calendar/records/AppointmentRecord.h"
#include "contacts/records/ContactLayout.h"
#include "exchange/view/OutlookImportView.h"
#include "exchange/view/PalmImportView.h"
#include "notes/records/NoteRows.h"

#include <QAction>

namespace kv {
namespace {

// The section's module runs the import on its window; nothing while the section is not there.
void ImportInto(int section, const SectionImport& import)
{
    if (SectionModule* module = FindSectionModule(section))
        module->RunImport(import);
}

} // namespace

void ExchangeModule::ConnectActions(SectionActions& actions)
{
    // The module is the connection's context object, so Qt drops the connections when it is
    // destroyed. The handlers below capture nothing and look their section up when triggered, so
    // none of them refers to actions after this method returns.
    const auto on = [&](const char* entry, auto handler) {
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    switch (actions.Section()) {
    case CalendarSectionCode:
        // The calendar reads the shown period again once the import is over.
        on("mnuCalendarImportOutlook", [] {
            // The unnamed second parameter is the refresh function, unused here; the empty one
            // passed on makes ImportOutlookCalendar skip its own reload.
            ImportInto(CalendarSectionCode, [](QWidget* window, const std::function<void()>&) {
                ImportOutlookCalendar(window, {});
            });
        });
        on("mnuCalendarImportPalm", [] {
            ImportInto(CalendarSectionCode, [](QWidget* window, const std::function<void()>&) {
                ImportPalmDatebookFile(window);
            });
        });
        break;
    case ContactSectionCode:
        on("mnuAddressImportPalm", [] { ImportInto(ContactSectionCode, &ImportPalmAddressFile); });
        on("mnuAddressImportOutlook",
           [] { ImportInto(ContactSectionCode, &ImportOutlookAddressbook); });
        on("mnuAddressExportTab", [] {
            if (SectionModule* contacts = FindSectionModule(ContactSectionCode))
                if (QWidget* window = contacts->ShownWindow())
                    ExportAddressTabDelimited(window);
        });
        break;
    case MemoSectionCode:
        on("mnuMemoImportPalm", [] { ImportInto(MemoSectionCode, &ImportPalmMemoFile); });
        break;
    case TaskSectionCode:
        on("mnuTodoImportPalm", [] { ImportInto(TaskSectionCode, &ImportPalmTodoFile); });
        break;
    default:
        break;
    }
}

} // namespace kv
