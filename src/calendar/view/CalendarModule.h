#pragma once
// The calendar section as a module of the main window (shell/window/SectionModule.h): code 12, the
// calendar window, its reload after the private-records switch, the registration of the
// appointments' record store, and the Calendar menu's, its pop-up menus' and the calendar
// toolbar buttons' entries.
#include "calendar/view/frmCalendar.h"
#include "shell/window/SectionModule.h"

#include <QPointer>

namespace kv {

class CalendarModule : public SectionModule {
public:
    int Code() const override;
    void RegisterRecords() override;
    QWidget* CreateWindow(frmMDI& main) override;
    // The calendar made anew at the lock shows the date, the day and the hours it showed.
    QWidget* CreateWindowInPlaceOf(frmMDI& main, QWidget* replaced) override;
    void RefreshPrivate(QWidget* window) override;
    void CoverRecords(QWidget* window, TextSeal& seal) override;
    void UncoverRecords(QWidget* window) override;
    void ConnectActions(SectionActions& actions) override;
    void SearchRecords(const SearchVisitor& visit) override;
    void OpenSearchHit(const SearchHit& hit) override;
    QWidget* ShownWindow() const override;
    void RunImport(const SectionImport& import) override;

    // The calendar window shown now, or nullptr.
    frmCalendar* Window() const { return window_.data(); }

private:
    // Runs a command of the window shown, if any.
    template <class... Args> void OnWindow(void (frmCalendar::*command)(Args...), Args... args);

    CalendarWindowLinks links_;
    QPointer<frmCalendar> window_;
};

} // namespace kv
