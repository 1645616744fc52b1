#include "calendar/view/DiaryModule.h"

#include "calendar/records/DiaryRecord.h"
#include "calendar/view/frmEditText.h"
#include "records/StoreSearch.h"
#include "shell/window/frmMDI.h"
#include "storage/BaseDates.h"
#include "storage/Session.h"

#include <QLocale>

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
    // Hiding private records closes the diary (frmMDI::HideShow); while they are shown, the
    // refresh after the preferences brings the user's first day of the week.
    if (auto* diary = dynamic_cast<frmDiary*>(window))
        diary->ApplyChangedSettings();
}

void DiaryModule::ConnectActions(SectionActions& actions)
{
    main_ = &actions.Window();
    InstallTextEditor(&actions.Window());
}

void DiaryModule::SearchRecords(const SearchVisitor& visit)
{
    // The diary window shows the user's own entries only: another user's day could not be
    // opened from the list.
    const int user = Session().CurrentUser.Number;
    const QLocale locale;
    SearchStore(DiaryCache(), Session().CurrentDatabase, RecordScope(), visit, DiaryFields,
                [&](const CachedRecord<DiaryEntry>& row) -> std::optional<SearchCandidate> {
                    const DiaryEntry& entry = row.Value;
                    if (entry.Owner != user)
                        return std::nullopt;
                    SearchCandidate candidate;
                    candidate.Key = row.Key;
                    // Every diary entry counts as private.
                    candidate.Private = true;
                    candidate.Date =
                        entry.Date.isValid() ? entry.Date : MinuteBaseDate.addDays(row.Columns[0]);
                    candidate.Item = locale.toString(candidate.Date, QLocale::ShortFormat);
                    return candidate;
                });
}

void DiaryModule::OpenSearchHit(const SearchHit& hit)
{
    if (!window_ || !hit.Date.isValid())
        return;
    window_->SetDate(hit.Date);
    window_->calDate_Click();
}

} // namespace kv
