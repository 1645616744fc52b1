// The seal the idle time-out's cover keeps texts in: what every kind of control shows, and texts
// held elsewhere, leave their places without a copy given back unwiped, and come back where they
// were; a place filled anew meanwhile keeps its new text.
#include "shell/guards/TextSeal.h"

#include "shell/controls/InputNote.h"
#include "support/FreedTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// A heap text of its own, as a record's decrypted text is.
QString Marked(int n)
{
    return QStringLiteral("zWpTseal") + QString::number(n) + QString(40, QLatin1Char('s'));
}

// A window with one control of each kind a record's texts are shown in.
struct Window {
    Window()
    {
        auto* layout = new QVBoxLayout(&widget);
        list = new QListWidget(&widget);
        auto* first = new QListWidgetItem(Marked(1));
        first->setToolTip(Marked(2));
        list->addItem(first);
        list->addItem(Marked(3));
        list->setCurrentRow(1);
        tree = new QTreeWidget(&widget);
        tree->setColumnCount(2);
        auto* top = new QTreeWidgetItem(tree, QStringList{Marked(4), Marked(5)});
        new QTreeWidgetItem(top, QStringList{Marked(6)});
        label = new QLabel(Marked(7), &widget);
        line = new QLineEdit(Marked(8), &widget);
        line->setCursorPosition(3);
        plain = new QPlainTextEdit(Marked(9) + QLatin1Char('\n') + Marked(10), &widget);
        // A day box that shows plain text, and a pane of formatted text.
        day = new QTextEdit(&widget);
        day->setAcceptRichText(false);
        day->setReadOnly(true);
        day->setPlainText(Marked(11));
        rich = new QTextEdit(&widget);
        rich->setReadOnly(true);
        rich->setHtml(QStringLiteral("<b>") + Marked(21) + QStringLiteral("</b>"));
        kinds = new QComboBox(&widget);
        kinds->addItems({Marked(12), Marked(13)});
        kinds->setCurrentIndex(1);
        names = new QComboBox(&widget);
        names->setEditable(true);
        names->addItems({Marked(14)});
        names->setEditText(Marked(15));
        date = new QDateEdit(QDate(2027, 3, 5), &widget);
        line->setToolTip(Marked(16));
        for (QWidget* control : std::initializer_list<QWidget*>{list, tree, label, line, plain, day,
                                                                rich, kinds, names, date})
            layout->addWidget(control);
        widget.resize(400, 600);
        widget.show();
        ShowInputNote(line, Marked(17));
        QApplication::processEvents();
    }

    QWidget widget;
    QListWidget* list;
    QTreeWidget* tree;
    QLabel* label;
    QLineEdit* line;
    QPlainTextEdit* plain;
    QTextEdit* day;
    QTextEdit* rich;
    QComboBox* kinds;
    QComboBox* names;
    QDateEdit* date;
};

} // namespace

