#include "notes/view/ConfidentialModule.h"

#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteRows.h"

namespace kv {

int ConfidentialModule::Code() const
{
    return ConfidentialSectionCode;
}

void ConfidentialModule::RegisterRecords()
{
    ConfidentialCache();
}

QWidget* ConfidentialModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmClassified;
    window_ = window;
    return window;
}

void ConfidentialModule::RefreshPrivate(QWidget* window)
{
    if (auto* classified = dynamic_cast<frmClassified*>(window))
        classified->listSelect_Initialize();
}

void ConfidentialModule::ConnectActions(SectionActions& actions)
{
    (void)actions;
}

QString ConfidentialModule::DialSelection(QWidget* window) const
{
    if (const auto* classified = dynamic_cast<const frmClassified*>(window))
        return classified->DialSelection();
    return QString();
}

} // namespace kv
