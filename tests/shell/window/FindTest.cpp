// The search across sections with a tiny section of the test's own: the section boxes of an
// edition, when Find may be clicked, what a section's search entry hands over and what is listed,
// Cancel during a long search, the go-to, and the idle time-out's cover with its ways out.
#include "shell/guards/EditorFrame.h"
#include "shell/services/ShellState.h"
#include "shell/services/ShellTestHooks.h"
#include "shell/services/Twips.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/frmFind.h"
#include "storage/ScriptedShell.h"
#include "storage/Session.h"
#include "support/FreedTexts.h"
#include "support/KeyTable.h"
#include "support/Screenshot.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

constexpr int kMemos = 14;

// A section of memos held in a list: its search entry hands them over one by one; Endless makes
// it hand over matching records until the search stops it (or a bound that fails the test).
class TinySection : public SectionModule {
public:
    int Code() const override { return kMemos; }
    QWidget* CreateWindow(frmMDI&) override { return nullptr; }
    void RefreshPrivate(QWidget*) override {}
    void ConnectActions(SectionActions& actions) override
    {
        for (const SectionMenuEntry& entry : SectionMenuEntries())
            if (entry.section == kMemos)
                actions.Action(entry.entry);
    }
    void SearchRecords(const SearchVisitor& visit) override
    {
        if (Endless) {
            for (handed = 0; handed < kBound; ++handed) {
                SearchCandidate candidate;
                candidate.Key = static_cast<std::int32_t>(handed);
                candidate.Item = QStringLiteral("memo");
                candidate.Texts = {QStringLiteral("needle")};
                if (!visit(candidate))
                    return;
            }
            return;
        }
        for (const SearchCandidate& memo : Memos) {
            SearchCandidate candidate = memo;
            if (!visit(candidate))
                return;
        }
    }
    void OpenSearchHit(const SearchHit& hit) override { Opened.push_back(hit); }

    static constexpr long kBound = 20'000'000;
    std::vector<SearchCandidate> Memos;
    bool Endless = false;
    long handed = 0;
    std::vector<SearchHit> Opened;
};

SearchCandidate Memo(std::int32_t key, const char* subject, const char* text, bool isPrivate,
                     QDate date = {})
{
    SearchCandidate memo;
    memo.Key = key;
    memo.Item = QString::fromUtf8(subject);
    memo.Private = isPrivate;
    memo.Date = date;
    memo.Texts = {memo.Item, QString::fromUtf8(text)};
    return memo;
}

class FindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMainWindowState();
        section = std::make_shared<TinySection>();
        RegisterSectionModule(section);
        Session().DatabaseOpen = true;
    }
    void TearDown() override
    {
        EditorFrame::Hooks() = {};
        dialog.reset();
        section.reset();
        ResetMainWindowState();
        Session().UserOptions = UserOptionsValues();
    }

    frmFind& Open(const char* edition = "0")
    {
        dialog = std::make_unique<frmFind>(nullptr, QString::fromLatin1(edition));
        return *dialog;
    }
    template <class T> T& Control(const QString& name)
    {
        T* control = dialog->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return *control;
    }
    QCheckBox& Box(int index) { return Control<QCheckBox>(QStringLiteral("PinApp_%1").arg(index)); }
    QPushButton& Button(const char* name) { return Control<QPushButton>(QLatin1String(name)); }
    QTreeWidget& List() { return Control<QTreeWidget>(QStringLiteral("LV")); }
    // Types the text anew (Find stays off after a search until the text changes) and clicks Find.
    void Search(const char* text)
    {
        Control<QLineEdit>(QStringLiteral("txtFind")).clear();
        Control<QLineEdit>(QStringLiteral("txtFind")).setText(QString::fromUtf8(text));
        Button("cmdFind").click();
    }
    QStringList Items()
    {
        QStringList items;
        for (int row = 0; row < List().topLevelItemCount(); ++row)
            items << List().topLevelItem(row)->text(1);
        return items;
    }

    ShellTestHooks hooks;
    std::shared_ptr<TinySection> section;
    std::unique_ptr<frmFind> dialog;
};

} // namespace

