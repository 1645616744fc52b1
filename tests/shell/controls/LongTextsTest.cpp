// Controls of the user's texts at a record's limit: a label and a drop-down ask for the room of a
// short text and no more for a long one, show its start, and give it in their tips, cut to a
// tip's length; a short text stays whole, without a tip.
#include "shell/controls/LongTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QString Words(int length)
{
    QString text;
    while (text.size() < length)
        text += QStringLiteral("Wide names of many words ");
    text.truncate(length);
    return text;
}

} // namespace

TEST(LongTexts, ATipHoldsATextUpToItsLengthAndTheStartOfALongerOne)
{
    const QString whole = Words(kLongestTip);
    EXPECT_EQ(LongTextTip(whole), whole);
    const QString tip = LongTextTip(Words(65000));
    EXPECT_EQ(tip.size(), kLongestTip);
    EXPECT_TRUE(tip.endsWith(QChar(0x2026)));
    EXPECT_TRUE(Words(65000).startsWith(tip.left(kLongestTip - 1)));
}

TEST(LongTexts, ALabelOfALongTextKeepsItsWindowsSizeAndShowsTheStart)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new ElidedLabel(&window);
    layout->addWidget(label);
    label->setText(QStringLiteral("Locker"));
    window.show();
    const int shortHint = label->sizeHint().width();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("Locker")));
    EXPECT_FALSE(label->Cut());

    for (const int length : {4000, 65000}) {
        SCOPED_TRACE(length);
        label->setText(Words(length));
        EXPECT_EQ(label->text().size(), length) << "the label keeps the whole text";
        EXPECT_LE(label->sizeHint().width(),
                  label->fontMetrics().averageCharWidth() * 30 + 2 * label->margin() + 4);
        EXPECT_GE(label->sizeHint().width(), shortHint);
        EXPECT_LT(label->minimumSizeHint().width(), shortHint);
        window.adjustSize();
        EXPECT_LT(window.width(), 600) << "the window is not widened by the text";
        EXPECT_TRUE(label->Cut());
    }
}

TEST(LongTexts, ADropDownAsksForItsEntriesUpToALimitAndShowsTheChoicesStart)
{
    QComboBox combo;
    KeepDropDownWidth(&combo);
    combo.addItem(QStringLiteral("Cash"));
    combo.addItem(QStringLiteral("Cheque"));
    const int shortHint = combo.sizeHint().width();
    EXPECT_GE(shortHint, combo.fontMetrics().horizontalAdvance(QStringLiteral("Cheque")));

    for (const int length : {4000, 65000}) {
        SCOPED_TRACE(length);
        combo.addItem(Words(length));
        combo.setCurrentIndex(combo.count() - 1);
        EXPECT_LT(combo.sizeHint().width(), 20 * combo.fontMetrics().averageCharWidth() + 120);
        EXPECT_GT(combo.sizeHint().width(), shortHint);
        EXPECT_EQ(combo.currentText().size(), length) << "the choice keeps its whole text";
    }
    combo.show();
    combo.grab(); // paints the cut choice
}
