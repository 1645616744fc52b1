// The contact editor driven by its control names on a real keyed database: filling it from a
// stored contact and reading it back, the name forms, the categories, the communication slots,
// the dates with the picker, and how OK and Esc close it.
#include "ContactViewFixture.h"
#include "platform/DateTime.h"
#include "shell/controls/InputNote.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/services/ScreenFit.h"
#include "storage/OwnedText.h"
#include "support/KeyTable.h"
#include "support/ScreenProcess.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>

using namespace kv;
using namespace kvtest;

namespace {

// Drives a live editor through its named controls and compares what it gives back with what was
// stored or typed. The tests take an editor from Editor(), for a stored contact, for a filter or
// for nothing, then set boxes or send keys and read Result(), Messages() or the row read again
// after Store(). Questions are answered from shell.answers, and dialogs the editor opens are
// worked by the functions queued in scripts, so both must be filled before the action that needs
// them. The helpers here turn combos and category boxes into plain strings, so that one comparison
// covers content and order.
class ContactEditor : public ContactViewTest {
protected:
    // A stored contact with names, a home and a business address, three communication values,
    // a birthday, two categories and values in fields the editor has no control for.
    Contact Sample()
    {
        // The contact is stored and read again by its key, so that a test compares the editor with
        // what the database keeps and not with the values as they were set here.
        Contact c;
        ContactValues& v = c.Values;
        v[ContactField::Owner] = 1;
        v[ContactField::Private] = false;
        v[ContactField::FirstName] = QStringLiteral("Zoë");
        v[ContactField::LastName] = QStringLiteral("Ñúñez");
        v[ContactField::CompanyName] = QStringLiteral("Acme");
        v[ContactField::MiddleName] = QStringLiteral("J.");
        v[ContactField::Department] = QStringLiteral("Sales");
        v[ContactField::OutlookItemID] = QStringLiteral("00AB");
        v[ContactField::Priority] = 2;
        v[ContactField::BusinessAddressStreet] = QStringLiteral("1 Main St");
        v[ContactField::HomeAddressCity] = QStringLiteral("Oslo");
        v[ContactField::Birthday] = MakeDateTime(QDate(1890, 5, 12));
        // The date that stands for none. The editor shows it as an empty box and gives it back as
        // an invalid value, so it is one of the two fields that differ from the stored contact
        // even when nothing is edited.
        v[ContactField::Anniversary] = MakeDateTime(OutlookNoDate);
        v[ContactField::Gender] = QStringLiteral("1");
        // Offsets count communication fields, not slots on the form. In the default order the
        // offsets 0, 5 and 10 are shown in the slots 0, 2 and 4.
        v[ContactField::ComStart + 0] = QStringLiteral("555-1");
        v[ContactField::ComStart + 5] = QStringLiteral("555-2");
        v[ContactField::ComStart + 10] = QStringLiteral("zoe@example.org");
        // A slot number, unlike the offsets above: slot 4 is the one that shows ComStart + 10, the
        // mail address.
        v[ContactField::ComDisplay] = 4;
        v[ContactField::Notes] = QStringLiteral("two\nlines");
        v[ContactField::FirstUserField + 3] = QStringLiteral("user four");
        c.FileAs = QStringLiteral("Ñúñez, Zoë");
        // Not in ascending order on purpose of the checks: an editor that sorted the ids would
        // give "3 5" and be noticed.
        c.CategoryIds = QStringLiteral("5 3");
        Store(c);
        return Stored(c.Key);
    }

    // Writes an entry as its id, an equals sign and its text, such as "10=Smith, Ann". Comparing
    // the lists then checks ids, texts, order and the number of entries at once.
    static QStringList Entries(QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << QString::number(combo->itemData(i).toInt()) + QLatin1Char('=') +
                         combo->itemText(i);
        return texts;
    }
    // Reads the text and not the current entry, because a FileAs typed by the user need not match
    // an entry of the list.
    static QString FileAs(frmEditAddress& e)
    {
        return Child<QComboBox>(e, "ctlFileAs")->currentText();
    }
    static QString Ids(frmEditAddress& e) { return Box(e, "ctlCategories")->text(); }
    static QString Names(frmEditAddress& e)
    {
        return Child<QPlainTextEdit>(e, "txtCategories")->toPlainText();
    }
    // Shown as the active window, so that the focus moves as the user moves it.
    static void ShowActive(frmEditAddress& e)
    {
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // tests that send their keys to the focused box have to wait for the activation first.
        e.show();
        e.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
    }
    // Finds the entry by its category id, since the position depends on the list's order. Choosing
    // is a switch: an id the contact already has is taken away, another one is added.
    static void ChooseCategory(frmEditAddress& e, int id)
    {
        auto* combo = Child<QComboBox>(e, "cboCategory");
        Choose(combo, EntryOf(combo, id));
    }
};

} // namespace

// Checks the controls after filling, then takes Result() without OK or any edit. Reading back must
// report no change, although two fields come back in another form than they were stored in.
TEST_F(ContactEditor, FillsFromAStoredContactAndReadsBackUnchanged)
{
    const Contact stored = Sample();
    auto editor = Editor(stored);
    frmEditAddress& e = *editor;

    EXPECT_EQ(Box(e, "ctlFirstName")->text(), QStringLiteral("Zoë"));
    EXPECT_EQ(Box(e, "ctlLastName")->text(), QStringLiteral("Ñúñez"));
    EXPECT_EQ(Box(e, "ctlBirthday")->text(), QStringLiteral("5/12/1890"));
    EXPECT_TRUE(Box(e, "ctlAnniversary")->text().isEmpty()); // the no-date date
    EXPECT_EQ(Box(e, "ctlUser4")->text(), QStringLiteral("user four"));
    EXPECT_EQ(Child<QPlainTextEdit>(e, "ctlNotes")->toPlainText(), QStringLiteral("two\nlines"));
    // The number in the control's name is not the stored value: "1" checks ctlGender_1, while
    // ctlGender_0 stands for "2".
    EXPECT_TRUE(Child<QRadioButton>(e, "ctlGender_1")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(e, "ctlGender_0")->isChecked());
    EXPECT_EQ(Box(e, "ctlID")->text(), QString::number(stored.Key));
    EXPECT_EQ(Box(e, "ctlOwner")->text(), QStringLiteral("1"));
    EXPECT_EQ(FileAs(e), QStringLiteral("Ñúñez, Zoë"));
    // Home comes first among the filled address blocks.
    EXPECT_TRUE(Child<QRadioButton>(e, "ctlAddress_0")->isChecked());
    // isVisibleTo asks whether the box would be seen if the dialog were shown, so the answer does
    // not depend on the dialog being on the screen.
    EXPECT_TRUE(Box(e, "ctlHomeAddressCity")->isVisibleTo(&e));
    EXPECT_FALSE(Box(e, "ctlBusinessAddressStreet")->isVisibleTo(&e));
    // Slots in the default order; the display entry is slot 4 (E-Mail).
    EXPECT_EQ(Box(e, "ctlCom_0")->text(), QStringLiteral("555-1"));
    EXPECT_EQ(Box(e, "ctlCom_2")->text(), QStringLiteral("555-2"));
    EXPECT_EQ(Box(e, "ctlCom_4")->text(), QStringLiteral("zoe@example.org"));
    EXPECT_EQ(Child<QComboBox>(e, "ctlComLabel_2")->currentText(), QStringLiteral("Mobile"));
    EXPECT_EQ(Child<QComboBox>(e, "ctlComDisplay")->currentText(), QStringLiteral("E-Mail"));
    // One entry for each of the ten slots, with the slot's label as its text.
    EXPECT_EQ(Child<QComboBox>(e, "ctlComDisplay")->count(), 10);
    // Categories: ids in their order, names in the same order.
    EXPECT_EQ(Ids(e), QStringLiteral("5 3"));
    EXPECT_EQ(Names(e), QStringLiteral("Friends\nFamily"));
    // The list selects the contact's first category, 5 of "5 3". The entries themselves do not
    // follow the contact's order: they stand by name, with the unfiled entry last.
    EXPECT_EQ(Child<QComboBox>(e, "cboCategory")->currentData().toInt(), 5);
    EXPECT_EQ(Entries(Child<QComboBox>(e, "cboCategory")),
              (QStringList{"3=Family", "5=Friends", "7=Work", "0=< Unfiled >"}));

    const ContactEditorResult result = e.Result();
    EXPECT_FALSE(result.Changed);
    EXPECT_FALSE(result.RecordStored);
    EXPECT_EQ(result.Edited.Key, stored.Key);
    EXPECT_EQ(result.Edited.FileAs, stored.FileAs);
    EXPECT_EQ(result.Edited.CategoryIds, stored.CategoryIds);
    // Goes through the whole field range, so that a field without a control is also compared and a
    // value lost on the way is reported under its field name.
    for (int i = 0; i < ContactField::Count; ++i) {
        QVariant expected = stored.Values[static_cast<std::size_t>(i)];
        if (i == ContactField::Anniversary)
            expected = QVariant(); // the no-date date is stored empty by the next save
        if (i == ContactField::ComSort)
            expected = QLatin1String(DefaultComSortText); // written with ten entries
        EXPECT_EQ(result.Edited.Values[static_cast<std::size_t>(i)], expected)
            << ContactFieldName(i).toStdString();
    }
}