TEST_F(FindTest, TheEditionTicksAndEnablesItsSectionsOnly)
{
    struct Case {
        const char* edition;
        std::vector<int> boxes; // ticked and enabled; every other box clear and disabled
    };
    const Case cases[] = {{"17", {6}}, {"11 17", {0, 6}}, {"0", {0, 1, 2, 3, 4, 5, 6}}};
    for (const Case& c : cases) {
        Open(c.edition);
        for (int box = 0; box < frmFind::SectionBoxes; ++box) {
            const bool listed = std::find(c.boxes.begin(), c.boxes.end(), box) != c.boxes.end();
            EXPECT_EQ(Box(box).isChecked(), listed) << c.edition << " box " << box;
            EXPECT_EQ(Box(box).isEnabled(), listed) << c.edition << " box " << box;
        }
    }
}

TEST_F(FindTest, FindIsClickableWithTwoCharactersAndATickedBox)
{
    Open();
    auto& text = Control<QLineEdit>(QStringLiteral("txtFind"));
    text.setText(QStringLiteral("a"));
    EXPECT_FALSE(Button("cmdFind").isEnabled());
    text.setText(QStringLiteral("ab"));
    EXPECT_TRUE(Button("cmdFind").isEnabled());
    Button("cmdDeselect").click();
    EXPECT_FALSE(Button("cmdFind").isEnabled());
    Button("cmdSelectAll").click();
    EXPECT_TRUE(Button("cmdFind").isEnabled());

    // One character and a box clicked: Find is enabled, and its click answers with a message.
    text.setText(QStringLiteral("a"));
    Box(3).setChecked(false);
    Box(3).setChecked(true);
    EXPECT_TRUE(Button("cmdFind").isEnabled());
    Button("cmdFind").click();
    ASSERT_EQ(hooks.messages.size(), 1);
    EXPECT_EQ(hooks.messages.front(), GetMessageText(213));
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

// A text of one character says, in the window, why Find waits, as long as it is one character;
// the line is there before and after, so the window does not jump.
TEST_F(FindTest, OneCharacterSaysWhyFindWaits)
{
    frmFind& find = Open();
    find.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
    auto& text = Control<QLineEdit>(QStringLiteral("txtFind"));
    auto& waits = Control<QLabel>(QStringLiteral("lblFindWaits"));
    const int height = find.height();
    struct Case {
        const char* typed;
        bool waits;
    };
    const Case cases[] = {{"", false},   {"a", true}, {"ab", false}, {"\u00e9", true},
                          {"ab", false}, {"", false}, {"x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        text.setText(QString::fromUtf8(c.typed));
        QCoreApplication::processEvents();
        EXPECT_EQ(waits.text(), c.waits ? GetMessageText(213) : QString());
        EXPECT_TRUE(waits.isVisible());
        EXPECT_GE(waits.width(), waits.fontMetrics().horizontalAdvance(waits.text()));
        EXPECT_EQ(find.height(), height) << "the window keeps its height";
        EXPECT_EQ(Button("cmdFind").isEnabled(), QString::fromUtf8(c.typed).size() >= 2);
    }
    // Searching a text of two and more leaves no word behind.
    Search("ab");
    EXPECT_TRUE(waits.text().isEmpty());
}

TEST_F(FindTest, ASectionIsFoundThroughItsSearchEntry)
{
    section->Memos = {Memo(5, "Shopping", "milk and bread", false),
                      Memo(6, "Secret", "Milk of the moon", true),
                      Memo(7, "Garden", "roses", false)};
    Open();
    Search("milk");
    EXPECT_EQ(Items(), QStringList({QStringLiteral("Shopping")}));
    QTreeWidgetItem* row = List().topLevelItem(0);
    EXPECT_EQ(row->text(0), GetMessageText(115));
    EXPECT_EQ(row->text(3), QStringLiteral("14"));
    EXPECT_EQ(Control<QLabel>(QStringLiteral("lblSummary")).text(), QStringLiteral("1 item found"));
    EXPECT_TRUE(Button("cmdGoto").isEnabled());
    // Find stays off until the text or a box changes.
    EXPECT_FALSE(Button("cmdFind").isEnabled());

    // Private records are found while they are shown; exact case when asked.
    Session().ShowPrivate = true;
    Search("milk");
    EXPECT_EQ(Items(), QStringList({QStringLiteral("Shopping"), QStringLiteral("Secret")}));
    EXPECT_EQ(Control<QLabel>(QStringLiteral("lblSummary")).text(),
              QStringLiteral("2 items found"));
    Control<QCheckBox>(QStringLiteral("chkCaseSensitive")).setChecked(true);
    Search("Milk");
    EXPECT_EQ(Items(), QStringList({QStringLiteral("Secret")}));

    // Nothing found: 0 items, Go To stays off.
    Search("tulips");
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_EQ(Control<QLabel>(QStringLiteral("lblSummary")).text(),
              QStringLiteral("0") + GetMessageText(111));
    EXPECT_FALSE(Button("cmdGoto").isEnabled());
}

TEST_F(FindTest, ASectionWhosePinWasNotGivenIsNotSearched)
{
    section->Memos = {Memo(5, "Shopping", "milk", false)};
    Session().UserOptions.PinApp = 1 << (kMemos - 11);
    Open();
    Search("milk");
    EXPECT_EQ(List().topLevelItemCount(), 0);

    ShellState().PinVerifiedSections = 1 << (kMemos - 11);
    Search("milk");
    EXPECT_EQ(List().topLevelItemCount(), 1);

    // Asked at every access: a PIN given once does not open the search.
    Session().UserOptions.PINeveryaccess = true;
    Search("milk");
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

TEST_F(FindTest, CancelStopsALongSearchAndKeepsItsRows)
{
    section->Endless = true;
    Open();
    QTimer::singleShot(50, dialog.get(), [this] { Button("cmdCancel").click(); });
    Search("needle");
    ASSERT_LT(section->handed, TinySection::kBound) << "Cancel did not stop the search";
    const int found = List().topLevelItemCount();
    EXPECT_GT(found, 0);
    // How many rows came before the Cancel depends on the machine's speed; one hit reads
    // "1 item found". The Cancel is taken while the record in hand is looked at, which counts
    // as searched.
    const long searched = section->handed + 1;
    EXPECT_EQ(Control<QLabel>(QStringLiteral("lblSummary")).text(),
              (found == 1 ? QStringLiteral("1 item found")
                          : QString::number(found) + QStringLiteral(" items found")) +
                  QStringLiteral("; stopped after %1 records were searched")
                      .arg(QLocale().toString(static_cast<qlonglong>(searched))));
    // The dialog stays open after a Cancel during the search.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_FALSE(dialog->ChosenHit());
}

// While the search runs, the hits listed so far cannot be opened: not by a double click, Enter,
// Ctrl+Enter or Go To, which stays off, the summary empty, until the search is over.
TEST_F(FindTest, AHitIsNotOpenedWhileTheSearchRuns)
{
    section->Endless = true;
    Open();
    dialog->show();
    qint64 now = 0;
    int pauses = 0;
    bool tried = false;
    dialog->SetSearchPace([&now] { return now += 20; },
                          [&](bool) {
                              ++pauses;
                              QTreeWidget& list = List();
                              if (tried || list.topLevelItemCount() < 2)
                                  return;
                              tried = true;
                              EXPECT_FALSE(Button("cmdGoto").isEnabled());
                              EXPECT_TRUE(
                                  Control<QLabel>(QStringLiteral("lblSummary")).text().isEmpty());
                              QTreeWidgetItem* hit = list.topLevelItem(1);
                              list.setFocus();
                              list.setCurrentItem(hit);
                              emit list.itemDoubleClicked(hit, 1);
                              QTest::keyClick(&list, Qt::Key_Return);
                              QTest::keyClick(&list, Qt::Key_Enter);
                              QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier);
                              Button("cmdGoto").click();
                              EXPECT_FALSE(dialog->ChosenHit());
                              Button("cmdCancel").click();
                          });
    Search("needle");
    ASSERT_TRUE(tried) << pauses << " pauses";
    EXPECT_FALSE(dialog->ChosenHit());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    // Over: Go To and Enter open the hit chosen.
    EXPECT_TRUE(Button("cmdGoto").isEnabled());
    EXPECT_TRUE(
        Control<QLabel>(QStringLiteral("lblSummary")).text().contains(QLatin1String("stopped")));
    QTreeWidget& list = List();
    list.setFocus();
    list.setCurrentItem(list.topLevelItem(1));
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_TRUE(dialog->ChosenHit());
    EXPECT_EQ(dialog->ChosenHit()->Key, 1);
}

// After every search the columns fit its hits: grown for long texts, back for short ones; a
// column the user sized by hand keeps that width.
TEST_F(FindTest, TheColumnsFitEachSearchsHitsAndKeepTheUsersWidth)
{
    const QString longItem = QStringLiteral("A subject of a memo that runs long: ") +
                             QString(40, QChar(0x6771)) +
                             QStringLiteral(" \u0645\u0631\u062D\u0628\u0627");
    SearchCandidate wide = Memo(5, "", "wide ones", false);
    wide.Item = longItem;
    wide.Spec = QStringLiteral(
        "\u041F\u0420\u0418\u0412\u0415\u0422 detail, a long one as well, with more");
    section->Memos = {wide, Memo(6, "Short", "narrow ones", false)};
    Open();
    dialog->resize(2400, 500);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTreeWidget& list = List();
    const QFontMetrics metrics(list.font());
    Search("wide");
    QApplication::processEvents();
    EXPECT_GT(list.columnWidth(1), metrics.horizontalAdvance(longItem));
    EXPECT_GT(list.columnWidth(2), metrics.horizontalAdvance(wide.Spec));
    const int section = list.columnWidth(0);
    EXPECT_GT(section, metrics.horizontalAdvance(list.topLevelItem(0)->text(0)));

    // The user narrows the detail column; the next search keeps it so.
    list.header()->resizeSection(2, 90);
    Search("narrow");
    QApplication::processEvents();
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Short")});
    EXPECT_EQ(list.columnWidth(2), 90);
    EXPECT_EQ(list.columnWidth(0), section);
    // The item column, with the spare width, ends where the detail column starts.
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2),
              list.viewport()->width());
}

