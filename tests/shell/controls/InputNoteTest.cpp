// The note beside a box that could not read its text: its wording, where it stands (never over
// the control being typed into nor over another note), and when it goes.
#include "shell/controls/InputNote.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QRect NoteRect(QWidget& window, const QWidget* box)
{
    for (QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->isVisible() && label->text() == ShownInputNote(box))
            return label->geometry();
    }
    return {};
}

QRect RectIn(QWidget& window, const QWidget* box)
{
    return QRect(box->mapTo(&window, QPoint(0, 0)), box->size());
}

} // namespace

TEST(InputNote, NamesTheTextAndTheFormExpected)
{
    EXPECT_EQ(RefusedTextNote(QStringLiteral(" 12a "), QStringLiteral("an amount"),
                              QStringLiteral("Expected form: 1234.56 or 1,234.56")),
              QStringLiteral("Cannot read \u201c12a\u201d as an amount.\n"
                             "Expected form: 1234.56 or 1,234.56"));
    EXPECT_EQ(RefusedTextNote(QString(), QStringLiteral("an amount"), QString()),
              QStringLiteral("The box holds no text to read as an amount."));
    const QString long50 = QString(50, QLatin1Char('x'));
    EXPECT_EQ(RefusedTextNote(long50, QStringLiteral("a date"), QString()),
              QStringLiteral("Cannot read \u201c") + QString(39, QLatin1Char('x')) + QChar(0x2026) +
                  QStringLiteral("\u201d as a date."));
}

TEST(InputNote, StandsClearOfTheFocusAndOfOtherNotesAndGoesWhenTheBoxIsEntered)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setSpacing(0);
    QLineEdit* boxes[4];
    for (QLineEdit*& box : boxes) {
        box = new QLineEdit(&window);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    boxes[0]->setObjectName(QStringLiteral("ctlAmount"));
    window.resize(300, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The box right under the refused one has the focus: the note does not cover it.
    boxes[1]->setFocus();
    ShowInputNote(boxes[0], QStringLiteral("Cannot read \u201c12a\u201d as an amount.\nExpected "
                                           "form: 1234.56 or 1,234.56"));
    const QRect first = NoteRect(window, boxes[0]);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.intersects(RectIn(window, boxes[1])));
    EXPECT_GT(first.top(), RectIn(window, boxes[0]).top());
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("ctlAmountNote"))
                    ->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A second note does not cover the first, and both move out of the way of the focus.
    ShowInputNote(boxes[2], QStringLiteral("Cannot read \u201cx\u201d as a date."));
    boxes[3]->setFocus();
    QApplication::processEvents();
    const QRect second = NoteRect(window, boxes[2]);
    EXPECT_FALSE(second.intersects(NoteRect(window, boxes[0])));
    for (const QWidget* box : {boxes[0], boxes[2]})
        EXPECT_FALSE(NoteRect(window, box).intersects(RectIn(window, boxes[3])));

    // Back in its box, the note steps aside; shown again, it is one note, not two.
    boxes[0]->setFocus();
    EXPECT_TRUE(ShownInputNote(boxes[0]).isEmpty());
    ShowInputNote(boxes[0], QStringLiteral("again"));
    EXPECT_EQ(ShownInputNote(boxes[0]), QStringLiteral("again"));
    EXPECT_EQ(window.findChildren<QLabel*>(QStringLiteral("ctlAmountNote")).size(), 1);
    HideInputNote(boxes[0]);
    EXPECT_TRUE(ShownInputNote(boxes[0]).isEmpty());
}