// Fills a new contact from several parts of the form, accepts it with Ctrl+Enter, stores it and
// checks both the contact read back and two raw columns of its row.
TEST_F(ContactEditor, ANewContactTypedInIsStoredWithAllItsControls)
{
    auto editor = Editor();
    frmEditAddress& e = *editor;
    EXPECT_TRUE(Box(e, "ctlID")->text().isEmpty());
    EXPECT_TRUE(Child<QRadioButton>(e, "ctlAddress_0")->isChecked());
    EXPECT_EQ(Box(e, "ctlComSort")->text(), QLatin1String(DefaultComSortText));

    Box(e, "ctlFirstName")->setText(QStringLiteral("Ann"));
    Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
    Box(e, "ctlTitle")->setText(QStringLiteral("Dr."));
    Box(e, "ctlSuffix")->setText(QStringLiteral("Jr."));
    Box(e, "ctlJobTitle")->setText(QStringLiteral("Chemist"));
    Click(e, "ctlAddress_1");
    Box(e, "ctlBusinessAddressStreet")->setText(QStringLiteral("2 Lab Rd"));
    Box(e, "ctlBusinessAddressCountry")->setText(QStringLiteral("Norway"));
    Box(e, "ctlCom_1")->setText(QStringLiteral("555-9"));
    // Entry 1 is slot 1, filled in the line above. The slot must hold a value: for an empty one
    // Result() gives the first filled slot instead.
    Child<QComboBox>(e, "ctlComDisplay")->setCurrentIndex(1);
    // A leap day, valid because 1904 is divisible by four and is no century year. A reading that
    // took the day for a month or moved it by one would not give 29 February back.
    Box(e, "ctlBirthday")->setText(QStringLiteral("2/29/1904"));
    Click(e, "ctlGender_0");
    Box(e, "ctlSpouse")->setText(QStringLiteral("Bo"));
    Box(e, "ctlUser9")->setText(QStringLiteral("nine"));
    Child<QPlainTextEdit>(e, "ctlNotes")->setPlainText(QStringLiteral("note"));
    Child<QCheckBox>(e, "ctlPrivate")->setChecked(true);
    ChooseCategory(e, 7);
    // Sent to an ordinary text box, not to the OK button: the key combination has to reach OK from
    // wherever the user is typing.
    QTest::keyClick(Box(e, "ctlSpouse"), Qt::Key_Return, Qt::ControlModifier);

    EXPECT_EQ(e.result(), QDialog::Accepted);
    const ContactEditorResult result = e.Result();
    EXPECT_TRUE(result.Accepted);
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(result.RecordStored);
    EXPECT_TRUE(DialogState().RecordStored);
    // The contact began without dates, so typing a birthday is a change, while the anniversary box
    // was never touched.
    EXPECT_TRUE(result.BirthdayChanged);
    EXPECT_FALSE(result.AnniversaryChanged);
    Contact contact = result.Edited;
    EXPECT_EQ(contact.FileAs, QStringLiteral("Smith, Ann")); // built by OK
    const std::int32_t key = Store(contact);

    const Contact read = Stored(key);
    const ContactValues& v = read.Values;
    // No control was given an owner: a new contact gets the number of the current user.
    EXPECT_EQ(v[ContactField::Owner], QVariant(static_cast<int>(Session().CurrentUser.Number)));
    EXPECT_EQ(v[ContactField::Private], QVariant(true));
    EXPECT_EQ(v[ContactField::Title], QVariant(QStringLiteral("Dr.")));
    EXPECT_EQ(v[ContactField::Suffix], QVariant(QStringLiteral("Jr.")));
    EXPECT_EQ(v[ContactField::BusinessAddressStreet], QVariant(QStringLiteral("2 Lab Rd")));
    EXPECT_EQ(v[ContactField::Birthday], QVariant(MakeDateTime(QDate(1904, 2, 29))));
    EXPECT_EQ(v[ContactField::Gender], QVariant(QStringLiteral("2")));
    EXPECT_EQ(v[ContactField::ComStart + 2], QVariant(QStringLiteral("555-9"))); // slot 1: Home
    // The slot number 1 is kept here, although the value itself lies at offset 2.
    EXPECT_EQ(v[ContactField::ComDisplay], QVariant(1));
    EXPECT_EQ(v[ContactField::ComSort], QVariant(QLatin1String(DefaultComSortText)));
    EXPECT_EQ(v[ContactField::FirstUserField + 8], QVariant(QStringLiteral("nine")));
    EXPECT_EQ(v[ContactField::Notes], QVariant(QStringLiteral("note")));
    // A field that was never filled reads back as an invalid value and not as an empty text.
    EXPECT_FALSE(v[ContactField::MiddleName].isValid());
    EXPECT_EQ(read.CategoryIds, QStringLiteral("7"));
    // Reads the row directly to check columns built from the contact as a whole. fG1 holds the
    // category number, 7. fT2 holds the display value with its slot's label, and is decoded with
    // the key of its own row.
    Database& db = Session().CurrentDatabase;
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                                    {DbValue(key)});
    EXPECT_EQ(rs.Value(QStringLiteral("fG1")).AsInteger(), 7);
    EXPECT_EQ(DecodeOwnedText(key, rs.Value(QStringLiteral("fT2")), true),
              QStringLiteral("555-9  [Home]"));
}

