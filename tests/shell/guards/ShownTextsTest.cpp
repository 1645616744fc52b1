// A window's end overwrites what its controls showed: a record's texts in list and tree entries,
// their tool tips, labels, line boxes (with the copy they draw) and text boxes (with their
// document's store and laid-out lines) are overwritten before their memory is given back.
#include "shell/guards/ShownTexts.h"

#include "shell/guards/QtTextStores.h"
#include "storage/Wipe.h"
#include "support/FreedTexts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kv;

namespace {

// A heap text of its own, as a record's decrypted text is.
QString Shown(int control)
{
    return QStringLiteral("zWpZshow") + QString::number(control) + QString(40, QLatin1Char('s'));
}

} // namespace

TEST(ShownTexts, TheControlsLetGoOfNoTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    struct Control {
        const char* name;
        std::function<void(QWidget*)> add;
        // Its texts stay in Qt's stores of a document, which a build without Qt's private
        // headers does not reach.
        bool inStores = false;
    };
    const std::vector<Control> controls = {
        {"list entry and its tool tip",
         [](QWidget* window) {
             auto* list = new QListWidget(window);
             auto* item = new QListWidgetItem(Shown(1));
             item->setToolTip(item->text());
             list->addItem(item);
             list->addItem(Shown(2));
             list->setCurrentRow(0);
         }},
        {"tree entry in every column",
         [](QWidget* window) {
             auto* tree = new QTreeWidget(window);
             tree->setColumnCount(2);
             auto* top = new QTreeWidgetItem(tree, QStringList{Shown(1), Shown(2)});
             new QTreeWidgetItem(top, QStringList{Shown(3)});
         }},
        {"label", [](QWidget* window) { (new QLabel(window))->setText(Shown(1)); }},
        {"line box", [](QWidget* window) { (new QLineEdit(window))->setText(Shown(1)); }},
        {"plain text box of several lines",
         [](QWidget* window) {
             (new QPlainTextEdit(window))
                 ->setPlainText(Shown(1) + QLatin1Char('\n') + Shown(2) + QLatin1Char('\n') +
                                Shown(3));
         },
         true},
        {"rich text box",
         [](QWidget* window) {
             auto* box = new QTextEdit(window);
             box->setPlainText(Shown(1) + QLatin1Char('\n') + Shown(2));
             QTextCursor cursor(box->document());
             cursor.select(QTextCursor::Document);
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             cursor.mergeCharFormat(bold);
         },
         true},
        {"tool tip shown over the window",
         [](QWidget* window) { QToolTip::showText(window->mapToGlobal(QPoint()), Shown(1)); }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        control.add(window.get());
        // Shown and drawn, so that the boxes lay their texts out.
        window->show();
        QApplication::processEvents();
        kvtest::FreedTextWatch watch("zWpZshow");
        WipeShownTexts(window.get());
        if (control.inStores && !ReachesQtTextStores()) {
            // What the public interface reaches: the box is emptied, its store left to Qt.
            watch.Stop();
            for (const auto* box : window->findChildren<QPlainTextEdit*>())
                EXPECT_TRUE(box->document()->isEmpty());
            for (const auto* box : window->findChildren<QTextEdit*>())
                EXPECT_TRUE(box->document()->isEmpty());
            continue;
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(watch.Stop(), std::vector<std::string>());
    }
}

// The style keeps a share of the last entry it laid out, until it lays out another. The window's
// end has it let go first, so that the entry's text is overwritten with the list, not given back
// as it was when the next list is drawn.
TEST(ShownTexts, TheStyleKeepsNoShareOfTheLastEntryDrawn)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    (new QListWidget(window.get()))->addItem(Shown(1));
    window->show();
    QApplication::processEvents();
    kvtest::FreedTextWatch watch("zWpZshow");
    WipeShownTexts(window.get());
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Another list drawn: the style lays out its entry in place of the one it kept.
    QListWidget next;
    next.addItem(QStringLiteral("another entry"));
    next.show();
    QApplication::processEvents();
    EXPECT_EQ(watch.Stop(), std::vector<std::string>());
}

// A list that stays, with a delegate of its own, while its rows go (the lock): what Qt kept of the
// entries it drew and showed lets go first, so that the rows' wipe overwrites their texts; the
// next rows drawn, and the tip hidden, give back none of them as they were.
TEST(ShownTexts, AListThatStaysKeepsNoShareOfTheEntriesItDrewAndShowed)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    class OwnDelegate final : public QStyledItemDelegate {
        using QStyledItemDelegate::QStyledItemDelegate;
    };
    QListView list;
    list.resize(160, 120);
    auto* rows = new QStringListModel(QStringList{Shown(1), Shown(2)}, &list);
    list.setModel(rows);
    auto* delegate = new OwnDelegate(&list);
    list.setItemDelegate(delegate);
    list.setCurrentIndex(rows->index(1, 0));
    list.show();
    QApplication::processEvents();
    list.viewport()->repaint();
    QToolTip::showText(list.mapToGlobal(QPoint()), rows->index(1, 0).data().toString(), &list);
    QApplication::processEvents();

    kvtest::FreedTextWatch watch("zWpZshow");
    ForgetShownEntries(&list);
    EXPECT_EQ(list.itemDelegate(), delegate);
    QStringList gone = rows->stringList();
    rows->setStringList({});
    for (QString& text : gone)
        WipeString(text);
    rows->setStringList({QStringLiteral("another entry")});
    list.setCurrentIndex(rows->index(0, 0));
    list.viewport()->repaint();
    QApplication::processEvents();
    // The tip ends.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel"))
            delete top;
    EXPECT_EQ(watch.Stop(), std::vector<std::string>());
}

