#pragma once
// How a section plugs into the main window. Each section is one SectionModule, registered once
// at start-up (app/main.cpp) before the main window is made:
//
//     RegisterSectionModule(std::make_shared<BudgetModule>());
//
// The module
//   - names its section code (11 to 17: the section-bar button and View entry that show it);
//   - registers its records (RegisterRecords: the record cache store, the storage hooks), once,
//     at registration;
//   - makes its window when the section is chosen (CreateWindow) and refreshes it after the
//     private-records switch (RefreshPrivate);
//   - connects the main window's menu and toolbar entries it owns to its handlers
//     (ConnectActions), with QObject::connect on the actions the main window hands it by name:
//         connect(&actions.Action("mnuBudgetEdit"), &QAction::triggered, this,
//                 [this] { OnWindow(&frmBudget::cmdEdit_Click); });
//     The compiler checks the handlers; the names are checked when the main window is made: a
//     name the window does not have, or an entry of the section's menus (SectionMenuEntries)
//     the module leaves unconnected, stops the start (frmMDI::MissingSectionActions).
//
// Windows of different sections, and the main window, talk through these modules and Qt
// signals, never by looking up each other's controls by name.
//
// The search across sections (frmFind) reads a section through SearchRecords, which hands it
// the section's records decoded by the section itself, and shows a hit through OpenSearchHit.
//
// What reads and writes other programs' files plugs into the sections as they plug into the main
// window: a SectionAddOn, registered beside them, connects its own entries of their menus, and
// reaches a section's window only through its module (RunImport, ShownWindow). No section knows
// the imports.
#include "records/RecordSearch.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kv {

class frmMDI;
class TextSeal;

// An import into a section's records: window is the section's shown window, which the import
// holds busy while it runs; reload, when not empty, makes the window read its categories and
// records again, and the import calls it once the rows are stored.
using SectionImport = std::function<void(QWidget* window, const std::function<void()>& reload)>;

// The main window's actions and menus a section asks for by name (their objectName). A name the
// window does not have is recorded in Missing, and a stand-in that no menu shows comes back, so
// the module's connections are made and do nothing; the main window refuses to start while any
// name is missing.
class SectionActions {
public:
    SectionActions(frmMDI& window, int section);
    ~SectionActions();
    SectionActions(const SectionActions&) = delete;
    SectionActions& operator=(const SectionActions&) = delete;

    QAction& Action(const char* name);
    QMenu& Menu(const char* name);
    frmMDI& Window() const { return window_; }
    int Section() const { return section_; }

    // Names asked for that the window does not have.
    const QStringList& Missing() const { return missing_; }
    // Every name asked for, in order.
    const QStringList& Asked() const { return asked_; }

private:
    frmMDI& window_;
    int section_;
    QStringList missing_;
    QStringList asked_;
};

// A hit of the search as its list row holds it.
struct SearchHit {
    std::int32_t Key = 0; // fPK
    QString Item;
    QString Spec;
    QString SectionKey; // the section code as text, or "$" and the budget number
    QDate Date;         // the candidate's Date
};

class SectionModule : public QObject {
public:
    ~SectionModule() override = default;

    // The section code, 11 to 17.
    virtual int Code() const = 0;
    // The section's records: its record-cache store and storage hooks. Called once, when the
    // module is registered.
    virtual void RegisterRecords() {}
    // A new window of the section, not yet shown; the main window shows it maximized in its
    // client area and deletes it when another section is chosen. nullptr: nothing switches.
    virtual QWidget* CreateWindow(frmMDI& main) = 0;
    // A new window in place of the one shown (replaced), which the lock makes anew so that it
    // holds nothing the lock hides: it opens where the user was in replaced, which is still
    // there. By default a window as CreateWindow makes it.
    virtual QWidget* CreateWindowInPlaceOf(frmMDI& main, QWidget* replaced)
    {
        (void)replaced;
        return CreateWindow(main);
    }
    // The shown window reads its list again after the private-records switch.
    virtual void RefreshPrivate(QWidget* window) = 0;
    // Connects the section's menu and toolbar entries of the main window (see the top).
    virtual void ConnectActions(SectionActions& actions) = 0;
    // The name the address-box pop-up menu's Dial goes with in this section's window: the
    // selection of its address box (the address book's "showName", the confidential records'
    // "txtCtl_0"; SelectedBoxText in TextBoxAccess.h reads it). Empty when it has none.
    virtual QString DialSelection(QWidget* window) const
    {
        (void)window;
        return QString();
    }

    // The search: hands visit every record of the section, each as a candidate, until visit
    // returns false. The section leaves out what may not be searched now (a budget whose PIN
    // was not given); the search itself drops private records while they are hidden. A section
    // without search entry is not searched.
    virtual void SearchRecords(const SearchVisitor& visit) { (void)visit; }
    // Shows a hit in the section's window; the search has switched to the section already.
    virtual void OpenSearchHit(const SearchHit& hit) { (void)hit; }
    // Opens the record of the key in the section's editor when the section's window lists it
    // (another section's window asks, after switching to this section). Nothing otherwise.
    virtual void EditRecord(std::int32_t key) { (void)key; }

    // The idle time-out covers an editor over the section's window until the passphrase is
    // given: the window lets go of the records it holds besides what its controls show (the
    // rows of its own models, the record in hand), into the seal or as at its end, and gets them
    // back when uncovered, after the seal has given back what its controls showed. Should the
    // window end meanwhile, the seal gives nothing back.
    virtual void CoverRecords(QWidget* window, TextSeal& seal)
    {
        (void)window;
        (void)seal;
    }
    virtual void UncoverRecords(QWidget* window) { (void)window; }

    // The section's window while it is shown; nullptr otherwise.
    virtual QWidget* ShownWindow() const { return nullptr; }
    // Runs an import with the section's shown window (see SectionImport), and brings the window
    // up to date around it as the section needs. Nothing while the section shows no window.
    virtual void RunImport(const SectionImport& import) { (void)import; }
};

// A part of the program that adds entries to the sections' menus without being a section (the
// imports and the export). The main window hands it each registered section's actions after the
// section's module has connected its own; the entries it connects there count as the section's
// (SectionMenuEntries), so an entry neither connects still stops the start.
class SectionAddOn : public QObject {
public:
    ~SectionAddOn() override = default;
    // Connects the add-on's entries of actions.Section()'s menus; none for a section it does not
    // serve.
    virtual void ConnectActions(SectionActions& actions) = 0;
};

// Registers a section (RegisterRecords runs now); a second module of one code replaces the
// first. Before the main window is made.
void RegisterSectionModule(std::shared_ptr<SectionModule> module);
// The registered sections, in registration order.
const std::vector<std::shared_ptr<SectionModule>>& SectionModules();
// The module of a section code, or nullptr.
SectionModule* FindSectionModule(int code);
// Forgets every module and add-on (tests put a fresh table back).
void ClearSectionModules();

// Registers an add-on, before the main window is made; a second one of the same class replaces
// the first, so that no entry runs twice.
void RegisterSectionAddOn(std::shared_ptr<SectionAddOn> addOn);
// The registered add-ons, in registration order.
const std::vector<std::shared_ptr<SectionAddOn>>& SectionAddOns();

// The main window's menu entries that belong to a section's menus and pop-up menus, which its
// module connects (the main window's own entries are frmMDI::MenuRoutes).
struct SectionMenuEntry {
    int section;
    const char* entry;
};
const std::vector<SectionMenuEntry>& SectionMenuEntries();

} // namespace kv