// Edits one box and saves. The result must start from the loaded contact and not only from the
// controls, or the middle name, department, item id and priority would be lost with the first
// save.
TEST_F(ContactEditor, FieldsWithoutAControlKeepTheirValuesThroughAnEdit)
{
    Contact stored = Sample();
    auto editor = Editor(stored);
    Box(*editor, "ctlSpouse")->setText(QStringLiteral("Kim"));
    editor->cmdOK_Click();
    Contact edited = editor->Result().Edited;
    Store(edited);
    const Contact read = Stored(stored.Key);
    EXPECT_EQ(read.Values[ContactField::MiddleName], QVariant(QStringLiteral("J.")));
    EXPECT_EQ(read.Values[ContactField::Department], QVariant(QStringLiteral("Sales")));
    EXPECT_EQ(read.Values[ContactField::OutlookItemID], QVariant(QStringLiteral("00AB")));
    EXPECT_EQ(read.Values[ContactField::Priority], QVariant(2));
    EXPECT_EQ(read.Values[ContactField::Spouse], QVariant(QStringLiteral("Kim")));
    // The no-date date was stored by Sample(), but after passing through the editor and a save the
    // field is empty.
    EXPECT_FALSE(read.Values[ContactField::Anniversary].isValid());
}

// Builds the list for several sets of names and checks both what is offered and what is selected,
// then how OK behaves with and without a name to build from.
TEST_F(ContactEditor, NameFormsAreOfferedForTheGivenNames)
{
    // The entries are written as Entries() writes them, and text is what FileAs shows once the
    // list is built.
    struct Case {
        const char* name;
        const char* first;
        const char* last;
        const char* company;
        const char* city;
        QStringList entries;
        const char* text;
    };
    // A form is offered only when it has the names it needs. With just a company and a city, form
    // 15 is missing and 12 is the only entry; a city alone offers nothing. The selection is not
    // simply the first entry: with "Ann" and "Acme" the list starts with "10=Ann", yet "Acme" is
    // taken, while a last name makes it "Smith, Ann".
    const Case cases[] = {
        {"all given",
         "Ann",
         "Smith",
         "Acme",
         "Oslo",
         {"10=Smith, Ann", "11=Ann Smith", "12=Acme", "13=Acme, Ann Smith", "14=Smith Ann, Acme",
          "15=Smith Ann, Oslo"},
         "Smith, Ann"},
        {"company only", "", "", "Acme", "Oslo", {"12=Acme"}, "Acme"},
        {"first name and company", "Ann", "", "Acme", "", {"10=Ann", "12=Acme"}, "Acme"},
        {"nothing", "", "", "", "Oslo", {}, ""},
    };
    for (const Case& c : cases) {
        auto editor = Editor();
        frmEditAddress& e = *editor;
        Box(e, "ctlFirstName")->setText(QString::fromUtf8(c.first));
        Box(e, "ctlLastName")->setText(QString::fromUtf8(c.last));
        Box(e, "ctlCompanyName")->setText(QString::fromUtf8(c.company));
        Box(e, "ctlHomeAddressCity")->setText(QString::fromUtf8(c.city));
        // Called directly, since setting the texts by code does not leave a name box and so would
        // not build the list.
        e.BuildFileAsChoices();
        EXPECT_EQ(Entries(Child<QComboBox>(e, "ctlFileAs")), c.entries) << c.name;
        EXPECT_EQ(FileAs(e), QString::fromUtf8(c.text)) << c.name;
    }

    // OK without any name: message 15 and the dialog stays open; with a company it closes.
    auto editor = Editor();
    Box(*editor, "ctlCompanyName")->setText(QString());
    // The same editor is first refused and then accepted, which shows that a refusal leaves it
    // usable and that the message is given once and not again at the second try.
    editor->cmdOK_Click();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(15)});
    EXPECT_EQ(editor->result(), 0);
    Box(*editor, "ctlCompanyName")->setText(QStringLiteral("Acme"));
    editor->cmdOK_Click();
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // OK built the FileAs from the company by itself: no name box was left after the text was set.
    EXPECT_EQ(editor->Result().Edited.FileAs, QStringLiteral("Acme"));
}

TEST_F(ContactEditor, TheChosenNameFormFollowsChangedNames)
{
    // The company decides which form survives a rebuild. With "Acme" the chosen form 11 is kept
    // and gives "Bea Smith"; without a company the first form is taken again and gives "Smith,
    // Bea".
    for (const bool company : {true, false}) {
        auto editor = Editor();
        frmEditAddress& e = *editor;
        Box(e, "ctlFirstName")->setText(QStringLiteral("Ann"));
        Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
        if (company)
            Box(e, "ctlCompanyName")->setText(QStringLiteral("Acme"));
        // Leaving the box builds the list. It has to happen before the next step, because entry 11
        // can be looked up and chosen only once it exists.
        LeaveBox(Box(e, "ctlLastName"));
        auto* fileAs = Child<QComboBox>(e, "ctlFileAs");
        fileAs->setCurrentIndex(EntryOf(fileAs, 11));
        Box(e, "ctlFirstName")->setText(QStringLiteral("Bea"));
        LeaveBox(Box(e, "ctlFirstName"));
        EXPECT_EQ(FileAs(e), company ? QStringLiteral("Bea Smith") : QStringLiteral("Smith, Bea"));
    }

    // Leaving a name box without a change rebuilds nothing; a typed FileAs stays.
    auto editor = Editor();
    frmEditAddress& e = *editor;
    Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
    LeaveBox(Box(e, "ctlLastName"));
    Child<QComboBox>(e, "ctlFileAs")->setEditText(QStringLiteral("The Smiths"));
    LeaveBox(Box(e, "ctlFirstName"));
    EXPECT_EQ(FileAs(e), QStringLiteral("The Smiths"));
    // Ctrl in the last-name box rebuilds when the FileAs lacks the last name.
    QTest::keyPress(Box(e, "ctlLastName"), Qt::Key_Control, Qt::ControlModifier);
    // "The Smiths" contains "Smith", so this Ctrl leaves the typed text alone. Once the box holds
    // "Jones" the text no longer contains the last name, and the next Ctrl replaces it with the
    // form built from the single name given.
    EXPECT_EQ(FileAs(e), QStringLiteral("The Smiths"));
    Box(e, "ctlLastName")->setText(QStringLiteral("Jones"));
    QTest::keyPress(Box(e, "ctlLastName"), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(FileAs(e), QStringLiteral("Jones"));
}

// Typed as a person types, from the first-name box the editor opens in: OK gives the same FileAs
// whether it is reached by Enter, by Ctrl+Enter or by a click, which alone leaves the name box.
TEST_F(ContactEditor, OkGivesOneFileAsHoweverItIsReached)
{
    enum class Way { Enter, CtrlEnter, Click };
    const std::pair<Way, const char*> ways[] = {
        {Way::Enter, "Enter"}, {Way::CtrlEnter, "Ctrl+Enter"}, {Way::Click, "click"}};
    // Looks up the focused widget at each key, because a Tab in between moves the focus and the
    // next key must go to the new box.
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(code), modifiers);
    };
    const auto type = [](const QString& text) { TypeText(QApplication::focusWidget(), text); };
    const auto finish = [](frmEditAddress& e, Way way) {
        // Taken before any key is sent, so that Ctrl and Enter go to the same box, as they would
        // from one keystroke of a user.
        QWidget* focus = QApplication::focusWidget();
        if (way == Way::Click) {
            QTest::mouseClick(Child<QPushButton>(e, "cmdOK"), Qt::LeftButton);
            return;
        }
        // A keyboard sends the Ctrl key down before the Enter it goes with.
        if (way == Way::CtrlEnter)
            QTest::keyPress(focus, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_Return,
                        way == Way::CtrlEnter ? Qt::ControlModifier : Qt::NoModifier);
    };

    // The typing runs against an editor that is already shown and has its focus in the first-name
    // box; fileAs is the result expected from all three ways of reaching OK.
    struct Case {
        const char* name;
        std::function<void(frmEditAddress&)> typing;
        QString fileAs;
    };
    const Case cases[] = {
        {"first, Tab, last",
         [&](frmEditAddress&) {
             type(QStringLiteral("J\u00FCrgen"));
             key(Qt::Key_Tab);
             type(QStringLiteral("M\u00FCller"));
         },
         QStringLiteral("M\u00FCller, J\u00FCrgen")},
        {"Latin names",
         [&](frmEditAddress&) {
             type(QStringLiteral("Ann"));
             key(Qt::Key_Tab);
             type(QStringLiteral("Smith"));
         },
         QStringLiteral("Smith, Ann")},
        // Ctrl in the last-name box builds the forms; in the first-name box only OK does.
        {"first name mended last",
         [&](frmEditAddress&) {
             type(QStringLiteral("Zoe"));
             key(Qt::Key_Tab);
             type(QStringLiteral("N\u00FA\u00F1ez"));
             key(Qt::Key_Tab);
             // The second Tab has moved past the last name to the next box, so it takes two steps
             // back: the first returns to the last name, the second to the first name.
             key(Qt::Key_Backtab, Qt::ShiftModifier);
             key(Qt::Key_Backtab, Qt::ShiftModifier);
             key(Qt::Key_End);
             key(Qt::Key_Backspace);
             type(QStringLiteral("\u00EB"));
         },
         QStringLiteral("N\u00FA\u00F1ez, Zo\u00EB")},
        // A form chosen from the list follows the names changed after it (with a company: without
        // one the first form is taken).
        {"chosen form, then a name changed",
         [&](frmEditAddress& e) {
             type(QStringLiteral("J\u00FCrgen"));
             key(Qt::Key_Tab);
             type(QStringLiteral("M\u00FCller"));
             Box(e, "ctlCompanyName")->setText(QStringLiteral("Acme"));
             // Leaving the last-name box builds the list with the company in it, so that form 11
             // can be found in the next lines.
             key(Qt::Key_Tab);
             auto* fileAs = Child<QComboBox>(e, "ctlFileAs");
             fileAs->setCurrentIndex(EntryOf(fileAs, 11));
             Box(e, "ctlLastName")->setFocus();
             // Selects the old last name, so that "Meier" replaces it and is not added to it.
             key(Qt::Key_A, Qt::ControlModifier);
             type(QStringLiteral("Meier"));
         },
         QStringLiteral("J\u00FCrgen Meier")},
        // A FileAs typed after the names is the user's: nothing builds over it.
        {"FileAs typed by the user",
         [&](frmEditAddress& e) {
             type(QStringLiteral("J\u00FCrgen"));
             key(Qt::Key_Tab);
             type(QStringLiteral("M\u00FCller"));
             key(Qt::Key_Tab);
             Child<QComboBox>(e, "ctlFileAs")->setFocus();
             key(Qt::Key_A, Qt::ControlModifier);
             type(QStringLiteral("Die M\u00FCllers"));
         },
         QStringLiteral("Die M\u00FCllers")},
    };
    // Runs the five cases by the three ways, each time in a new editor, so that no name or chosen
    // form is carried from one run to the next.
    for (const Case& c : cases) {
        for (const auto& [way, wayName] : ways) {
            auto editor = Editor();
            frmEditAddress& e = *editor;
            ShowActive(e);
            // Stops the test when the focus is elsewhere: the keys go to whatever has the focus,
            // and the later checks would then say nothing about FileAs.
            ASSERT_EQ(QApplication::focusWidget(), Box(e, "ctlFirstName"));
            c.typing(e);
            finish(e, way);
            EXPECT_EQ(e.result(), QDialog::Accepted) << c.name << " by " << wayName;
            EXPECT_EQ(e.Result().Edited.FileAs, c.fileAs) << c.name << " by " << wayName;
            EXPECT_TRUE(Messages().isEmpty()) << c.name << " by " << wayName;
        }
    }
}

