/*
 * Runs the Outlook imports and the tab-delimited address export, each with a ShellPalmImportUi
 * that lives for the one call. Both imports reach the mail program through Outlook(), which
 * prefers an implementation set beforehand.
 */
#include "exchange/view/OutlookImportView.h"

#include "exchange/AddressExport.h"
#include "exchange/OutlookImport.h"
#include "exchange/view/PalmImportView.h"
#include "shell/services/AddressText.h"

namespace kv {
namespace {

OutlookAutomation* g_outlook = nullptr;

OutlookAutomation& Outlook()
{
    return g_outlook ? *g_outlook : SystemOutlook();
}

} // namespace

void SetOutlookAutomation(OutlookAutomation* outlook)
{
    // Only the pointer is kept: the object must stay alive until another, or nullptr, replaces it.
    g_outlook = outlook;
}

void ImportOutlookCalendar(QWidget* calendarWindow, const std::function<void()>& reload)
{
    ShellPalmImportUi ui(calendarWindow);
    ui.SetBusy(true);
    StartOutlookCalendarImport(Outlook(), ui);
    ui.SetBusy(false);
    if (reload)
        reload();
}

void ImportOutlookAddressbook(QWidget* addressWindow, const std::function<void()>& refresh)
{
    ShellPalmImportUi ui(addressWindow);
    StartOutlookContactsImport(Outlook(), ui, &CheckEmailPattern, refresh);
}

void ExportAddressTabDelimited(QWidget* addressWindow)
{
    ShellPalmImportUi ui(addressWindow);
    // Passing ui selects the exporter's overload, so this is no recursion.
    ExportAddressTabDelimited(ui);
}

} // namespace kv
