// A text box stops at its limit: a typed character refused at a full box, a longer text cut
// where the box is full with a note naming how much was kept, in line boxes (masked ones too),
// editable drop-downs and plain boxes, a line break counted as two where the text is stored with
// CR LF.
#include "shell/controls/TextLimit.h"

#include "shell/controls/InputNote.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kv;

namespace {

class TextLimitBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* box : {static_cast<QWidget*>(line), static_cast<QWidget*>(masked),
                             static_cast<QWidget*>(combo), static_cast<QWidget*>(plain)})
            layout->addWidget(box);
        line->setObjectName(QStringLiteral("ctlSubject"));
        masked->setEchoMode(QLineEdit::Password);
        combo->setEditable(true);
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static void Paste(QWidget* box, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    QWidget window;
    QLineEdit* line = new QLineEdit(&window);
    QLineEdit* masked = new QLineEdit(&window);
    QComboBox* combo = new QComboBox(&window);
    QPlainTextEdit* plain = new QPlainTextEdit(&window);
};

} // namespace

TEST(TextLimitNotes, NameTheLimitAndHowMuchWasKept)
{
    // Counts are written in the user's own form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Reset {
        ~Reset() { QLocale::setDefault(QLocale::c()); }
    } reset;
    EXPECT_EQ(CutTextNote(4000, 232, 232, LineBreaks::One),
              QStringLiteral("This box keeps 232 characters.\nOf the 4,000 characters put in, the "
                             "first 232 were taken and the last 3,768 left out."));
    EXPECT_EQ(CutTextNote(12, 0, 65000, LineBreaks::One),
              QStringLiteral("This box keeps 65,000 characters.\nIt is full: none of the 12 "
                             "characters put in was taken."));
    EXPECT_EQ(FullBoxNote(10, LineBreaks::Two),
              QStringLiteral("This box is full: it keeps 10 characters (a line break counts as "
                             "two)."));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FullBoxNote(65000, LineBreaks::One),
              QStringLiteral("This box is full: it keeps 65.000 characters."));
}

TEST_F(TextLimitBoxes, ALineBoxRefusesATypedCharacterAndCutsAPasteWithANote)
{
    for (QLineEdit* box : {line, masked}) {
        SCOPED_TRACE(box == line ? "clear" : "masked");
        LimitText(box, 10);
        EXPECT_EQ(TextLimitOf(box), 10);
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("abcdefghij"));
        EXPECT_EQ(box->text(), QStringLiteral("abcdefghij"));
        EXPECT_TRUE(ShownInputNote(box).isEmpty());
        QTest::keyClicks(box, QStringLiteral("k"));
        EXPECT_EQ(box->text(), QStringLiteral("abcdefghij"));
        EXPECT_EQ(ShownInputNote(box), FullBoxNote(10, LineBreaks::One));

        // A paste in the middle keeps what fits there and the text after it.
        box->setText(QStringLiteral("abcd"));
        box->setCursorPosition(2);
        Paste(box, QStringLiteral("0123456789"));
        EXPECT_EQ(box->text(), QStringLiteral("ab012345cd"));
        EXPECT_EQ(box->cursorPosition(), 8);
        EXPECT_EQ(ShownInputNote(box), CutTextNote(10, 6, 10, LineBreaks::One));
        // The box is not left at Qt's own maximum, which would cut a paste without a word.
        EXPECT_GT(box->maxLength(), 100000);
        // Deleting and typing within the limit works as ever.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("Z"));
        EXPECT_EQ(box->text(), QStringLiteral("ab01234Zcd"));
    }
}

TEST_F(TextLimitBoxes, ALongTextSetByCodeOrHeldBeforeTheLimitIsCutWithTheNote)
{
    line->setText(QString(30, QLatin1Char('x')));
    LimitText(line, 12);
    EXPECT_EQ(line->text(), QString(12, QLatin1Char('x')));
    EXPECT_EQ(ShownInputNote(line), CutTextNote(30, 12, 12, LineBreaks::One));

    line->setText(QStringLiteral("short"));
    line->setText(QString(40, QLatin1Char('y')));
    EXPECT_EQ(line->text(), QString(12, QLatin1Char('y')));
}

TEST_F(TextLimitBoxes, ACharacterOfTwoUnitsIsKeptWholeOrNotAtAll)
{
    LimitText(line, 5);
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    Paste(line, QStringLiteral("abcd") + clef + clef);
    EXPECT_EQ(line->text(), QStringLiteral("abcd"));
    line->clear();
    Paste(line, QStringLiteral("abc") + clef + clef);
    EXPECT_EQ(line->text(), QStringLiteral("abc") + clef);
}

TEST_F(TextLimitBoxes, AnEditableDropDownIsLimitedInItsEditPart)
{
    LimitText(combo, 8);
    EXPECT_EQ(TextLimitOf(combo), 8);
    Paste(combo->lineEdit(), QStringLiteral("Smith, Margaret"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Smith, M"));
    EXPECT_EQ(ShownInputNote(combo->lineEdit()), CutTextNote(15, 8, 8, LineBreaks::One));
}

TEST_F(TextLimitBoxes, APlainBoxCutsWhatGoesPastItsLimitAndCountsLineBreaksAsStored)
{
    LimitText(plain, 10);
    plain->setFocus();
    QTest::keyClicks(plain, QStringLiteral("0123456789"));
    QTest::keyClicks(plain, QStringLiteral("x"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("0123456789"));
    EXPECT_EQ(ShownInputNote(plain), FullBoxNote(10, LineBreaks::One));

    plain->clear();
    Paste(plain, QStringLiteral("ab\ncd\nefghijkl"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("ab\ncd\nefgh"));
    EXPECT_EQ(LimitedLength(plain), 10);

    // Stored with CR LF, each line break takes two of the ten.
    LimitText(plain, 10, LineBreaks::Two);
    plain->clear();
    Paste(plain, QStringLiteral("ab\ncd\nefghijkl"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("ab\ncd\nef"));
    EXPECT_EQ(LimitedLength(plain), 10);
    EXPECT_EQ(ShownInputNote(plain), CutTextNote(14, 8, 10, LineBreaks::Two));

    // A paste in the middle keeps the text after it.
    plain->setPlainText(QStringLiteral("abcd"));
    QTextCursor caret = plain->textCursor();
    caret.setPosition(2);
    plain->setTextCursor(caret);
    Paste(plain, QStringLiteral("0123456789"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("ab012345cd"));
}