// Follows the id list, the names and the selected entry through removing, emptying and adding
// again. The ids and names must stay in step and in the same order after each choice.
TEST_F(ContactEditor, ChoosingACategoryAddsOrRemovesIt)
{
    Contact stored = Sample();
    stored.CategoryIds = QStringLiteral("3 5 7");
    Store(stored);
    auto editor = Editor(Stored(stored.Key));
    frmEditAddress& e = *editor;
    EXPECT_EQ(Names(e), QStringLiteral("Family\nFriends\nWork"));

    // 5 is already in "3 5 7", so choosing it removes it and leaves "3 7". The list then selects
    // nothing, since the entry just chosen is no longer a category of the contact.
    ChooseCategory(e, 5);
    EXPECT_EQ(Ids(e), QStringLiteral("3 7"));
    EXPECT_EQ(Names(e), QStringLiteral("Family\nWork"));
    EXPECT_EQ(Child<QComboBox>(e, "cboCategory")->currentIndex(), -1);
    // Removing the last category does not leave an empty id list but "0", the id of the unfiled
    // entry, which is also selected.
    ChooseCategory(e, 3);
    ChooseCategory(e, 7);
    EXPECT_EQ(Ids(e), QStringLiteral("0"));
    EXPECT_EQ(Names(e), QStringLiteral("< Unfiled >"));
    EXPECT_EQ(Child<QComboBox>(e, "cboCategory")->currentData().toInt(), 0);
    // From unfiled, a category becomes the only one; adding another appends it.
    ChooseCategory(e, 5);
    EXPECT_EQ(Ids(e), QStringLiteral("5"));
    EXPECT_EQ(Names(e), QStringLiteral("Friends"));
    ChooseCategory(e, 3);
    EXPECT_EQ(Ids(e), QStringLiteral("5 3"));
    EXPECT_EQ(Names(e), QStringLiteral("Friends\nFamily"));
    // The unfiled entry is no switch for one category: choosing it drops the whole list, here "5
    // 3".
    ChooseCategory(e, 0);
    EXPECT_EQ(Ids(e), QStringLiteral("0"));
    // The contact was loaded with "3 5 7" and now has "0", so the category choices alone count as
    // a change.
    EXPECT_TRUE(e.CheckControlsChanged());
}

// Opens a new contact under several filters, then stores it and checks that the text column and
// the number column name the same category.
TEST_F(ContactEditor, ANewContactStartsInTheFilteredCategoryAndItsColumnsAgree)
{
    struct Case {
        int filter;
        QString ids;
        int selected;
    };
    // Only a filter that is a listed category files the contact. For -1, 9999 and 0 the ids stay
    // empty with the unfiled entry selected.
    const Case cases[] = {
        {5, QStringLiteral("5"), 5}, {-1, QString(), 0}, {9999, QString(), 0},
        {0, QString(), 0},           {42, QString(), 3}, // not listed: the first entry is selected,
                                                         // the contact unfiled
    };
    for (const Case& c : cases) {
        auto editor = Editor(std::nullopt, c.filter);
        frmEditAddress& e = *editor;
        // The ids and the selected entry are checked apart because they may differ: filter 42
        // selects Family, id 3, and still leaves the contact without a category.
        EXPECT_EQ(Ids(e), c.ids) << c.filter;
        EXPECT_EQ(Child<QComboBox>(e, "cboCategory")->currentData().toInt(), c.selected)
            << c.filter;
        Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
        e.cmdOK_Click();
        Contact contact = e.Result().Edited;
        const std::int32_t key = Store(contact);
        // fT5 holds the ids as text and fG1 the category as a number. Filter 5 gives "5" and 5, an
        // unfiled contact an empty text and 0. The conversion works because at most one id is
        // expected here.
        Recordset rs = Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT fT5, fG1 FROM tt WHERE fPK=?"), dbOpenSnapshot, {DbValue(key)});
        EXPECT_EQ(rs.Value(0).AsText(), c.ids) << c.filter;
        EXPECT_EQ(rs.Value(1).AsInteger(), c.ids.isEmpty() ? 0 : c.ids.toInt()) << c.filter;
    }
}