TEST_F(FindTest, TwoSearchesLeaveTheDialogAtOneHeight)
{
    section->Memos = {Memo(5, "Shopping", "milk", false)};
    Open();
    Search("milk");
    const int height = dialog->height();
    Search("milk");
    EXPECT_EQ(dialog->height(), height);
}

TEST_F(FindTest, GoToHandsTheChosenHitToItsSection)
{
    section->Memos = {Memo(5, "Shopping", "milk", false, QDate(2031, 2, 3)),
                      Memo(8, "Milk run", "", false)};
    Open();
    Search("milk");
    List().setCurrentItem(List().topLevelItem(1));
    Button("cmdGoto").click();
    ASSERT_TRUE(dialog->ChosenHit());
    const SearchHit hit = *dialog->ChosenHit();
    EXPECT_EQ(hit.Key, 8);
    EXPECT_EQ(hit.SectionKey, QStringLiteral("14"));

    // The switch refused (no main window switches here): the hit is not opened.
    GoToSearchHit(hit);
    EXPECT_TRUE(section->Opened.empty());
    // The section shown already: the hit goes to it.
    Session().CurrentSection = kMemos;
    GoToSearchHit(hit);
    ASSERT_EQ(section->Opened.size(), 1u);
    EXPECT_EQ(section->Opened.front().Key, 8);
    Session().CurrentSection = 0;
}

