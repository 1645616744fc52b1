// The confidential records window driven by its control names on a real keyed database: the
// kinds, the list and the pane, new, edit and delete through the dialog, plain passwords, the
// keys, and what reaches the clipboard.
#include "NoteDialogFixture.h"
#include "notes/records/ConfidentialKinds.h"
#include "notes/records/ConfidentialState.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/view/ConfidentialModule.h"
#include "notes/view/frmClassified.h"
#include "platform/DateTime.h"
#include "shell/controls/AddressBox.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/services/MainWindowServices.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmMDI.h"
#include "support/Screenshot.h"
#include "support/SystemLocales.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <map>

using namespace kv;
using namespace kvtest;

namespace {

// Each test calls Open() before the other helpers, because they look up controls through window.
// Dialogs are answered by functions queued in scripts, and message boxes by the answers set in
// shell, both before the action that needs them.
class ConfidentialWindow : public NoteDialogTest {
protected:
    ConfidentialWindow()
    {
        // Wiped here and again at the end, so a test neither starts with cached records nor leaves
        // its own behind.
        WipeRecordCache();
        me = Session().CurrentUser.Number;
    }
    ~ConfidentialWindow() override
    {
        // The window goes first. Left to member destruction it would outlive this body, and so the
        // cache and the state that are reset next.
        window.reset();
        WipeRecordCache();
        // The chosen kind lives in state outside the window. Without the reset the next test would
        // start on this test's kind, while AtLoadOnlyTheKindsShow expects 0.
        ConfidentialState() = ConfidentialStateValues();
    }

    // The window is built but not shown, so tests that depend on real layout, focus or mouse
    // positions call show() or Activate themselves. A second call builds the new window before the
    // old one is destroyed.
    frmClassified& Open()
    {
        window = std::make_unique<frmClassified>();
        window->resize(1100, 700);
        return *window;
    }

    Database& Db() { return Session().CurrentDatabase; }

    // Stores a record directly, without the dialog, and returns its key. The privacy flag is set
    // outright because records made in the dialog start private, while most tests here want an
    // open one. A failed save is reported but does not stop the test.
    std::int32_t Add(int kind, std::array<QString, 5> fields, bool isPrivate = false)
    {
        ConfidentialRecord record = NewConfidentialRecord(kind, me);
        record.Private = isPrivate;
        // The notes are built from record.Fields, since the parameter has been moved from after
        // this line. A title "Alpha" gives the note "note of Alpha".
        record.Fields = std::move(fields);
        record.Notes = QStringLiteral("note of ") + record.Fields[0];
        EXPECT_TRUE(SaveConfidential(Db(), record, me, now).ok());
        return record.Key;
    }

    // Reads past the window, straight from the database. An empty result means any outcome other
    // than Loaded, so it cannot tell a deleted record from an unreadable one.
    std::optional<ConfidentialRecord> Stored(std::int32_t key)
    {
        ConfidentialRecord record;
        if (LoadConfidential(Db(), key, record) != NoteLoad::Loaded)
            return std::nullopt;
        return record;
    }

    // The payload exactly as stored, or an empty string when the row is missing. Comparing it
    // before and after an action shows whether the row's payload was written again, which equal
    // field texts would not.
    kv::ByteString Cipher(std::int32_t key)
    {
        Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT fEtx FROM tt WHERE fPK=?"),
                                          dbOpenSnapshot, {DbValue(key)});
        return rs.Eof() ? kv::ByteString() : rs.Value(0).AsBytes();
    }