// Visits the category editor four times with one contact and checks after each visit what has
// become of its ids: closed unchanged, a new category declined, a new one accepted, and a category
// deleted.
TEST_F(ContactEditor, CategoryEditorAddsANewCategoryAndKeepsTheOthers)
{
    Contact stored = Sample(); // categories 5 3
    auto editor = Editor(stored);
    frmEditAddress& e = *editor;

    // Closed without a new category: the contact keeps its categories.
    scripts.push_back([](QDialog& dialog) {
        dialog.show();
        Click(dialog, "cmdOK");
    });
    e.cmdEditCat_Click();
    EXPECT_EQ(Ids(e), QStringLiteral("5 3"));
    // Counts a visit even when nothing was changed in it; after the four visits of this test it
    // stands at 4.
    EXPECT_EQ(categoriesEdited, 1);

    // A new category is added to the contact only when the user says so.
    const auto makeCategory = [this](const char* name) {
        inputAnswer = QString::fromLatin1(name);
        scripts.push_back([](QDialog& dialog) {
            dialog.show();
            Click(dialog, "cmdNew");
            Click(dialog, "cmdOK");
        });
    };
    makeCategory("Band");
    // Declining keeps the new category out of the contact but not out of the list: "Band" is found
    // there again further down.
    shell.answers = {MessageAnswer::No};
    e.cmdEditCat_Click();
    EXPECT_EQ(Messages().last(), QStringLiteral("Add the new category \"Band\" to this contact?"));
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::Yes);
    EXPECT_EQ(Ids(e), QStringLiteral("5 3"));
    EXPECT_EQ(Names(e), QStringLiteral("Friends\nFamily"));

    makeCategory("Club");
    shell.answers = {MessageAnswer::Yes};
    e.cmdEditCat_Click();
    auto* categories = Child<QComboBox>(e, "cboCategory");
    // Compares the trimmed text, so that spaces around an entry's name do not matter, and gives -1
    // when no entry has the name.
    const auto entry = [categories](const char* name) {
        for (int i = 0; i < categories->count(); ++i)
            if (categories->itemText(i).trimmed() == QLatin1String(name))
                return i;
        return -1;
    };
    // The id of a new category is not known beforehand, so it is looked up by name and put into
    // the expected texts.
    const int club = categories->itemData(entry("Club")).toInt();
    EXPECT_EQ(Ids(e), QStringLiteral("5 3 %1").arg(club));
    EXPECT_EQ(Names(e), QStringLiteral("Friends\nFamily\nClub"));
    // The two new categories stand next to each other by name, which also shows that the declined
    // "Band" is still listed.
    EXPECT_EQ(entry("Club"), entry("Band") + 1);

    // A deleted category leaves the contact.
    shell.answers = {MessageAnswer::Ok};
    scripts.push_back([](QDialog& dialog) {
        dialog.show();
        auto* list = Child<QListWidget>(dialog, "CatList");
        // The row is chosen by name, as cmdDelete works on the current row and its position
        // depends on the categories made before.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == QLatin1String("Friends"))
                list->setCurrentRow(i);
        Click(dialog, "cmdDelete");
        Click(dialog, "cmdOK");
    });
    e.cmdEditCat_Click();
    // The 5 goes and the rest keeps its order: "5 3" with the new id behind it becomes "3" with
    // the new id.
    EXPECT_EQ(Ids(e), QStringLiteral("3 %1").arg(club));
    EXPECT_EQ(Names(e), QStringLiteral("Family\nClub"));
    EXPECT_EQ(categoriesEdited, 4);
    EXPECT_FALSE(e.RecordStored()); // back from the editor
}

// Shows that a value belongs to its field and not to the slot it was typed in, then checks which
// display slot and which slot order are stored.
TEST_F(ContactEditor, SlotsSwitchFieldsWithoutLosingValues)
{
    auto editor = Editor();
    frmEditAddress& e = *editor;
    auto* label = Child<QComboBox>(e, "ctlComLabel_0");
    QLineEdit* value = Box(e, "ctlCom_0");
    value->setText(QStringLiteral("555-1"));                             // Work
    // Slot 0 now shows field 12 instead of field 0. The number typed before is kept under field 0,
    // and the box is empty because field 12 has no value yet.
    label->setCurrentIndex(EntryOf(label, ContactField::ComStart + 12)); // E-Mail 3
    EXPECT_TRUE(value->text().isEmpty());
    // The display list follows the labels: its entry for slot 0 is renamed at once.
    EXPECT_EQ(Child<QComboBox>(e, "ctlComDisplay")->itemText(0), QStringLiteral("E-Mail 3"));
    value->setText(QStringLiteral("a@b.org"));
    label->setCurrentIndex(0);
    EXPECT_EQ(value->text(), QStringLiteral("555-1"));
    // Indexed by field offset and not by slot, so both values typed into slot 0 are found, at 0
    // and at 12.
    EXPECT_EQ(e.ComValues()[0], QStringLiteral("555-1"));
    EXPECT_EQ(e.ComValues()[12], QStringLiteral("a@b.org"));

    // The display slot chosen is empty: the first slot with a value is stored instead.
    Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
    Box(e, "ctlCom_3")->setText(QStringLiteral("fax"));
    value->clear();
    // Slot 6 is empty and slot 0 has just been cleared, so slot 3 with "fax" is the first one
    // filled. Field 12 still holds a mail address, but no slot shows it and it does not count.
    Child<QComboBox>(e, "ctlComDisplay")->setCurrentIndex(6);
    ContactValues values = e.Result().Edited.Values;
    EXPECT_EQ(values[ContactField::ComDisplay], QVariant(3));
    // One field offset for each slot, in slot order: the third slot has 5, the fourth 7. Slot 0 is
    // back to field 0, so no trace of the switch to field 12 remains.
    EXPECT_EQ(values[ContactField::ComSort], QVariant(QStringLiteral("0 2 5 7 10 13 16 18 19 20")));
    EXPECT_EQ(values[ContactField::ComStart + 12], QVariant(QStringLiteral("a@b.org")));
    Box(e, "ctlCom_3")->clear();
    // With no slot filled any more the display falls back to slot 0.
    EXPECT_EQ(e.Result().Edited.Values[ContactField::ComDisplay], QVariant(0));

    // A stored order of nine entries loads as the default and is written with ten.
    Contact nine = Sample();
    // Starts with 5, which would put Mobile into slot 0. Showing Work there proves that the short
    // order was dropped as a whole and not filled up at its end.
    nine.Values[ContactField::ComSort] = QStringLiteral("5 0 2 7 10 13 16 18 19");
    auto loaded = Editor(nine);
    EXPECT_EQ(Child<QComboBox>(*loaded, "ctlComLabel_0")->currentText(), QStringLiteral("Work"));
    EXPECT_EQ(loaded->Result().Edited.Values[ContactField::ComSort],
              QVariant(QLatin1String(DefaultComSortText)));
}