// What a line box showed (its text and the copy it drew), overwritten as another takes its place.
TEST(ShownTexts, ALineBoxOverwritesTheTextItReplaces)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> cases = {
        {"line box given another text",
         [](QWidget* window) {
             auto* line = new QLineEdit(window);
             line->setText(Shown(1));
             line->setCursorPosition(0);
             QApplication::processEvents();
             kvtest::FreedTextWatch watch("zWpZshow");
             ReplaceLineText(line, QStringLiteral("the next text"));
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
             EXPECT_EQ(line->text(), QStringLiteral("the next text"));
         }},
        {"line box emptied",
         [](QWidget* window) {
             auto* line = new QLineEdit(window);
             line->setText(Shown(1));
             QApplication::processEvents();
             kvtest::FreedTextWatch watch("zWpZshow");
             ReplaceLineText(line, QString());
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
             EXPECT_TRUE(line->text().isEmpty());
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        run(window.get());
        WipeShownTexts(window.get());
    }
}

// A layout made for a text: the text and the copy its lines were laid out from.
TEST(ShownTexts, ALayoutLetsGoOfNoTextUnwiped)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    auto layout = std::make_unique<QTextLayout>(Shown(1));
    layout->beginLayout();
    layout->createLine().setLineWidth(50);
    layout->endLayout();
    kvtest::FreedTextWatch watch("zWpZshow");
    WipeTextLayout(*layout);
    layout.reset();
    EXPECT_EQ(watch.Stop(), std::vector<std::string>());
}

// The watch itself, in this build's allocator: a text let go of as it was is found, with what
// follows the prefix, and one overwritten first is not.
TEST(FreedTextWatch, FindsATextLetGoOfUnwipedAndNotAWipedOne)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    {
        kvtest::FreedTextWatch watch("zWpQ");
        auto text = std::make_unique<QString>(QStringLiteral("zWpQkept") + QString(40, 'k'));
        text.reset();
        auto bytes = std::make_unique<std::string>(std::string("zWpQbyte") + std::string(40, 'b'));
        bytes.reset();
        EXPECT_EQ(watch.Stop(), (std::vector<std::string>{"zWpQkeptkkkk", "zWpQbytebbbb"}));
    }
    {
        kvtest::FreedTextWatch watch("zWpQ");
        auto text = std::make_unique<QString>(QStringLiteral("zWpQgone") + QString(40, 'g'));
        text->fill(QChar(0));
        text.reset();
        EXPECT_EQ(watch.Stop(), std::vector<std::string>());
    }
}