// The dialog opens wide enough for the result list's three columns side by side, the first
// search shows them all without a sideways scroll bar, and Enter on a hit goes to it.
TEST_F(FindTest, OpensWideEnoughForItsColumnsAndEnterGoesToAHit)
{
    section->Memos = {Memo(5, "Shopping", "milk", false), Memo(8, "Milk run", "", false)};
    Open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const int columns = TwipsToPixelsX(1200 + 3600 + 2700, dialog.get());
    EXPECT_GT(dialog->width(), columns);
    const int opened = dialog->width();
    Search("milk");
    QApplication::processEvents();
    EXPECT_EQ(dialog->width(), opened);
    QTreeWidget& list = List();
    for (int column = 0; column < 3; ++column) {
        EXPECT_GT(list.columnWidth(column), 0) << column;
        EXPECT_LE(list.header()->sectionViewportPosition(column) + list.columnWidth(column),
                  list.viewport()->width())
            << column;
    }
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);

    list.setFocus();
    list.setCurrentItem(list.topLevelItem(1));
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_TRUE(dialog->ChosenHit());
    EXPECT_EQ(dialog->ChosenHit()->Key, 8);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(SearchHitSection, ReadsTheSectionKey)
{
    const std::pair<const char*, int> cases[] = {{"11", 11}, {"16", 16}, {"$0", 17}, {"$255", 17},
                                                 {"17", 0},  {"x", 0},   {"", 0}};
    for (const auto& [key, code] : cases)
        EXPECT_EQ(SearchHitSection(QString::fromLatin1(key)), code) << key;
}