// Sends each text to both date boxes, first by OK and then by leaving the box. OK refuses a text
// that is no date with a message; leaving shows a note only, and neither alters the text.
TEST_F(ContactEditor, InvalidDatesAreRefusedAndKeptAsTyped)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // An empty text and one of spaces are valid, since they mean that there is no date.
    const Case cases[] = {
        {"31/31/2000", false}, {"soon", false},
        {"12/24/9999", false}, // a date the payload cannot keep
        {"12/24/1850", true},  {"", true},
        {"  ", true},
    };
    const QString expected = QStringLiteral("Expected form: 5/26/2024 or Sunday, May 26, 2024");
    for (const char* box : {"ctlBirthday", "ctlAnniversary"}) {
        for (const Case& c : cases) {
            // The list gathers messages across the editors of one test, so it has to be emptied
            // before each case.
            okMessages.clear();
            auto editor = Editor();
            frmEditAddress& e = *editor;
            ShowActive(e);
            Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
            Box(e, box)->setText(QLatin1String(c.text));
            // Ctrl+Enter without leaving the box.
            QTest::keyClick(Box(e, box), Qt::Key_Return, Qt::ControlModifier);
            if (c.valid) {
                EXPECT_EQ(e.result(), QDialog::Accepted) << box << c.text;
                EXPECT_TRUE(okMessages.isEmpty()) << box << c.text;
                continue;
            }
            // The same note serves twice: behind message 49 with a blank line between when OK
            // refuses, and by itself beside the box when the focus leaves.
            const QString note = QStringLiteral("Cannot read \u201c%1\u201d as a date.\n")
                                     .arg(QLatin1String(c.text)) +
                                 expected;
            EXPECT_EQ(e.result(), 0) << box << c.text;
            EXPECT_EQ(okMessages, QStringList{GetMessageText(49) + QStringLiteral("\n\n") + note})
                << box << c.text;
            EXPECT_EQ(Box(e, box)->text(), QLatin1String(c.text)) << "kept as typed";
            // The refusal puts the user into the box at fault, whichever of the two it is.
            EXPECT_EQ(e.focusWidget(), Box(e, box)) << box << c.text;

            // Leaving the box with such a text shows the note, asks nothing and lets the focus
            // go.
            okMessages.clear();
            Box(e, "ctlSpouse")->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(okMessages.isEmpty()) << box << c.text;
            EXPECT_EQ(e.focusWidget(), Box(e, "ctlSpouse")) << box << c.text;
            EXPECT_EQ(Box(e, box)->text(), QLatin1String(c.text)) << box << c.text;
            EXPECT_EQ(ShownInputNote(Box(e, box)), note) << box << c.text;
            // Back in the box, the note steps aside.
            Box(e, box)->setFocus(Qt::MouseFocusReason);
            EXPECT_TRUE(ShownInputNote(Box(e, box)).isEmpty()) << box << c.text;
        }
    }
}

// Types dates as the users of several languages write them, leaves the box and accepts. The text
// must stay as typed and the stored date must be the day meant, in both time zones.
TEST_F(ContactEditor, DatesAreReadAsTheOtherDateBoxesReadThem)
{
    struct Case {
        const char* locale;
        const char* typed;
        QDate stored;
    };
    const Case cases[] = {
        {"de_DE", "3.3.1980", QDate(1980, 3, 3)},
        {"de_DE", "3. März 1980", QDate(1980, 3, 3)},
        {"de_DE", "03.03.1980", QDate(1980, 3, 3)},
        {"de_DE", "3.3.45", QDate(1945, 3, 3)}, // a birthday's two-digit year is in the past
        {"en_US", "March 3, 1980", QDate(1980, 3, 3)},
        {"ru_RU", "3 мар 1980", QDate(1980, 3, 3)},
        {"ar_EG", "٣‏/٣‏/١٩٨٠", QDate(1980, 3, 3)},
    };
    // One zone lies ahead of UTC and the other behind it, so a date that passed through UTC on its
    // way to the database would show up as shifted by a day in one of them.
    for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo"}) {
        ScopedTimeZone inZone(zone);
        for (const Case& c : cases) {
            // Set before the editor is made, so that it is built and filled under the language
            // being tested.
            QLocale::setDefault(QLocale(QLatin1String(c.locale)));
            okMessages.clear();
            shell.messages.clear();
            auto editor = Editor();
            frmEditAddress& e = *editor;
            ShowActive(e);
            Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
            // The box must have the focus before it can lose it: leaving it two lines below is
            // what makes the editor read the text.
            Box(e, "ctlBirthday")->setFocus();
            Box(e, "ctlBirthday")->setText(QString::fromUtf8(c.typed));
            Box(e, "ctlSpouse")->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(ShownInputNote(Box(e, "ctlBirthday")).isEmpty()) << c.typed;
            EXPECT_EQ(Box(e, "ctlBirthday")->text(), QString::fromUtf8(c.typed));
            Click(e, "cmdOK");
            EXPECT_EQ(e.result(), QDialog::Accepted)
                << zone << " " << c.typed << " " << Messages().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(okMessages.isEmpty()) << c.typed;
            EXPECT_EQ(e.Result().Edited.Values[ContactField::Birthday],
                      QVariant(MakeDateTime(c.stored)))
                << zone << " " << c.locale << " " << c.typed;
        }
    }
}

// Closes editors in four states. Without a change Esc closes at once; with one it asks first, and
// only Yes closes and drops the change.
TEST_F(ContactEditor, EscAsksOnlyWhenSomethingChanged)
{
    const Contact stored = Sample();
    {
        auto editor = Editor(stored);
        QTest::keyClick(Box(*editor, "ctlSpouse"), Qt::Key_Escape);
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        EXPECT_FALSE(DialogState().RecordStored);
    }
    {
        // Switching the shown address block is no change.
        auto editor = Editor(stored);
        Click(*editor, "ctlAddress_2");
        Click(*editor, "cmdEsc");
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_EQ(editor->result(), QDialog::Rejected);
    }
    {
        auto editor = Editor(stored);
        Box(*editor, "ctlSpouse")->setText(QStringLiteral("Kim"));
        // Two answers for two questions: No to the Esc key, which keeps the dialog and the text,
        // then Yes to the button, which closes it.
        shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
        QTest::keyClick(Box(*editor, "ctlSpouse"), Qt::Key_Escape);
        EXPECT_EQ(editor->result(), 0);
        EXPECT_EQ(Box(*editor, "ctlSpouse")->text(), QStringLiteral("Kim"));
        EXPECT_TRUE(editor->RecordStored());
        Click(*editor, "cmdEsc");
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        const QString name = Child<QComboBox>(*editor, "ctlFileAs")->currentText();
        EXPECT_FALSE(name.isEmpty());
        // Both questions are the same: message 20, an empty line and the contact's FileAs indented
        // by three spaces.
        EXPECT_EQ(Messages(), QStringList(2, GetMessageText(20) + "\r\n\r\n   " + name));
        // No is the default button, so that Enter pressed in haste keeps the dialog and what was
        // typed.
        EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
        // The Esc answered No had set RecordStored; closing without saving takes it back, both in
        // the shared state and in the result.
        EXPECT_FALSE(DialogState().RecordStored);
        EXPECT_FALSE(editor->Result().RecordStored);
    }
    {
        // A gender click alone sets RecordStored, so Esc asks.
        shell.messages.clear();
        auto editor = Editor(stored);
        Click(*editor, "ctlGender_0");
        EXPECT_TRUE(editor->RecordStored());
        // The two flags are separate: at this point the result reports no change while
        // RecordStored is already set.
        EXPECT_FALSE(editor->Result().Changed);
        shell.answers = {MessageAnswer::Yes};
        editor->cmdEsc_Click();
        EXPECT_EQ(Messages(), QStringList{GetMessageText(20) + "\r\n\r\n   " +
                                          Child<QComboBox>(*editor, "ctlFileAs")->currentText()});
    }
}

