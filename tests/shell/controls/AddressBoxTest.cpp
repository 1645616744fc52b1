/*
 * Checks how the text under the caret or in a selection is classified and which entries of the
 * address menu follow from it. GetCaretTokenKind reads the selection as it stands, while
 * SelectedBoxText returns its text and, if there is none, first selects the word around the caret,
 * so the order of the two calls matters. ShowAddressBoxMenu puts the text into the shared
 * DialogState, sets which entries are visible and pops up the menu registered in
 * MainWindowServices. ShellTestHooks collects the popups, so a test can count them.
 */
#include "shell/controls/AddressBox.h"

#include "shell/services/ApplyFormTexts.h"
#include "shell/services/ShellTestHooks.h"
#include "texts/FormTexts.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::ShellTestHooks;

namespace {

// Holds the separators that end a word: line break, comma and semicolon. Blanks don't end one, so
// a name or a phone number with spaces counts as a single word.
const QString kCard = QStringLiteral("John Doe\n030 1234 5678\n a@b.de, www.example.com;+49 30 1");

// Selects length characters with the caret at their end; a length of 0 just places the caret.
// textCursor() returns a copy, so the change takes effect with setTextCursor.
void Select(QTextEdit& box, int start, int length)
{
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

// Takes the first occurrence of the part. If it is missing, the failure ends this helper, but the
// calling test continues with the old selection.
void SelectText(QTextEdit& box, const QString& part)
{
    const int start = static_cast<int>(box.toPlainText().indexOf(part));
    ASSERT_GE(start, 0) << part.toStdString();
    Select(box, start, static_cast<int>(part.size()));
}

void PlaceCaret(QTextEdit& box, const QString& before)
{
    const int at = static_cast<int>(box.toPlainText().indexOf(before));
    ASSERT_GE(at, 0);
    // One character further on, the caret stands inside the word and not at its edge: "1234"
    // begins at 13 in the card, so the caret goes to 14.
    Select(box, at + 1, 0);
}

QStringList VisibleEntries(const QMenu* menu)
{
    QStringList names;
    for (const QAction* action : menu->actions()) {
        // An action's own visible flag is read, so the menu needn't be on screen.
        if (action->isVisible())
            names << action->objectName();
    }
    return names;
}

TEST(AddressBoxTest, WithoutSelectionTheWordAroundTheCaretIsSelected)
{
    QTextEdit box;
    box.setPlainText(kCard);
    struct Case {
        const char* caretAfter; // the caret goes after the first character of this text
        const char* word;
        int kindOfWord;
    };
    const Case cases[] = {
        {"1234", "030 1234 5678", TokenDigits},
        {"b.de", "a@b.de", TokenEmail}, // the leading blank is skipped
        {"example", "www.example.com", TokenWeb},
        {"+49", "+49 30 1", TokenOther},
        {"Doe", "John Doe", TokenOther},
    };
    for (const Case& c : cases) {
        PlaceCaret(box, QString::fromUtf8(c.caretAfter));
        // Has to come before SelectedBoxText: with a bare caret the kind is TokenNone, and the
        // next call selects the word, which gives the same question a different answer afterwards.
        EXPECT_EQ(GetCaretTokenKind(&box), TokenNone) << c.word;
        EXPECT_EQ(SelectedBoxText(&box), QString::fromUtf8(c.word));
        EXPECT_EQ(GetCaretTokenKind(&box), c.kindOfWord) << c.word;
    }
}

TEST(AddressBoxTest, SelectionsAreClassified)
{
    QLineEdit box;
    struct Case {
        const char* text;
        int kind;
    };
    // Digits and blanks alone are TokenDigits, and brackets or a hyphen make it TokenPhone. A
    // leading plus, letters or a semicolon among digits, and a script address all end up as
    // TokenOther.
    const Case cases[] = {
        {"a@b.de", TokenEmail},       {"www.example.com", TokenWeb}, {"030 1234", TokenDigits},
        {"(030) 123-45", TokenPhone}, {"+49 30 1234", TokenOther},   {"hello world", TokenOther},
        {"12;rm", TokenOther},        {"javascript:x", TokenOther},
    };
    for (const Case& c : cases) {
        box.setText(QString::fromUtf8(c.text));
        box.selectAll();
        EXPECT_EQ(GetCaretTokenKind(&box), c.kind) << c.text;
    }
}

TEST(AddressBoxTest, LineBreaksInTheSelection)
{
    QTextEdit box;
    box.setPlainText(kCard);
    // A break at the end of the selection doesn't make it multi-line, whereas one between two
    // texts, as in "Doe\n030", does.
    SelectText(box, QStringLiteral("030 1234 5678\n"));
    EXPECT_EQ(GetCaretTokenKind(&box), TokenDigits);
    EXPECT_EQ(SelectedBoxText(&box), QStringLiteral("030 1234 5678")); // shortened by the break

    SelectText(box, QStringLiteral("Doe\n030"));
    EXPECT_EQ(GetCaretTokenKind(&box), TokenMultiLine);

    // Qt's document cursors give a paragraph break in selected text as U+2029 and not as a
    // newline, so this is worth checking for the plain text box too.
    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("a\r\nb"));
    plain.selectAll();
    EXPECT_EQ(GetCaretTokenKind(&plain), TokenMultiLine);
}

TEST(AddressBoxTest, EmptyBoxesAndOtherWidgets)
{
    QLineEdit empty;
    EXPECT_EQ(GetCaretTokenKind(&empty), TokenNone);
    EXPECT_EQ(SelectedBoxText(&empty), QString());
    QWidget plain;
    EXPECT_EQ(GetCaretTokenKind(&plain), TokenNone);
    // A null widget and one that holds no text both count as having no token, so callers needn't
    // test for them first.
    EXPECT_EQ(GetCaretTokenKind(nullptr), TokenNone);
}

TEST(AddressBoxTest, MenuIsBuiltWithNamedEntriesThatTakeTheMainWindowTexts)
{
    QMainWindow main;
    main.setObjectName(QStringLiteral("frmMDI"));
    QMenu* menu = BuildAddressBoxMenu(&main);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("mnuAddressBoxRC"));
    QStringList names;
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        names << action->objectName();
        texts << action->text();
    }
    EXPECT_EQ(names, (QStringList{"mnuAddressBoxRCcopy", "mnuAddressBoxRCStripped",
                                  "mnuAddressBoxRCSendMail", "mnuAddressBoxRCDialPhone",
                                  "mnuAddressBoxRCwww"}));
    EXPECT_EQ(texts, (QStringList{"Copy", "Copy (no spaces)", "Send Mail...", "Dial...",
                                  "Open Website..."}));
    // Before any popup has looked at a text, Copy alone is visible.
    EXPECT_EQ(VisibleEntries(menu), QStringList{"mnuAddressBoxRCcopy"});

    // Emptying the text first shows that ApplyFormTexts reaches the menu's entries through the
    // main window; entry 2 is Send Mail.
    menu->actions()[2]->setText(QString());
    ApplyFormTexts(&main);
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Send Mail..."));
}