    // Texts run from top to bottom, so comparing the result checks the order as well as the
    // content.
    QStringList ListTexts()
    {
        QStringList texts;
        auto* list = Child<QListWidget>(*window, "ListSelect");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    QListWidget* List() { return Child<QListWidget>(*window, "ListSelect"); }
    // Empty when nothing is selected, which keeps the comparisons free of null checks.
    QString Selected()
    {
        QListWidgetItem* item = List()->currentItem();
        return item ? item->text() : QString();
    }
    QWidget* Control(const QString& name) { return Child<QWidget>(*window, name); }
    // Asks whether the control would be visible if the window were, so it works on a window that
    // was not shown. A hidden parent such as padFrame makes it false, which is where InPane
    // differs.
    bool Shown(const QString& name) { return Control(name)->isVisibleTo(window.get()); }
    // Shown within the record pane, whether the pane shows or not.
    bool InPane(const QString& name) { return !Control(name)->isHidden(); }
    // Takes the control's index from 0, one less than the field number: Box(3) is field 4. Index 1
    // is not read through here, because the second field can be several lines tall and its text is
    // read with TextOf.
    QLineEdit* Box(int i) { return Child<QLineEdit>(*window, QStringLiteral("txtCtl_%1").arg(i)); }
    // The field numbers (1 to 5) whose boxes mask now.
    std::vector<int> Masked()
    {
        // Hidden boxes are examined too, so a mask left over from an earlier kind would show up.
        // With only index 4 masked the result is {5}.
        std::vector<int> masked;
        for (int i : {0, 2, 3, 4})
            if (Box(i)->echoMode() == QLineEdit::Password)
                masked.push_back(i + 1);
        return masked;
    }

    // The dialog's script: the texts set by control name, then OK (or Esc); what it opened with
    // is kept in opened.
    std::function<void(QDialog&)> Dialog(std::map<QString, QString> texts, bool ok = true)
    {
        // texts and ok are captured by value because the function runs later, when the dialog
        // opens and Dialog() has long returned.
        return [this, texts, ok](QDialog& dialog) {
            opened.clear();
            // Read before any text is set, so opened holds what the window handed to the dialog
            // and not what the script typed.
            for (const char* name :
                 {"txtCtl_0", "txtCtl_1", "txtCtl_2", "txtCtl_3", "txtCtl_4", "tmpTxt", "txtNotes"})
                opened[QLatin1String(name)] = TextOf(dialog, name);
            // The tag carries the key of the record being edited, or -1 for a new one.
            opened[QStringLiteral("Tag")] =
                Child<QWidget>(dialog, "txtNotes")->property(ControlTagProperty).toString();
            opened[QStringLiteral("ctlPrivate")] =
                Child<QCheckBox>(dialog, "ctlPrivate")->isChecked() ? QStringLiteral("ticked")
                                                                    : QString();
            // The map hands out the names in sorted order, not in the order written. An entry for
            // ctlPrivate toggles the box whatever its text is, and a name that matches no text
            // control is passed over silently.
            for (const auto& [name, text] : texts) {
                if (name == QLatin1String("ctlPrivate"))
                    Click(dialog, "ctlPrivate");
                else if (auto* line = dialog.findChild<QLineEdit*>(name))
                    line->setText(text);
                else if (auto* plain = dialog.findChild<QPlainTextEdit*>(name))
                    plain->setPlainText(text);
            }
            Click(dialog, ok ? "cmdOK" : "cmdEsc");
        };
    }

    // Null until Open() runs, and the control helpers dereference it.
    std::unique_ptr<frmClassified> window;
    // Initial texts by control name, plus the entries "Tag" and "ctlPrivate". Each run of a dialog
    // script replaces them.
    std::map<QString, QString> opened;
    std::uint8_t me = 0;
    // Fixed, so that the "Last modified" text of records stored by Add can be compared exactly.
    QDateTime now = MakeDateTime(QDate(2024, 5, 15), QTime(14, 30));
};

// Lower case because it is compared as a string with QColor::name(), which gives lower-case hex
// digits.
const QString kYellow = QStringLiteral("#ffff00");

} // namespace