// An arrow key leaves RecordStored alone and a letter sets it. OK then keeps the flag and hands it
// on to the shared dialog state.
TEST_F(ContactEditor, CharacterKeysSetRecordStoredAndOkKeepsIt)
{
    auto editor = Editor(Sample());
    frmEditAddress& e = *editor;
    QTest::keyClick(Box(e, "ctlSpouse"), Qt::Key_Left);
    EXPECT_FALSE(e.RecordStored());
    QTest::keyClick(Box(e, "ctlSpouse"), Qt::Key_K);
    EXPECT_TRUE(e.RecordStored());
    EXPECT_EQ(Box(e, "ctlSpouse")->text(), QStringLiteral("k"));
    // Ctrl+Shift+Enter is not OK.
    QTest::keyClick(Box(e, "ctlSpouse"), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.result(), 0);
    Click(e, "cmdOK");
    EXPECT_EQ(e.result(), QDialog::Accepted);
    EXPECT_TRUE(DialogState().RecordStored);
    EXPECT_TRUE(e.Result().Changed);
}

// Opens the date picker twice, once to choose today and once to empty the box, and checks what the
// visit does to the flag, the focus and the result.
TEST_F(ContactEditor, ThePickerFillsTheDateBoxAndTheDialogComesBack)
{
    auto editor = Editor();
    frmEditAddress& e = *editor;
    Box(e, "ctlLastName")->setText(QStringLiteral("Smith"));
    // A typed letter sets RecordStored, so that the check after the picker can show that coming
    // back clears it.
    QTest::keyClick(Box(e, "ctlLastName"), Qt::Key_S);
    EXPECT_TRUE(e.RecordStored());
    Box(e, "ctlBirthday")->setText(QStringLiteral("1/10/2000"));
    QDate opened;
    // Reads the date the picker opens with before clicking, as the click closes it. The cast is
    // unchecked and relies on cmdBirthday opening this dialog and no other.
    scripts.push_back([&](QDialog& dialog) {
        opened = static_cast<frmPopUpCalendar&>(dialog).ShownDate();
        Click(dialog, "cmdToday");
    });
    Click(e, "cmdBirthday");
    EXPECT_EQ(opened, QDate(2000, 1, 10));
    // Today is a fixed day in these tests, so the expected text does not depend on when they are
    // run.
    EXPECT_EQ(Box(e, "ctlBirthday")->text(), QStringLiteral("5/15/2024"));
    EXPECT_FALSE(e.RecordStored());
    EXPECT_EQ(e.focusWidget(), Box(e, "ctlFirstName"));

    scripts.push_back([](QDialog& dialog) { Click(dialog, "cmdZero"); });
    Box(e, "ctlAnniversary")->setText(QStringLiteral("6/1/1990"));
    Click(e, "cmdAnniversary");
    EXPECT_TRUE(Box(e, "ctlAnniversary")->text().isEmpty());

    e.cmdOK_Click();
    const ContactEditorResult result = e.Result();
    EXPECT_TRUE(result.RecordStored); // the changed test of OK
    EXPECT_TRUE(result.BirthdayChanged);
    // The anniversary began empty and ends empty, yet it counts as changed because its box was
    // filled and cleared in between.
    EXPECT_TRUE(result.AnniversaryChanged);
    EXPECT_EQ(result.Edited.Values[ContactField::Birthday],
              QVariant(MakeDateTime(QDate(2024, 5, 15))));
    EXPECT_FALSE(result.Edited.Values[ContactField::Anniversary].isValid());
}

// Labels and settings are put into the session before the editor is made, since it shows them from
// the start.
TEST_F(ContactEditor, ActivationShowsTheUserFieldNamesAndCalendarSettings)
{
    Session().UserFieldLabels = {QStringLiteral("Nickname"),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QStringLiteral("Pet"),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString()};
    Session().UserSettings.Birthday2Calendar = true;
    Session().UserSettings.Anniversary2Calendar = false;
    auto editor = Editor();
    frmEditAddress& e = *editor;
    EXPECT_EQ(Child<QLabel>(e, "lblUserDef_0")->text(), QStringLiteral("Nickname"));
    // A user field without a label is named by its number, which counts from one: index 3 gives
    // "Custom 4".
    EXPECT_EQ(Child<QLabel>(e, "lblUserDef_3")->text(), QStringLiteral("Custom 4"));
    EXPECT_EQ(Child<QLabel>(e, "lblUserDef_4")->text(), QStringLiteral("Pet"));
    EXPECT_EQ(Child<QLabel>(e, "lblUserDef_8")->text(), QStringLiteral("Custom 9"));
    // The two settings are opposite, so that an editor mixing up the boxes would fail.
    EXPECT_TRUE(Child<QCheckBox>(e, "chkAdd2CalendarB")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(e, "chkAdd2CalendarA")->isChecked());
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Edit Contact"));
    EXPECT_EQ(Child<QLabel>(e, "labN_4")->text(), QStringLiteral("Job Title:"));
    EXPECT_EQ(Child<QCheckBox>(e, "ctlPrivate")->text(), QStringLiteral(" Private"));
    EXPECT_TRUE(ContactEditorLoaded());
    // Destroying the editor is enough to end its being loaded; no OK or Esc is needed.
    editor.reset();
    EXPECT_FALSE(ContactEditorLoaded());
}

TEST_F(ContactEditor, AddressBlockOfAStoredContact)
{
    struct Case {
        int field;
        const char* shown;
    };
    // One filled field is enough to choose its block, and it need not be the street. A stored
    // contact without an address opens on the third block, unlike a new one, which opens on the
    // first.
    const Case cases[] = {
        {ContactField::BusinessAddressStreet + 4, "ctlAddress_1"},
        {ContactField::OtherAddressStreet, "ctlAddress_2"},
        {-1, "ctlAddress_2"}, // no address at all
    };
    for (const Case& c : cases) {
        Contact contact;
        contact.Values[ContactField::Owner] = 1;
        if (c.field >= 0)
            contact.Values[static_cast<std::size_t>(c.field)] = QStringLiteral("x");
        auto editor = Editor(contact);
        EXPECT_TRUE(Child<QRadioButton>(*editor, c.shown)->isChecked()) << c.shown;
        // The last digit of the button's name is the block's number, so "ctlAddress_1" stands for
        // 1, the business block. Exactly that block may be visible.
        const int kind = QString::fromLatin1(c.shown).back().digitValue();
        const char* blocks[3] = {"Home", "Business", "Other"};
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(Box(*editor, QStringLiteral("ctl%1AddressCountry")
                                       .arg(QLatin1String(blocks[b]))
                                       .toLatin1()
                                       .constData())
                          ->isVisibleTo(editor.get()),
                      b == kind);
    }
}

