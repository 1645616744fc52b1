#pragma once
// The search across sections: a text looked for in every record of the ticked sections, each
// section's records handed over by its module (SectionModule::SearchRecords), the hits listed
// with their section, item and detail, and a chosen hit shown in its section's window.
//
// It stands on the editor frame for the text typed into it: the idle time-out covers a search
// that holds a typed text, lets go of the records found (they are not listed again after the
// passphrase: the user searches again) and gives the text back after the passphrase. Every way
// out closes it without a question, as a search holds no work of the user's.
#include "shell/guards/EditorFrame.h"
#include "shell/window/SectionModule.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv {

class ListColumnLayout;

class frmFind : public EditorFrame {
public:
    explicit frmFind(QWidget* parent = nullptr, const QString& enabledSections = QString());

    // The hit chosen with Go To or a double click, once the dialog has closed.
    const std::optional<SearchHit>& ChosenHit() const { return chosen_; }

    static constexpr int SectionBoxes = 7;

    // Stops a search that runs; otherwise closes.
    void reject() override;

    // For tests: the clock the search's pauses are timed by, in milliseconds, and a call at
    // every pause once the hits found so far are listed, before the user's events run; held
    // tells a pause inside a section's read, which holds its rows (no timer runs then).
    void SetSearchPace(std::function<qint64()> clock, std::function<void(bool held)> atPause);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+Enter: what Enter does where the focus is.
    void cmdOK_Click() override;
    bool ValuesChanged() const override;
    void Closing(bool accepted) override;
    void BeforeCover() override;
    void AfterUncover() override;

private:
    void Form_Load(const QString& enabledSections);
    void txtFind_Change();
    void PinApp_Click();
    void cmdSelectAll_Click(bool tick);
    void cmdFind_Click();
    void cmdGoto_Click();
    // Go To off and the summary emptied while a search runs, once the window may be seen.
    void ShowSearching();
    // Overwrites the hits listed and their count.
    void WipeHits();
    void RunSearch(const QString& searchText);
    // Puts the hits from firstRow on in the order of their keys.
    void SortByKey(int firstRow);
    bool AnyBoxTicked() const;

    QLineEdit* txtFind_ = nullptr;
    QCheckBox* chkCaseSensitive_ = nullptr;
    std::array<QCheckBox*, SectionBoxes> PinApp_{};
    QPushButton* cmdFind_ = nullptr;
    QPushButton* cmdGoto_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QTreeWidget* LV_ = nullptr;
    QLabel* lblSummary_ = nullptr;
    // Why Find waits: a text of one character is too short to search.
    QLabel* lblFindWaits_ = nullptr;
    ListColumnLayout* columns_ = nullptr;
    bool searching_ = false;
    bool stopRequested_ = false;
    bool searchedOnce_ = false;
    bool shownSearching_ = false;
    bool stopped_ = false;         // the last search was stopped before its end
    std::size_t rowsSearched_ = 0; // by the last search
    std::function<qint64()> paceClock_;
    std::function<void(bool held)> paceHook_;
    std::optional<SearchHit> chosen_;
};

// Edit > Find: shows the search and goes to the hit chosen in it. The go-to stops when the
// section switch is refused (the lock, a PIN).
void ShowFind();
// The section code of a hit's section key ("11" to "16", or "$" and a budget number: 17); 0
// for anything else.
int SearchHitSection(const QString& sectionKey);
// Switches to the hit's section (unless it is shown) and has its module show the hit.
void GoToSearchHit(const SearchHit& hit);
// Fills the main window's "frmFind" operation.
void InstallFind();

} // namespace kv
