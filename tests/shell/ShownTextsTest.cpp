// A window's end overwrites what its controls showed: a record's texts in list and tree entries,
// their tool tips and labels are overwritten before their memory is given back. (A line box
// keeps a display copy of its own inside Qt, which no caller reaches; it is left out here.)
#include "shell/ShownTexts.h"

#include "support/FreedTexts.h"

#include <QLabel>
#include <QListWidget>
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
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> controls = {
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
    };
    for (const auto& [name, add] : controls) {
        SCOPED_TRACE(name);
        auto window = std::make_unique<QWidget>();
        add(window.get());
        kvtest::FreedTextWatch watch("zWpZshow");
        WipeShownTexts(window.get());
        window.reset();
        EXPECT_EQ(watch.Stop(), std::vector<std::string>());
    }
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