// Fills the form with long values, shows it and measures its named widgets, so that a control
// added or widened later is noticed when it no longer fits.
TEST_F(ContactEditor, AFullContactFitsTheScreenWithNothingClipped)
{
    Session().UserFieldLabels = {QStringLiteral("Nickname"),
                                 QStringLiteral("Favourite colour"),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString()};
    Contact full = Sample();
    ContactValues& v = full.Values;
    // Gives each communication field a value of the same length by padding the number to two
    // digits: 3 becomes "+47 22 33 44 03".
    for (int k = 0; k < ComFieldCount; ++k)
        v[static_cast<std::size_t>(ContactField::ComStart + k)] =
            QStringLiteral("+47 22 33 44 %1").arg(k, 2, 10, QLatin1Char('0'));
    v[ContactField::ComSort] = QStringLiteral("14 15 10 11 12 16 17 18 19 20");
    v[ContactField::Title] = QStringLiteral("Prof. Dr.");
    v[ContactField::Suffix] = QStringLiteral("III");
    v[ContactField::JobTitle] = QStringLiteral("Head of Research and Development");
    v[ContactField::HomeAddressStreet] = QStringLiteral("Kirkeveien 123, 4th floor");
    v[ContactField::HomeAddressPostalCode] = QStringLiteral("0368");
    v[ContactField::HomeAddressState] = QStringLiteral("Oslo");
    v[ContactField::HomeAddressCountry] = QStringLiteral("Norway");
    v[ContactField::Anniversary] = MakeDateTime(QDate(2001, 12, 24));
    v[ContactField::GovernmentIDNumber] = QStringLiteral("010190 12345");
    v[ContactField::Spouse] = QStringLiteral("Åse");
    v[ContactField::Children] = QStringLiteral("Ola, Kari");
    for (int i = 0; i < UserFieldCount; ++i)
        v[static_cast<std::size_t>(ContactField::FirstUserField + i)] =
            QStringLiteral("custom value %1").arg(i + 1);
    v[ContactField::Private] = true;
    full.CategoryIds = QStringLiteral("3 5 7");
    Store(full);

    // Shown as the program shows its windows: as large as the form asks, where the screen has
    // room for it.
    InstallScreenFit();
    auto editor = Editor(Stored(full.Key));
    frmEditAddress& e = *editor;
    e.show();
    // Lets the pending layout work finish; sizes read before it could still change.
    QApplication::processEvents();

    // The whole dialog fits a 1366 x 768 screen.
    EXPECT_LE(e.frameGeometry().width(), 1366);
    EXPECT_LE(e.frameGeometry().height(), 740);
    for (QWidget* w : e.findChildren<QWidget*>()) {
        // Leaves out what cannot be judged: hidden widgets such as the other address blocks,
        // separate windows, and the unnamed helper widgets.
        if (!w->isVisible() || w->isWindow() || !w->parentWidget() || w->objectName().isEmpty())
            continue;
        const std::string name = w->objectName().toStdString();
        // Inside its parent's area, not cut by it: the form's body scrolls where the screen is
        // smaller than the form, and fills its area on this one.
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << name;
        // Captions are shown whole, boxes and lists at least at their smallest height.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) ||
            qobject_cast<QRadioButton*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << name;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QFontMetrics metrics(button->font());
            EXPECT_GE(button->width(), metrics.horizontalAdvance(button->text()) + 8) << name;
            EXPECT_GE(button->height(), metrics.height() + 4) << name;
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) {
            const QFontMetrics metrics(w->font());
            EXPECT_GE(w->height(), metrics.height() + 4) << name;
        }
    }
    // Each slot label shows its longest label.
    auto* label = Child<QComboBox>(e, "ctlComLabel_0");
    const QFontMetrics metrics(label->font());
    for (int k = 0; k < ComFieldCount; ++k)
        EXPECT_LT(metrics.horizontalAdvance(label->itemText(k)), label->width() - 20)
            << label->itemText(k).toStdString();

    // Saves a picture only when the variable is set. The folder must exist, as saving does not
    // create it.
    if (const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR"); !folder.isEmpty())
        e.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/frmEditAddress.png"));
}

// On a small and on a large screen (a process each, support/ScreenProcess.h), shown as the
// program shows it: 70,000 characters pasted into the first and the last name, then Tab, a
// letter and Esc answered No. The window keeps its size and place and its scrolling area its
// size; the note of each cut text lies in the form's body, in sight and on the screen.
TEST(ContactEditorScreens, KeepsItsSizeAndPlaceWhateverIsPasted)
{
    // The size of the screen belongs to the process, so each size needs its own. The text must
    // match the suite and name of the test below; renaming one means renaming the other.
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)})
        RunOnScreen(size, QStringLiteral("ContactEditor.OnItsScreenKeepsItsSizeAndPlace"));
}

// Takes the window's geometry once it has settled and compares it after each step of pasting,
// typing and refusing to close.
TEST_F(ContactEditor, OnItsScreenKeepsItsSizeAndPlace)
{
    if (!ScreenUnderTest().isValid())
        GTEST_SKIP() << "run by ContactEditorScreens, in a process with its own screen";
    InstallScreenFit();
    auto editor = Editor();
    frmEditAddress& e = *editor;
    ShowActive(e);
    QApplication::processEvents();
    const QRect screen = e.screen()->availableGeometry();
    // Stops unless the process really has the screen asked for; the checks below would otherwise
    // be about another size.
    ASSERT_EQ(screen.size(), ScreenUnderTest());
    const QRect place = e.geometry();
    auto* scroller = e.findChild<QScrollArea*>(QStringLiteral("FormScroller"));
    ASSERT_NE(scroller, nullptr);
    const QSize area = scroller->size();
    EXPECT_TRUE(screen.contains(place));

    QString pasted;
    // The phrase has 27 characters, so 2593 rounds give 70,011, which are then cut to exactly
    // 70,000.
    while (pasted.size() < 70000)
        pasted += QStringLiteral("Lorem ipsum dolor sit amet ");
    pasted.truncate(70000);
    QApplication::clipboard()->setText(pasted);
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(code), modifiers);
    };
    // Handles pending events first, so that a resize set off by the last step would already show.
    // cut names the box whose text was shortened, or is null for a step that shortens none.
    const auto holds = [&](const char* step, const char* cut) {
        QApplication::processEvents();
        EXPECT_EQ(e.geometry(), place) << step;
        EXPECT_EQ(scroller->size(), area) << step;
        if (!cut)
            return;
        EXPECT_EQ(Box(e, cut)->text().size(), MaxTextLength) << step;
        EXPECT_FALSE(ShownInputNote(Box(e, cut)).isEmpty()) << step;
        auto* note = e.findChild<QLabel*>(QLatin1String(cut) + QStringLiteral("Note"));
        ASSERT_NE(note, nullptr) << step;
        // Lying in the scrolled body, the note takes no room from the dialog's own layout and
        // moves with its box.
        EXPECT_EQ(note->parentWidget(), scroller->widget()) << step;
        // Translated into the viewport's coordinates, so that being contained means that the note
        // is seen whole at the present scroll position.
        const QRect inView(note->mapTo(scroller->viewport(), QPoint(0, 0)), note->size());
        EXPECT_TRUE(scroller->viewport()->rect().contains(inView)) << step << ": out of sight";
        EXPECT_TRUE(screen.contains(QRect(note->mapToGlobal(QPoint(0, 0)), note->size()))) << step;
    };
    ASSERT_EQ(QApplication::focusWidget(), Box(e, "ctlFirstName"));
    // Pasted by its key and not set by code, so that the text takes the way a user's text takes.
    key(Qt::Key_V, Qt::ControlModifier);
    holds("pasted into First", "ctlFirstName");
    key(Qt::Key_Tab);
    key(Qt::Key_V, Qt::ControlModifier);
    holds("pasted into Last", "ctlLastName");
    key(Qt::Key_Tab);
    key(Qt::Key_X);
    holds("a letter in Title", nullptr);
    shell.answers = {MessageAnswer::No};
    key(Qt::Key_Escape);
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_TRUE(e.isVisible());
    holds("Esc answered No", nullptr);
    // The same dialog is then closed with Yes, which shows that the earlier No did not block it.
    shell.answers = {MessageAnswer::Yes};
    e.cmdEsc_Click();
    EXPECT_EQ(e.result(), QDialog::Rejected);
}