TEST(AddressBoxTest, MenuShowsOnlyTheEntriesThatFitTheWord)
{
    ShellTestHooks hooks;
    QMainWindow main;
    QMenu* menu = BuildAddressBoxMenu(&main);
    // ShowAddressBoxMenu takes the menu from here, so it must be registered before the first call.
    MainWindowServices().AddressBoxMenu = menu;

    const QString copy = QStringLiteral("mnuAddressBoxRCcopy");
    const QString stripped = QStringLiteral("mnuAddressBoxRCStripped");
    const QString mail = QStringLiteral("mnuAddressBoxRCSendMail");
    const QString dial = QStringLiteral("mnuAddressBoxRCDialPhone");
    const QString www = QStringLiteral("mnuAddressBoxRCwww");
    struct Case {
        const char* selection;
        QStringList visible;
    };
    // The kind alone doesn't decide the entries: "+49 30 1" and "12;rm" are both TokenOther, yet
    // the copy without spaces is offered for the first and not for the second. Text across lines
    // can just be copied.
    const Case cases[] = {
        {"a@b.de", {copy, mail}},
        {"www.example.com", {copy, www}},
        {"030 1234 5678", {copy, stripped, dial}},
        {"(030) 123-45", {copy, dial}},
        {"+49 30 1", {copy, stripped, dial}},
        {"12;rm", {copy, dial}},
        {"Doe\n030", {copy}},
    };
    QTextEdit box;
    // The added line supplies the selections the card lacks, "(030) 123-45" and "12;rm".
    box.setPlainText(kCard + QStringLiteral("\na@b.de (030) 123-45 12;rm"));
    for (const Case& c : cases) {
        SelectText(box, QString::fromUtf8(c.selection));
        hooks.popups.clear();
        ShowAddressBoxMenu(&box);
        ASSERT_EQ(hooks.popups.size(), 1u) << c.selection;
        EXPECT_EQ(hooks.popups[0], menu);
        // One menu serves all the cases, so entries shown for the previous text must be hidden
        // again: Send Mail is visible in the first round and has to be gone in the second.
        EXPECT_EQ(VisibleEntries(menu), c.visible) << c.selection;
        EXPECT_EQ(DialogState().DialogResult.toString(), QString::fromUtf8(c.selection));
    }

    // A right click without a selection selects the word and offers only Copy.
    PlaceCaret(box, QStringLiteral("1234"));
    hooks.popups.clear();
    ShowAddressBoxMenu(&box);
    ASSERT_EQ(hooks.popups.size(), 1u);
    // The same number selected beforehand also offers the copy without spaces and Dial.
    EXPECT_EQ(VisibleEntries(menu), QStringList{copy});
    EXPECT_EQ(DialogState().DialogResult.toString(), QStringLiteral("030 1234 5678"));
}

TEST(AddressBoxTest, NothingPopsUpForAnEmptyWordOrWithoutAMenu)
{
    ShellTestHooks hooks;
    QLineEdit box;
    box.setText(QStringLiteral("a,,b"));
    // Position 2 lies between the two commas, where the word is empty.
    box.setCursorPosition(2);
    ShowAddressBoxMenu(&box); // no menu registered yet, and the word is empty
    EXPECT_TRUE(hooks.popups.empty());
    EXPECT_EQ(DialogState().DialogResult.toString(), QString());

    box.setText(QStringLiteral("a@b.de"));
    box.selectAll();
    ShowAddressBoxMenu(&box);
    EXPECT_TRUE(hooks.popups.empty());
    // The text is stored even though no menu could pop up.
    EXPECT_EQ(DialogState().DialogResult.toString(), QStringLiteral("a@b.de"));
}

} // namespace