TEST(TextSeal, TakesWhatEveryControlShowsWithoutLettingGoOfACopyAndGivesItBackInPlace)
{
    Window w;
    const QString dateShown = w.date->text();
    QString held = Marked(18);
    QVariant value = Marked(19);
    QVariant number = 42;
    auto seal = std::make_unique<TextSeal>();
    std::vector<std::string> freed;
    {
        kvtest::FreedTextWatch watch("zWpT");
        seal->TakeShown(&w.widget);
        seal->Take(held);
        seal->Take(value);
        seal->Take(number);
        freed = watch.Stop();
    }
    if (kvtest::FreedTextWatch::Available()) {
        EXPECT_EQ(freed, std::vector<std::string>());
    }
    EXPECT_TRUE(w.list->item(0)->text().isEmpty());
    EXPECT_TRUE(w.list->item(0)->toolTip().isEmpty());
    EXPECT_TRUE(w.tree->topLevelItem(0)->text(1).isEmpty());
    EXPECT_TRUE(w.tree->topLevelItem(0)->child(0)->text(0).isEmpty());
    EXPECT_TRUE(w.label->text().isEmpty());
    EXPECT_TRUE(w.line->text().isEmpty());
    EXPECT_TRUE(w.line->toolTip().isEmpty());
    EXPECT_TRUE(ShownInputNote(w.line).isEmpty());
    EXPECT_TRUE(w.plain->toPlainText().isEmpty());
    EXPECT_TRUE(w.day->toPlainText().isEmpty());
    EXPECT_TRUE(w.rich->toPlainText().isEmpty());
    EXPECT_TRUE(w.kinds->itemText(1).isEmpty());
    EXPECT_TRUE(w.names->currentText().isEmpty());
    EXPECT_TRUE(w.date->findChild<QLineEdit*>()->text().isEmpty());
    EXPECT_TRUE(held.isEmpty());
    EXPECT_TRUE(value.toString().isEmpty());
    EXPECT_EQ(number, QVariant(42));

    seal->Restore();
    EXPECT_EQ(w.list->item(0)->text(), Marked(1));
    EXPECT_EQ(w.list->item(0)->toolTip(), Marked(2));
    EXPECT_EQ(w.list->currentRow(), 1);
    EXPECT_EQ(w.tree->topLevelItem(0)->text(0), Marked(4));
    EXPECT_EQ(w.tree->topLevelItem(0)->text(1), Marked(5));
    EXPECT_EQ(w.tree->topLevelItem(0)->child(0)->text(0), Marked(6));
    EXPECT_EQ(w.label->text(), Marked(7));
    EXPECT_EQ(w.line->text(), Marked(8));
    EXPECT_EQ(w.line->cursorPosition(), 3);
    EXPECT_EQ(w.line->toolTip(), Marked(16));
    EXPECT_EQ(ShownInputNote(w.line), Marked(17));
    EXPECT_EQ(w.plain->toPlainText(), Marked(9) + QLatin1Char('\n') + Marked(10));
    EXPECT_EQ(w.day->toPlainText(), Marked(11));
    EXPECT_TRUE(w.rich->toPlainText().isEmpty()) << "the pane's owner shows it again";
    EXPECT_EQ(w.kinds->currentIndex(), 1);
    EXPECT_EQ(w.kinds->itemText(0), Marked(12));
    EXPECT_EQ(w.names->itemText(0), Marked(14));
    EXPECT_EQ(w.names->currentText(), Marked(15));
    EXPECT_EQ(w.date->text(), dateShown);
    EXPECT_EQ(w.date->date(), QDate(2027, 3, 5));
    EXPECT_EQ(held, Marked(18));
    EXPECT_EQ(value.toString(), Marked(19));
}

// What the owner put in a place meanwhile stays: a list filled anew, a holder given another text.
// Entries that went are passed over, and a text taken can be looked at without giving it back.
TEST(TextSeal, APlaceFilledAnewKeepsItsTextAndAnEntryThatWentIsPassedOver)
{
    Window w;
    QString held = Marked(20);
    TextSeal seal;
    const std::size_t place = seal.Take(held);
    seal.TakeShown(&w.widget);
    QString peeked = seal.Peek(place);
    EXPECT_EQ(peeked, Marked(20));
    EXPECT_TRUE(held.isEmpty()) << "looking gives nothing back";
    held = QStringLiteral("another record");
    w.list->clear();
    w.list->addItem(QStringLiteral("listed anew"));
    w.label->setText(QStringLiteral("shown anew"));
    seal.Restore();
    EXPECT_EQ(held, QStringLiteral("another record"));
    ASSERT_EQ(w.list->count(), 1);
    EXPECT_EQ(w.list->item(0)->text(), QStringLiteral("listed anew"));
    EXPECT_EQ(w.label->text(), QStringLiteral("shown anew"));
    EXPECT_EQ(w.line->text(), Marked(8));
}

// A window whose notes stand beside it (the diary's pop-up editor): its note is a window of its
// own, taken and given back with the window's texts, hidden meanwhile.
TEST(TextSeal, TakesTheNoteStandingBesideItsWindow)
{
    QWidget popup(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    auto* text = new QPlainTextEdit(Marked(30), &popup);
    auto* layout = new QVBoxLayout(&popup);
    layout->addWidget(text);
    ShowNotesBeside(&popup);
    popup.setGeometry(100, 100, 220, 120);
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    text->setFocus();
    ShowInputNote(text, Marked(31));
    QApplication::processEvents();
    auto* note = popup.findChild<QLabel*>();
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isWindow());
    ASSERT_TRUE(note->isVisible());

    TextSeal seal;
    seal.TakeShown(&popup);
    EXPECT_TRUE(note->text().isEmpty());
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(text->toPlainText().isEmpty());
    seal.Restore();
    EXPECT_EQ(ShownInputNote(text), Marked(31));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(text->toPlainText(), Marked(30));
}