// A name stored with "?" for the characters the stored form lacks is found by the name as typed;
// the detail column is as wide as its longest text.
TEST_F(FindTest, ANameIsFoundAndItsDetailShowsWhole)
{
    SearchCandidate contact = Memo(9, "Dvo?ák, Antonín", "Dvo?ák", false);
    contact.Spec = QStringLiteral("+420 123 456 789  [Mobile], antonin.dvorak@example.org");
    section->Memos = {contact, Memo(10, "Dvorak keyboard", "", false)};
    Open();
    dialog->resize(600, 400);
    Search("Antonín");
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Dvo?ák, Antonín")});
    const QFontMetrics metrics(List().font());
    EXPECT_GT(List().columnWidth(2), metrics.horizontalAdvance(contact.Spec));
    dialog->show();
    SaveScreenshot(*dialog, QStringLiteral("frmFind"));
}

// A character the file cannot store was kept as "?": searched for, it would find every question
// mark. The search finds nothing, and the message names the characters; without regard to case
// a character one of whose cases the file stores (the Greek mu, the capital sharp s) is found.
TEST_F(FindTest, AQueryWithACharacterTheFileCannotStoreFindsNothingAndSaysWhy)
{
    section->Memos = {Memo(9, "Dvo?ák, Antonín", "Why? Because.", false),
                      Memo(10, "Really??", "µ-Maß, Hauptstraße", false)};
    Open();
    Search("Really");
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Really??")});
    const struct {
        const char* text;
        bool caseSensitive;
        QString message;
    } cases[] = {
        {"\xF0\x9F\x98\x80", false,
         QStringLiteral("The database cannot store the character \"\U0001F600\", so no record "
                        "holds it.\r\nNothing was searched: take it out of the text to find.")},
        {"ř ", false,
         QStringLiteral("The database cannot store the character \"ř\", so no record holds "
                        "it.\r\nNothing was searched: take it out of the text to find.")},
        {"Dvořák Łódź", true,
         QStringLiteral("The database cannot store the characters \"ř\", \"Ł\", \"ź\", so no "
                        "record holds them.\r\nNothing was searched: take them out of the text "
                        "to find.")},
        {"μ-MASS", true,
         QStringLiteral("The database cannot store the character \"μ\", so no record holds "
                        "it.\r\nNothing was searched: take it out of the text to find.")},
    };
    for (const auto& c : cases) {
        hooks.messages.clear();
        Control<QCheckBox>(QStringLiteral("chkCaseSensitive")).setChecked(c.caseSensitive);
        Search(c.text);
        EXPECT_EQ(List().topLevelItemCount(), 0) << c.text;
        ASSERT_EQ(hooks.messages.size(), 1) << c.text;
        EXPECT_EQ(hooks.messages.front(), c.message);
    }
    hooks.messages.clear();
    Control<QCheckBox>(QStringLiteral("chkCaseSensitive")).setChecked(false);
    Search("μ-MASS"); // the Greek mu, "ss" for the sharp s
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Really??")});
    Search("STRASSE");
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Really??")});
    EXPECT_TRUE(hooks.messages.isEmpty());
}

namespace {

const QString kSearchTyped = QStringLiteral("Gy\u0151ri \u041f\u0420\u0418\u0412\u0415\u0422");

} // namespace

