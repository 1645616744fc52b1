#include "calendar/view/DiaryModule.h"

#include "calendar/records/DiaryRecord.h"
#include "calendar/view/frmEditText.h"
#include "shell/frmMDI.h"

namespace kv {

int DiaryModule::Code() const
{
    return DiarySectionCode;
}

void DiaryModule::RegisterRecords()
{
    DiaryCache();
}

QWidget* DiaryModule::CreateWindow(frmMDI& main)
{
    QPointer<frmMDI> owner = &main;
    DiaryWindowLinks links;
    links.SectionBarEnabled = [owner](bool enabled) {
        if (owner)
            owner->OutlookBarEnabled(enabled);
    };
    auto* window = new frmDiary(nullptr, std::move(links));
    window_ = window;
    return window;
}

void DiaryModule::RefreshPrivate(QWidget* window)
{
    // Hiding private records closes the diary (frmMDI::HideShow); showing them changes nothing
    // in it.
    (void)window;
}

void DiaryModule::ConnectActions(SectionActions& actions)
{
    main_ = &actions.Window();
    InstallTextEditor(&actions.Window());
}

} // namespace kv