TEST_F(ConfidentialWindow, AtLoadOnlyTheKindsShow)
{
    frmClassified& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Confidential"));
    EXPECT_TRUE(Child<QPushButton>(w, "cat_0")->isChecked());
    // cat_0 is checked yet hidden: it stands for no kind chosen, so none of the visible buttons
    // appears pressed at the start.
    for (const char* hidden : {"cat_0", "cmdAdd", "padFrame", "ListSelect"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    EXPECT_EQ(ConfidentialState().CurrentConfidentialKind, 0);

    // The kinds stand in the columns of their headings, top to bottom.
    struct Place {
        // group is the index of the heading above the button, row the number of row steps below
        // the first button.
        int kind, group, row;
    };
    // A sample of the buttons with at least one from each column. Kind 4, for instance, must stand
    // under heading 0 at the height of cat_1 plus three row heights.
    const Place places[] = {{1, 0, 0}, {4, 0, 3},  {5, 1, 0},  {8, 1, 3},  {16, 2, 0},
                            {9, 2, 1}, {11, 2, 3}, {12, 3, 0}, {13, 3, 1}, {15, 4, 1}};
    const QString headings[] = {" INTERNET", " ECONOMY", " PRODUCTS", " PERSONAL",
                                " MISCELLANEOUS"};
    // Kinds 1 and 2 are neighbours in one column, so their distance is one row. A zero here would
    // put all rows at the same height and make the checks below meaningless, hence the ASSERT.
    const int rowHeight = Control("cat_2")->y() - Control("cat_1")->y();
    ASSERT_GT(rowHeight, 0);
    for (const Place& p : places) {
        SCOPED_TRACE(p.kind);
        const QRect button = Control(QStringLiteral("cat_%1").arg(p.kind))->geometry();
        auto* heading = Child<QLabel>(w, QStringLiteral("lblMainCategory_%1").arg(p.group));
        EXPECT_EQ(heading->text(), headings[p.group]);
        EXPECT_EQ(button.x(), heading->x());
        EXPECT_EQ(button.y(), Control("cat_1")->y() + p.row * rowHeight);
        EXPECT_EQ(Child<QPushButton>(w, QStringLiteral("cat_%1").arg(p.kind))->text(),
                  ConfidentialKindCaption(p.kind));
    }
    for (int kind : {1, 3, 8, 12})
        EXPECT_FALSE(Control(QStringLiteral("cat_%1").arg(kind))->toolTip().isEmpty());

    // Kind 0 from code, and Ctrl+N, do nothing; Down chooses Web Login.
    w.cat_Click(0);
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(ConfidentialState().CurrentConfidentialKind, 0);
    EXPECT_TRUE(scripts.empty());
    // The key starts from the hidden cat_0, so one step down lands on kind 1.
    QTest::keyClick(&w, Qt::Key_Down);
    EXPECT_EQ(ConfidentialState().CurrentConfidentialKind, 1);
    EXPECT_TRUE(Child<QPushButton>(w, "cat_1")->isChecked());
    EXPECT_TRUE(Shown("cmdAdd"));
    EXPECT_FALSE(Shown("padFrame")) << "no records";
}

TEST_F(ConfidentialWindow, ChoosingAKindLaysOutItsFields)
{
    frmClassified& w = Open();
    // The number of labels decides how many of the five fields must show, masked holds field
    // numbers counted from 1, and factor is the height of the second field in single lines.
    struct Case {
        int kind;
        const char* heading;
        std::vector<const char*> labels;
        std::vector<int> masked;
        const char* notes;
        int factor;
    };
    // All cases run in one window, so each also checks that the layout before it is undone: kind 7
    // shows five fields and masks the fifth, kind 5 then masks none, and kind 1 is back to four
    // fields.
    const Case cases[] = {
        {3,
         "Category:  ISP ACCOUNTS",
         {"Name", "URL", "Login / User ID", "Password"},
         {4},
         "Note",
         1},
        {15,
         "Category:  OTHER",
         {"Name", "Description", "Other Info", "Password/PIN"},
         {4},
         "Note",
         2},
        {11,
         "Category:  MOBILE PHONE SIM",
         {"Phone Company", "Phone Number", "PIN", "PUK"},
         {3},
         "Note",
         1},
        {7,
         "Category:  CREDIT CARDS",
         {"Card Name", "Number", "Exp. Date", "Security Code", "PIN Code"},
         {5},
         "Note",
         1},
        {5,
         "Category:  BANK ACCOUNTS",
         {"Bank", "Address", "Bank Routing Number", "Account Holder", "Account Number"},
         {},
         "Other Info",
         3},
        {1, "Category:  WEB LOGIN", {"Name", "URL", "User ID", "Password"}, {4}, "Note", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        w.cat_Click(c.kind);
        EXPECT_EQ(ConfidentialState().CurrentConfidentialKind, c.kind);
        EXPECT_EQ(Child<QLabel>(w, "lblCategory")->text(), QLatin1String(c.heading));
        for (std::size_t i = 0; i < 5; ++i) {
            // Kind 3 has four labels, so indexes 0 to 3 must show and index 4 must be hidden.
            const bool shown = i < c.labels.size();
            const auto name = QStringLiteral("lblTxt_%1").arg(i);
            EXPECT_EQ(InPane(name), shown) << i;
            EXPECT_EQ(InPane(QStringLiteral("txtCtl_%1").arg(i)), shown);
            if (shown) {
                EXPECT_EQ(Child<QLabel>(w, name)->text(), QLatin1String(c.labels[i]));
            }
        }
        EXPECT_EQ(Masked(), c.masked);
        // The plain-password box is offered just where there is something to unmask.
        EXPECT_EQ(InPane("chkPlainPW"), !c.masked.empty());
        EXPECT_EQ(Child<QLabel>(w, "lblNotes")->text(), QLatin1String(c.notes));
        // The second field is the kind's factor of single lines tall; the others follow it.
        const QRect second = Control("txtCtl_1")->geometry();
        // The tolerance grows with the factor, one pixel per line for rounding. With a single line
        // of 20 pixels and factor 3, heights from 57 to 63 pass.
        EXPECT_NEAR(second.height(), c.factor * Box(3)->height(), c.factor);
        EXPECT_GT(Box(2)->y(), second.bottom());
        // Starts at 0 so the hidden button is covered as well. Exactly the chosen kind may be
        // yellow, which also proves that the previous one lost its colour.
        for (int kind = 0; kind <= ConfidentialKindCount; ++kind) {
            const QColor colour = Child<QPushButton>(w, QStringLiteral("cat_%1").arg(kind))
                                      ->palette()
                                      .color(QPalette::Button);
            EXPECT_EQ(colour.name() == kYellow, kind == c.kind) << kind;
        }
    }
}

// The records are added out of title order, so a list that merely kept the order of adding would
// fail.
TEST_F(ConfidentialWindow, TheListShowsTheKindsRecordsByTitleAndFollowsThePrivateSwitch)
{
    Add(1, {QStringLiteral("beta"),
            QStringLiteral("b.example"),
            QStringLiteral("bee"),
            QStringLiteral("pw-b"),
            {}});
    const std::int32_t alpha = Add(1, {QStringLiteral("Alpha"),
                                       QStringLiteral("a.example"),
                                       QStringLiteral("ay"),
                                       QStringLiteral("pw-a"),
                                       {}});
    Add(1, {QStringLiteral("gamma"), {}, {}, {}, {}}, true);
    Add(2, {QStringLiteral("Other kind"), {}, {}, {}, {}});
    Add(4, {QStringLiteral("Private only"), {}, {}, {}, {}}, true);

    frmClassified& w = Open();
    // Used directly and not registered; it is here for RefreshPrivate alone.
    ConfidentialModule module;
    w.cat_Click(1);
    EXPECT_EQ(ListTexts(), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(Selected(), QStringLiteral("Alpha"));
    EXPECT_TRUE(Shown("ListSelect"));
    EXPECT_TRUE(Shown("padFrame"));
    // The first row is selected when a kind is chosen, and the pane follows it without a click.
    EXPECT_EQ(w.ShownRecord(), alpha);
    EXPECT_EQ(Box(0)->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(TextOf(w, "txtCtl_1"), QStringLiteral("a.example"));
    EXPECT_EQ(Box(3)->text(), QStringLiteral("pw-a"));
    EXPECT_EQ(TextOf(w, "txtNotes"), QStringLiteral("note of Alpha"));
    EXPECT_EQ(Control("txtNotes")->property(ControlTagProperty).toString(), QString::number(alpha));
    EXPECT_FALSE(Child<QCheckBox>(w, "ctlPrivate")->isChecked());
    // The fixture's time of 14:30 on 15 May 2024 in the short US format.
    EXPECT_EQ(Child<QLabel>(w, "lblLastModified")->text(),
              QStringLiteral("Last modified: 5/15/24 2:30:00 PM"));

    // Moving the current row from code drives the pane just as choosing it by hand would.
    List()->setCurrentRow(2);
    EXPECT_EQ(Box(0)->text(), QStringLiteral("gamma"));
    EXPECT_TRUE(Child<QCheckBox>(w, "ctlPrivate")->isChecked());

    // The main window's private switch reads the list again.
    Session().ShowPrivate = false;
    // Changing the session flag does not touch an open window; this call makes it read the list
    // again. gamma, the private record shown in the pane, drops out.
    module.RefreshPrivate(&w);
    EXPECT_EQ(ListTexts(), (QStringList{"Alpha", "beta"}));

    // A kind whose only records are hidden offers New Record only.
    w.cat_Click(4);
    EXPECT_TRUE(Shown("cmdAdd"));
    EXPECT_FALSE(Shown("ListSelect"));
    EXPECT_FALSE(Shown("padFrame"));
}

TEST_F(ConfidentialWindow, ANewRecordIsMadeInTheDialogOrLeftUnmade)
{
    frmClassified& w = Open();
    w.cat_Click(7);
    // The script has to be queued before the click, because the dialog opens and closes within it.
    // When Click returns, the record is stored and the list rebuilt.
    scripts.push_back(Dialog({{"txtCtl_0", "Visa"}, {"txtCtl_1", "4111"}, {"txtCtl_4", "9876"}}));
    Click(w, "cmdAdd");
    EXPECT_EQ(opened["txtCtl_0"], QString());
    EXPECT_EQ(opened["Tag"], QStringLiteral("-1"));
    EXPECT_EQ(opened["ctlPrivate"], QStringLiteral("ticked")) << "new records start private";
    EXPECT_EQ(ListTexts(), QStringList{"Visa"});
    EXPECT_EQ(Selected(), QStringLiteral("Visa"));
    // An ASSERT, since the key is dereferenced on the next line.
    ASSERT_TRUE(w.ShownRecord());
    const std::optional<ConfidentialRecord> stored = Stored(*w.ShownRecord());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Kind, 7);
    EXPECT_TRUE(stored->Private);
    // Index 4 of the stored fields, Box(4) and field number 5 in Masked() are the same PIN field,
    // counted from 0 or from 1.
    EXPECT_EQ(stored->Fields[4], QStringLiteral("9876"));
    EXPECT_EQ(Box(4)->text(), QStringLiteral("9876"));
    EXPECT_EQ(Masked(), std::vector<int>{5});

    // Left with Esc: nothing stored, the pane hidden, the list without a selection.
    scripts.push_back(Dialog({}, false));
    Click(w, "cmdAdd");
    EXPECT_EQ(ListTexts(), QStringList{"Visa"});
    EXPECT_FALSE(Shown("padFrame"));
    EXPECT_TRUE(Shown("ListSelect"));
    EXPECT_EQ(List()->currentRow(), -1);
    // Nothing is shown, so Ctrl+E and Ctrl+D do nothing.
    QTest::keyClick(List(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(List(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(Messages().isEmpty());
    // One row, the Visa record: the dialog left with Esc added none, and Ctrl+D removed none.
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=16")), 1);

    // In a kind without records the list goes too.
    w.cat_Click(8);
    scripts.push_back(Dialog({}, false));
    Click(w, "cmdAdd");
    EXPECT_FALSE(Shown("ListSelect"));
    EXPECT_FALSE(Shown("padFrame"));
}

// Follows one record by its key through three edits, so a save that added a second record instead
// of changing the first would be noticed.
TEST_F(ConfidentialWindow, EditingReloadsThePaneOrRebuildsTheList)
{
    const std::int32_t bravo =
        Add(1, {QStringLiteral("Bravo"), {}, QStringLiteral("me"), QStringLiteral("old"), {}});
    Add(1, {QStringLiteral("Charlie"), {}, {}, {}, {}});
    frmClassified& w = Open();
    w.cat_Click(1);
    ASSERT_EQ(Selected(), QStringLiteral("Bravo"));

    // The title stays: the pane is read again.
    scripts.push_back(Dialog({{"txtCtl_3", "new"}}));
    Click(w, "cmdEdit");
    EXPECT_EQ(opened["txtCtl_3"], QStringLiteral("old"));
    EXPECT_EQ(opened["Tag"], QString::number(bravo));
    EXPECT_EQ(Box(3)->text(), QStringLiteral("new"));
    EXPECT_EQ(Stored(bravo)->Fields[3], QStringLiteral("new"));
    EXPECT_EQ(Selected(), QStringLiteral("Bravo"));

    // A new title: the list is built again, sorted, with the record selected.
    scripts.push_back(Dialog({{"txtCtl_0", "Delta"}}));
    Click(w, "cmdEdit");
    EXPECT_EQ(ListTexts(), (QStringList{"Charlie", "Delta"}));
    EXPECT_EQ(Selected(), QStringLiteral("Delta"));
    // Bravo stood in row 0 and Delta sorts after Charlie into row 1, so the selection has to
    // follow the key and not the row.
    EXPECT_EQ(w.ShownRecord(), bravo);

    // OK without a change stores nothing.
    const kv::ByteString before = Cipher(bravo);
    scripts.push_back(Dialog({}));
    Click(w, "cmdEdit");
    EXPECT_EQ(Cipher(bravo), before);
}

TEST_F(ConfidentialWindow, TheDialogLiesOverThePane)
{
    // The line break in the second field shows that the dialog keeps several lines and does not
    // flatten them.
    Add(5, {QStringLiteral("First Bank"), QStringLiteral("1 Main St\nSpringfield"), {}, {}, {}});
    frmClassified& w = Open();
    // Sized and shown, because the test compares real geometries.
    w.resize(1200, 900);
    w.show();
    w.cat_Click(5);
    QWidget* pane = Control("padFrame");
    // Capturing pane by reference works because the script runs inside the Click below, while the
    // locals are still alive.
    scripts.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.size(), pane->size());
        for (const char* name : {"lblCategory", "ctlPrivate", "lblTxt_0", "txtCtl_0", "lblTxt_4",
                                 "txtCtl_4", "lblNotes", "txtNotes"}) {
            SCOPED_TRACE(name);
            // geometry() is relative to the parent. With dialog and pane of equal size, equal
            // values mean that each control keeps its place when the dialog covers the pane.
            EXPECT_EQ(Child<QWidget>(dialog, name)->geometry(),
                      Child<QWidget>(*pane, name)->geometry());
        }
        // In the dialog the second field of this kind is edited in tmpTxt, which therefore takes
        // the place of the pane's txtCtl_1.
        EXPECT_EQ(Child<QWidget>(dialog, "tmpTxt")->geometry(),
                  Child<QWidget>(*pane, "txtCtl_1")->geometry());
        EXPECT_EQ(TextOf(dialog, "tmpTxt"), QStringLiteral("1 Main St\nSpringfield"));
        dialog.reject();
    });
    Click(w, "cmdEdit");
    // An empty queue proves that the dialog did open. Otherwise the checks inside the script would
    // have been skipped without a failure.
    EXPECT_TRUE(scripts.empty());
}

TEST_F(ConfidentialWindow, DeletingAsksWithTheTitle)
{
    Add(1, {QStringLiteral("Keep"), {}, {}, {}, {}});
    const std::int32_t gone = Add(1, {QStringLiteral("Only"), {}, {}, {}, {}});
    Add(2, {QStringLiteral("Last"), {}, {}, {}, {}});
    frmClassified& w = Open();
    w.cat_Click(1);
    // The list is sorted as Keep, Only, so row 1 is the record to delete and not the one selected
    // at first.
    List()->setCurrentRow(1);
    shell.answers = {MessageAnswer::Cancel};
    Click(w, "cmdDelete");
    // An ASSERT, because the checks after it index the first message.
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, QStringLiteral("Confirm deletion of record:\r\n\r\n   Only"));
    EXPECT_EQ(shell.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(Stored(gone));

    // The answer is set again for each question. This time the deletion is started by the key,
    // which must behave like the button.
    shell.answers = {MessageAnswer::Ok};
    QTest::keyClick(List(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(Stored(gone));
    EXPECT_EQ(ListTexts(), QStringList{"Keep"});
    EXPECT_EQ(Selected(), QStringLiteral("Keep"));
    EXPECT_TRUE(Shown("padFrame"));

    // The last record of a kind: list and pane go.
    w.cat_Click(2);
    shell.answers = {MessageAnswer::Ok};
    Click(w, "cmdDelete");
    EXPECT_FALSE(Shown("ListSelect"));
    EXPECT_FALSE(Shown("padFrame"));
    // Three records were stored and two deleted, so Keep alone remains.
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=16")), 1);
}

TEST_F(ConfidentialWindow, AnUnreadableRecordShowsNothingAndDeleteTakesItsOwnKey)
{
    const std::int32_t good =
        Add(1, {QStringLiteral("Good"), {}, {}, QStringLiteral("secret"), {}});
    // Its title sorts after Good, so the readable record is shown first and the test can check
    // that none of it lingers.
    const std::int32_t broken = Add(1, {QStringLiteral("Zulu"), {}, {}, {}, {}});
    // A payload that does not open under the row's key.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
              {DbValue(kv::ByteString("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d"
                                      "\x0e\x0f\x10")),
               DbValue(broken)});
    frmClassified& w = Open();
    w.cat_Click(1);
    // The broken record is still listed by title although its payload no longer opens, so the user
    // can select and delete it.
    ASSERT_EQ(ListTexts(), (QStringList{"Good", "Zulu"}));
    EXPECT_EQ(Box(3)->text(), QStringLiteral("secret"));

    List()->setCurrentRow(1);
    // A row is selected but no record is shown, so deletion has to take the key from the selected
    // row. A key remembered from the pane would be that of Good.
    EXPECT_FALSE(w.ShownRecord());
    // Field 4 matters most here: it held "secret" from the record shown before.
    for (int i : {0, 2, 3})
        EXPECT_TRUE(Box(i)->text().isEmpty()) << "nothing of the record shown before";
    EXPECT_FALSE(Control("cmdEdit")->isEnabled());
    Click(w, "cmdEdit");
    EXPECT_TRUE(scripts.empty());

    shell.answers = {MessageAnswer::Ok};
    Click(w, "cmdDelete");
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Confirm deletion of record:\r\n\r\n   Zulu")});
    EXPECT_TRUE(Stored(good));
    // Counts rows instead of calling Stored(), which would also come back empty for a record that
    // is still there but unreadable.
    EXPECT_EQ(CountRows(path, QStringLiteral("fPK=?"), {DbValue(broken)}), 0);
    EXPECT_EQ(ListTexts(), QStringList{"Good"});
    // Good is selected again after the deletion, and with a readable record Edit becomes
    // available.
    EXPECT_TRUE(Control("cmdEdit")->isEnabled());
}

TEST_F(ConfidentialWindow, ShowPlainPasswordUnmasksUntilCleared)
{
    frmClassified& w = Open();
    w.cat_Click(7);
    EXPECT_EQ(Masked(), std::vector<int>{5});
    Click(w, "chkPlainPW");
    EXPECT_TRUE(Masked().empty());
    w.cat_Click(15);
    EXPECT_TRUE(Masked().empty()) << "the tick holds for the next kind";
    // This kind masks nothing, so the box is hidden but keeps its tick for the next kind that has
    // one.
    w.cat_Click(5);
    EXPECT_FALSE(InPane("chkPlainPW"));
    EXPECT_TRUE(Child<QCheckBox>(w, "chkPlainPW")->isChecked());
    w.cat_Click(11);
    // Clears the tick set under kind 7, and the masks return at once for the kind now on show.
    Click(w, "chkPlainPW");
    EXPECT_EQ(Masked(), std::vector<int>{3}) << "PIN, not PUK";
    // The box for the PUK is not masked here, yet it carries the style too, so the mask character
    // is ready whenever a kind does mask that box. 63 is the character code of the question mark.
    EXPECT_TRUE(Box(3)->styleSheet().contains(QStringLiteral("password-character: 63")));
}

TEST_F(ConfidentialWindow, CtrlKeysRunNewEditAndDelete)
{
    Add(2, {QStringLiteral("Mail"), {}, {}, {}, {}});
    frmClassified& w = Open();
    w.cat_Click(2);
    struct Case {
        Qt::Key key;
        const char* tag; // the dialog opened for: a new record (-1) or the one shown
        std::size_t messages;
    };
    // New and Edit open the dialog and ask nothing; Delete opens no dialog and asks once. The
    // empty tag marks the case without a dialog.
    const Case cases[] = {{Qt::Key_N, "-1", 0}, {Qt::Key_E, "shown", 0}, {Qt::Key_D, "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Chosen again on each pass, because leaving a new record with Esc hides the pane and
        // clears the selection, and Ctrl+E would then have nothing to edit.
        w.cat_Click(2);
        opened.clear();
        shell.messages.clear();
        shell.answers = {MessageAnswer::Cancel};
        // Queued just for the cases that open a dialog. A script left over would fail the check
        // for an empty queue.
        if (*c.tag != '\0')
            scripts.push_back(Dialog({}, false));
        QTest::keyClick(List(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(scripts.empty());
        // The shown key is dereferenced in the Edit case alone. After the cancelled new record
        // nothing is shown, and there would be no key to read.
        const QString tag = QLatin1String(c.tag) == QLatin1String("shown")
                                ? QString::number(*w.ShownRecord())
                                : QLatin1String(c.tag);
        if (*c.tag != '\0') {
            EXPECT_EQ(opened["Tag"], tag);
        }
        EXPECT_EQ(shell.messages.size(), c.messages);
    }
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=16")), 1);
}

TEST_F(ConfidentialWindow, MaskedValuesLeaveOnlyThroughTheClipboardGuard)
{
    Add(7, {QStringLiteral("Visa 4111"), {}, {}, {}, QStringLiteral("9876")});
    ClipboardGuard guard(nullptr, [](QClipboard::Mode) { return true; });
    frmClassified& w = Open();
    w.cat_Click(7);
    // Focus and key presses reach a box reliably only in an active window.
    ASSERT_TRUE(Activate(w));
    // Puts a known text on the clipboard first, so a copy that did nothing is seen as "before" and
    // not mistaken for a success. The returned data belongs to the clipboard, and the caller reads
    // it before anything else is copied.
    const auto copy = [&](int field) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QLineEdit* box = Box(field);
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->mimeData();
    };

    // Masked, shown plain, and any other field: through the guard, marked secret, the wipe
    // armed.
    for (const auto& [field, plain] : {std::pair{4, false}, {4, true}, {0, true}}) {
        // Clicks only when the tick differs from what the case wants: not for the first, once for
        // the second, not for the third. The box therefore stays ticked after the loop.
        if (plain != Child<QCheckBox>(w, "chkPlainPW")->isChecked())
            Click(w, "chkPlainPW");
        // Stopped before each copy, so a running timer afterwards was started by this copy and not
        // by the one before.
        guard.timerClipboard()->stop();
        const QMimeData* data = copy(field);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), Box(field)->text());
        // Clipboard managers that honour this KDE format keep the text out of their history.
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        EXPECT_TRUE(guard.TimerArmed());
    }

    // A right click: the address-box menu for a word shown in clear; for a masked box only the
    // Edit commands, whose Copy goes through the guard.
    QWidget owner;
    // The menu is built on the local owner, so the pointer is cleared again before the test ends
    // and owner is destroyed.
    MainWindowServices().AddressBoxMenu = BuildAddressBoxMenu(&owner);
    int popups = 0;
    QStringList menus;
    // Takes the place of showing the menu, which would wait for a user. It records the menu's name
    // and, for a menu other than the address-box one, triggers its Copy at once if enabled.
    UiHooks().PopupMenu = [&](QMenu* menu) {
        ++popups;
        menus << menu->objectName();
        if (menu->objectName() != QLatin1String("mnuAddressBoxRC"))
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String("mnuEditCopy") && action->isEnabled())
                    action->trigger();
    };
    QTest::mouseClick(Box(0), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(w.HookedTextBox(), Box(0));
    // The word under the click is passed to the menu through DialogResult, so for a field in clear
    // it is filled.
    EXPECT_FALSE(DialogState().DialogResult.toString().isEmpty());
    // Removes the tick left by the loop, so the PIN in Box(4) is masked for the second right
    // click.
    Click(w, "chkPlainPW");
    // Emptied so that the word from the first click cannot pass for one taken from the masked box.
    DialogState().DialogResult = QVariant();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(Box(4), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(popups, 2);
    // The menu of Edit commands has no object name, which tells it apart from mnuAddressBoxRC.
    EXPECT_EQ(menus.back(), QString());
    EXPECT_FALSE(DialogState().DialogResult.isValid()) << "the PIN is not in the menu's word";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("9876"));
    EXPECT_EQ(w.HookedTextBox(), Box(4));
    MainWindowServices().AddressBoxMenu = nullptr;
    // Leaves no PIN on the clipboard after the test.
    guard.WipeClipboard();
}

TEST_F(ConfidentialWindow, TheSectionSwitchAsksItsPinAndThePrivateSwitchRefreshes)
{
    Add(1, {QStringLiteral("Open"), {}, {}, {}, {}});
    Add(1, {QStringLiteral("Hidden"), {}, {}, {}, {}}, true);
    // Shared between the registry and the test, which needs it to reach the window that the module
    // creates.
    auto module = std::make_shared<ConfidentialModule>();
    RegisterSectionModule(module);
    {
        // The inner block ends the main window's life before ClearSectionModules drops the modules
        // it works with.
        frmMDI main(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
        ASSERT_TRUE(main.MDIForm_Load());
        EXPECT_EQ(main.StartupFaults(), QStringList());
        // The PIN is typed back further down, so the test needs one to be set.
        ASSERT_FALSE(Session().UserOptions.Pin.isEmpty());
        // One bit per section, counted from code 11: a section with code 13 would be 1 << 2, or 4.
        // Setting it makes the switch to this section ask for the PIN.
        Session().UserOptions.PinApp = 1 << (ConfidentialSectionCode - 11);

        // A cancelled PIN leaves the records unseen.
        main.optSection_ButtonClick(ConfidentialSectionCode);
        // No entry was queued, which counts as cancelling. The window is not even created and the
        // section stays as it was.
        EXPECT_EQ(module->Window(), nullptr);
        EXPECT_EQ(Session().CurrentSection, 0);

        shell.entries = {Session().UserOptions.Pin};
        main.optSection_ButtonClick(ConfidentialSectionCode);
        ASSERT_NE(module->Window(), nullptr);
        EXPECT_EQ(Session().CurrentSection, ConfidentialSectionCode);
        frmClassified& w = *module->Window();
        w.cat_Click(1);
        // The texts are gathered by hand because ListTexts() reads the fixture's own window, which
        // this test does not open; this one belongs to the module.
        QStringList texts;
        auto* list = Child<QListWidget>(w, "ListSelect");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        EXPECT_EQ(texts, (QStringList{"Hidden", "Open"}));

        Session().ShowPrivate = false;
        // The flag takes effect through the main window here, not by calling the module as in the
        // list test. The list widget is refilled and not replaced, so list may still be used.
        main.HideShow();
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Open"));
    }
    ClearSectionModules();
}

TEST_F(ConfidentialWindow, APlainMaskedValueStaysOffTheX11Selection)
{
    // Selecting text fills a second clipboard on X11. Platforms without one have nothing to check.
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "no X11 selection on this platform";
    Add(7, {QStringLiteral("Visa"), {}, {}, {}, QStringLiteral("9876")});
    frmClassified& w = Open();
    w.cat_Click(7);
    w.show();
    // Shown plain on purpose, because Qt itself does not copy out of a box in password mode and
    // the test would then prove nothing.
    Click(w, "chkPlainPW");
    // A click selects the word under the caret, which a line box hands to the selection.
    QTest::mouseClick(Box(0), Qt::LeftButton, {}, QPoint(5, 5));
    // Shows that selecting in an ordinary box does reach the selection on this system, so the
    // check on the PIN below is not passed by a selection that never works.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("Visa"));
    QTest::mouseClick(Box(4), Qt::LeftButton, {}, QPoint(5, 5));
    // The PIN really is selected, so its absence from the X11 selection is not for want of
    // selected text.
    EXPECT_EQ(Box(4)->selectedText(), QStringLiteral("9876"));
    EXPECT_NE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("9876"));
}

// In a wide window the list is as wide as its titles need and the record pane, with its field
// boxes, takes the rest of the window's width.
TEST_F(ConfidentialWindow, TheListAndThePaneFillAWideWindow)
{
    // Long enough that a list of a narrow fixed width could not show it whole.
    const QString title = QStringLiteral("Online banking of the housing cooperative, second login");
    Add(1, {title, QStringLiteral("user"), {}, {}, {}});
    frmClassified& w = Open();
    w.resize(1600, 1000);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.cat_Click(1);
    // Measures the viewport, the part that shows text, and not the whole list with its frame.
    EXPECT_GT(List()->viewport()->width(), QFontMetrics(List()->font()).horizontalAdvance(title));
    QWidget* pane = Control("padFrame");
    EXPECT_GT(pane->x(), List()->geometry().right());
    // Allows up to about 20 pixels of margin at the window's right edge.
    EXPECT_GE(pane->geometry().right(), 1600 - 20);
    // The box's position counts from the pane's left edge, so it is compared with the pane's width
    // and not with the window's.
    EXPECT_GE(Box(0)->geometry().right(), pane->width() - 40);
    EXPECT_EQ(TextOf(*pane, "txtCtl_0"), title);
    SaveScreenshot(w, QStringLiteral("frmClassified"));
}

// "Last modified" beside the Show Plain Password box shows its date whole in every locale of the
// system, in the window's size inside the main window's smallest size (820 x 588), where its
// start was cut ("odified: ..." in sq_AL); it stays right of the box's caption and within
// Delete's right edge. A date too long for even the room there ends in "…" with the whole as its
// tip, never cut at its start.
TEST_F(ConfidentialWindow, LastModifiedShowsItsDateWholeInEveryLocale)
{
    // Looks for the first kind without a masked field. There the plain-password box is hidden, so
    // the label is tested both with and without that neighbour.
    int plainKind = 0;
    for (int kind = 1; kind <= ConfidentialKindCount && plainKind == 0; ++kind)
        if (!HasMaskedField(kind))
            plainKind = kind;
    ASSERT_NE(plainKind, 0);
    Add(1, {QStringLiteral("Posta Shqiptare"), {}, {}, {}, {}});
    Add(plainKind, {QStringLiteral("Sigurimi i makinës"), {}, {}, {}, {}});
    frmClassified& w = Open();
    w.resize(kvtest::SectionWindowAtLeastSize);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* label = Child<QLabel>(w, "lblLastModified");
    auto* box = Child<QCheckBox>(w, "chkPlainPW");
    auto* remove = Child<QPushButton>(w, "cmdDelete");
    const QStringList names = kvtest::SystemLocaleNames();
    ASSERT_FALSE(names.isEmpty());
    QStringList cut;
    for (const QString& name : names) {
        QLocale::setDefault(QLocale(name));
        for (const int kind : {1, plainKind}) {
            // Choosing the kind again writes the label anew, now with the default locale set just
            // before.
            w.cat_Click(kind);
            const std::string where = name.toStdString() + " kind " + std::to_string(kind);
            // A tip is set only when the text had to be shortened, and then it holds the whole.
            // Without one the label's own text is the whole.
            const QString whole = label->toolTip().isEmpty() ? label->text() : label->toolTip();
            ASSERT_TRUE(whole.startsWith(QStringLiteral("Last modified: "))) << where;
            // "Last modified: " takes 15 characters, so more than 20 in all means that at least
            // six of a date follow.
            ASSERT_GT(whole.size(), 20) << where;
            const QFontMetrics metrics(label->font());
            if (label->toolTip().isEmpty()) {
                EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text())) << where;
            } else {
                EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << where;
                // Less its ellipsis, the shortened text must be the beginning of the whole: "Last
                // modified: 5/15…" passes, while a text cut at its start would not.
                EXPECT_TRUE(whole.startsWith(label->text().chopped(1))) << where;
                cut << name;
            }
            // Uses the width that the box needs for its caption, since the widget itself may be
            // wider than that.
            if (box->isVisibleTo(&w))
                EXPECT_GE(label->x(), box->x() + box->sizeHint().width()) << where;
            EXPECT_LE(label->geometry().right(), remove->geometry().right()) << where;
        }
    }
    // Systems list the locale with or without the encoding suffix, so both spellings are checked.
    EXPECT_FALSE(cut.contains(QStringLiteral("sq_AL.utf8"))) << cut.join(' ').toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("sq_AL"))) << cut.join(' ').toStdString();
    // The default locale holds for the whole process, and other tests here expect dates in the US
    // format.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