// The idle time-out covers a search that holds a typed text: the hits go, the private ones with
// the rest, and the text comes back after the passphrase.
TEST_F(FindTest, TheCoverLetsGoOfTheHitsAndThePassphraseGivesTheTypedTextBack)
{
    bool passphraseRight = false;
    EditorFrame::Hooks().VerifyPassphrase = [&] { return passphraseRight; };
    Session().ShowPrivate = true;
    section->Memos = {Memo(5, "Shopping", "milk", false),
                      Memo(6, "Secret", "Milk of the moon", true)};
    Open();
    dialog->show();
    Search("milk");
    ASSERT_EQ(Items(), QStringList({QStringLiteral("Shopping"), QStringLiteral("Secret")}));
    // The next text typed, not yet searched for.
    auto& text = Control<QLineEdit>(QStringLiteral("txtFind"));
    text.clear();
    text.setFocus();
    TypeText(&text, kSearchTyped);
    ASSERT_EQ(text.text(), kSearchTyped);
    ASSERT_TRUE(dialog->HoldsChanges());

    dialog->Cover();
    EXPECT_TRUE(dialog->Covered());
    EXPECT_TRUE(text.text().isEmpty());
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_TRUE(Control<QLabel>(QStringLiteral("lblSummary")).text().isEmpty());
    auto* resume = dialog->findChild<QPushButton*>(QStringLiteral("cmdResume"));
    ASSERT_NE(resume, nullptr);
    resume->click();
    EXPECT_TRUE(dialog->Covered()) << "a wrong passphrase keeps the cover";

    passphraseRight = true;
    resume->click();
    EXPECT_FALSE(dialog->Covered());
    EXPECT_EQ(text.text(), kSearchTyped);
    // The hits are not listed again: the search is run anew.
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_TRUE(Button("cmdFind").isEnabled());
    EXPECT_FALSE(Button("cmdGoto").isEnabled());
    Search("moon");
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Secret")});
}

TEST_F(FindTest, TheCoverDuringALongSearchStopsItAndListsNothingBeneath)
{
    EditorFrame::Hooks().VerifyPassphrase = [] { return true; };
    section->Endless = true;
    Open();
    dialog->show();
    QTimer::singleShot(50, dialog.get(), [this] { dialog->Cover(); });
    Search("needle");
    ASSERT_LT(section->handed, TinySection::kBound) << "the cover did not stop the search";
    EXPECT_TRUE(dialog->Covered());
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_TRUE(Control<QLabel>(QStringLiteral("lblSummary")).text().isEmpty());
    EXPECT_TRUE(Control<QLineEdit>(QStringLiteral("txtFind")).text().isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    dialog->findChild<QPushButton*>(QStringLiteral("cmdResume"))->click();
    EXPECT_FALSE(dialog->Covered());
    EXPECT_EQ(Control<QLineEdit>(QStringLiteral("txtFind")).text(), QStringLiteral("needle"));
    EXPECT_TRUE(Button("cmdFind").isEnabled());
    EXPECT_FALSE(Button("cmdGoto").isEnabled());
    EXPECT_TRUE(List().isEnabled());
}

// A search holds no work of the user's: every way out closes it at once, covered or not.
TEST_F(FindTest, EveryWayOutLeavesATypedSearchWithoutAQuestion)
{
    const std::pair<const char*, std::function<void(frmFind&)>> ways[] = {
        {"Esc key",
         [](frmFind& d) {
             QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
         }},
        {"Cancel button",
         [](frmFind& d) { d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); }},
        {"title-bar button or Alt+F4", [](frmFind& d) { d.windowHandle()->close(); }},
        {"the program's exit", [](frmFind&) { EXPECT_TRUE(EditorFrame::LeaveOpenEditors()); }},
    };
    ScriptedShell shell;
    shell.answers = {MessageAnswer::No, MessageAnswer::No};
    for (const bool covered : {false, true}) {
        for (const auto& [name, leave] : ways) {
            // The cover lies over the buttons.
            if (covered && std::string(name) == "Cancel button")
                continue;
            SCOPED_TRACE(std::string(name) + (covered ? ", covered" : ""));
            Open();
            dialog->show();
            Control<QLineEdit>(QStringLiteral("txtFind")).setFocus();
            TypeText(&Control<QLineEdit>(QStringLiteral("txtFind")), kSearchTyped);
            if (covered)
                dialog->Cover();
            leave(*dialog);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_FALSE(dialog->ChosenHit());
            EXPECT_TRUE(shell.messages.empty());
            EXPECT_TRUE(hooks.messages.isEmpty());
            EXPECT_FALSE(EditorFrame::AnyCovered());
        }
    }
}

TEST_F(FindTest, TheCoverLetsGoOfNoTypedTextUnwiped)
{
    if (!FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    Open();
    dialog->show();
    auto& text = Control<QLineEdit>(QStringLiteral("txtFind"));
    text.setFocus();
    TypeText(&text, QStringLiteral("zQvRk") + kSearchTyped + QString(100, QLatin1Char('m')));
    std::vector<std::string> found;
    {
        FreedTextWatch watch("zQvRk");
        dialog->Cover();
        found = watch.Stop();
    }
    EXPECT_TRUE(found.empty()) << found.front();
}
