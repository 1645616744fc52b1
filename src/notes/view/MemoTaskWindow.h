#pragma once
// What the memo and task windows share: the frame of a category-filtered list window (title,
// category filter with its "..." button to the category editor, New, Delete and Edit), the
// load and unload around it (form texts and fonts, the section bar off while loading, the
// section's menu shown, the filter kept in the user's settings), the key preview, the
// confirmations of the deletes, deleting all of the logged-in user's records, and the refresh
// after the private-records switch. Each window lays out and fills its own list.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace kv {

class SectionActions;
class TextSeal;
struct UserSettingsValues;

// What a memo or task window uses of the main window, handed to it by its module; a window on
// its own (tests) has none of them.
struct MemoTaskWindowLinks {
    QPointer<QMenu> SectionMenu; // the section's menu, shown while the window is
    QPointer<QMenu> ItemMenu;    // the list's pop-up menu (tasks)
    std::function<void(bool enabled)> SectionBarEnabled;
    // Today's date; the system's when empty (tests hand in a fixed day).
    std::function<QDate()> Today;
};

class MemoTaskWindow : public QWidget {
public:
    ~MemoTaskWindow() override;

    // The main window's private-records switch changed ShowPrivate: the list is read again.
    virtual void PrivateRecordsSwitched() = 0;
    // The idle time-out covers an editor over the window (SectionModule::CoverRecords): the
    // texts of records the window holds besides its controls go into the seal, or are let go of;
    // uncovered, the window gets back what it let go of.
    virtual void CoverRecords(TextSeal& seal) = 0;
    virtual void UncoverRecords() {}

    int Section() const { return section_; }
    QComboBox* CategoryFilter() const { return cboCategories_; }
    // The item data of the filter's entry (its first when none is selected); 0 when empty.
    int FilterId() const;

    // The category editor for the section; afterwards the filter is filled again and shows the
    // category created last (the unfiled entry when none was), which refills the list.
    void cmdEditCat_Click();

protected:
    // setting: the user's setting that keeps the filter from one opening to the next.
    MemoTaskWindow(const char* formName, int section, std::int16_t UserSettingsValues::*setting,
                   MemoTaskWindowLinks links, QWidget* parent);

    // The window's list is read again for the filter shown (the filter's click).
    virtual void FilterChanged() = 0;
    // Ctrl with a key, seen before the window's controls; true when it was handled.
    virtual bool CtrlKey(int key);

    // Before the window fills anything: form texts and fonts, the section bar off.
    void BeginLoad();
    // The filter filled and set to the stored category (or "All", as the user's settings
    // ask) without running its click; the caller fills the list next.
    void LoadFilter();
    // After the window is filled: the section bar on, the section's menu shown, the key preview.
    void EndLoad();
    // Fills the filter again, selecting the entry of the id (its first entry when the id is not
    // listed), without running its click.
    void RefillFilter(int selectId);
    // Selects the filter's entry of the id and runs its click when that changed the entry.
    void SelectFilter(int id);

    // message, a blank, two line breaks, three blanks and the text: OK/Cancel, Cancel the
    // default. True for OK.
    static bool ConfirmDelete(int message, const QString& text);
    // The two questions before a delete of many records (first the given message, then
    // "Are you sure?"), each naming what goes and how many; Cancel the default. True when both
    // were answered OK.
    static bool ConfirmDeleteAll(int firstMessage, const QString& what);
    // Runs a command that reads or writes the database; an engine error becomes a message and
    // false.
    static bool Guarded(const std::function<void()>& command);
    // The logged-in user's number and id, whose records the deletes of all take.
    static std::uint8_t UserNumber();
    static std::int32_t UserId();
    QDate Today() const;

    const MemoTaskWindowLinks& Links() const { return links_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QLabel* Titel_ = nullptr;
    QComboBox* cboCategories_ = nullptr;
    QWidget* Picture6_ = nullptr;
    QPushButton* cmdEditCat_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QPushButton* cmdEdit_ = nullptr;

private:
    void Unload();

    int section_;
    std::int16_t UserSettingsValues::*setting_;
    MemoTaskWindowLinks links_;
    bool unloaded_ = false;
};

// The links of a memo or task window from the main window's actions: the section's menu, the
// list's pop-up menu when named, and the section bar.
MemoTaskWindowLinks MemoTaskLinks(SectionActions& actions, const char* menu,
                                  const char* itemMenu = nullptr);
// The memo or task window's refresh after the private-records switch (a section module's
// RefreshPrivate).
void RefreshMemoTaskWindow(QWidget* window);
// The memo or task window under the idle time-out's cover, and back from it (a section module's
// CoverRecords and UncoverRecords).
void CoverMemoTaskWindow(QWidget* window, TextSeal& seal);
void UncoverMemoTaskWindow(QWidget* window);

} // namespace kv
