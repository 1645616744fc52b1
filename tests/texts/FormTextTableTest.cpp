/*
 * Checks the table of window texts by walking its rows, by fetching the block of one form and by
 * looking up single keys. A row is addressed by form, control, index, item and property; kNoIndex
 * stands where an index or item does not apply, and an empty control marks the form's title. The
 * first three tests pin the shape of the table through order, counts and unique keys, the fourth
 * compares chosen texts, and the last covers near misses. The tests share no state, but a row
 * added or removed changes the numbers in the first two.
 */
#include "texts/FormTexts.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

using kv::FindFormText;
using kv::FormTextBlock;
using kv::FormTextKey;
using kv::FormTextProperty;
using kv::FormTextRow;
using kv::FormTextRows;
using kv::kNoIndex;

// Pins the order of the forms and the number of rows in each. The 32 counts add up to 577, the
// total that RowKindsAndPropertiesAddUp expects, so both places change together.
TEST(FormTextTable, HasTheRowsOfEveryWindowInTableOrder)
{
    // A vector of pairs and not a map, because the order of the entries is part of the comparison.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"frmMDI", 155},
        {"frmOptions", 85},
        {"frmSplash", 4},
        {"frmMenuDB", 4},
        {"frmPW", 4},
        {"frmInputbox", 3},
        {"frmFind", 18},
        {"frmBackup", 6},
        {"frmRestore", 8},
        {"frmAbout", 12},
        {"frmTip", 5},
        {"frmGotoDownload", 1},
        {"frmCalendar", 17},
        {"frmDiary", 3},
        {"frmAddress", 5},
        {"frmNotepad", 8},
        {"frmTodo", 6},
        {"frmClassified", 35},
        {"frmBudget", 21},
        {"frmEditCalendar", 48},
        {"frmInputCalendarDeleteRedo", 6},
        {"frmEnterDate", 5},
        {"frmPopUpCalendar", 6},
        {"frmEditAddress", 45},
        {"frmEditBudget", 14},
        {"frmEditBudgetNames", 14},
        {"frmEditBudgetPaymode", 6},
        {"frmEditCategories", 6},
        {"frmEditConfidential", 5},
        {"frmEditNotepad", 7},
        {"frmEditTodo", 13},
        {"frmEditText", 2},
    };
    // Blocks are contiguous and in this order, so walking the rows reproduces the list.
    std::vector<std::pair<std::string, std::size_t>> actual;
    // A new entry starts whenever the form name changes, so a form whose rows were split by
    // another form's would appear twice here and fail the comparison.
    for (const FormTextRow& row : FormTextRows()) {
        // The empty check has to come first, as back() on an empty vector is undefined.
        if (actual.empty() || actual.back().first != row.form)
            actual.emplace_back(std::string(row.form), 0);
        ++actual.back().second;
    }
    EXPECT_EQ(actual, expected);
    // The same counts again through the lookup by name: a block must hold all rows of its form,
    // for example 18 for frmFind.
    for (const auto& [form, rows] : expected)
        EXPECT_EQ(FormTextBlock(form).size(), rows) << form;
}

// Sorts each row into one of four kinds: form title, element of a control array, numbered item of
// a control, or single control. The totals then show a row that changed its kind even when the
// number of rows stayed the same.
TEST(FormTextTable, RowKindsAndPropertiesAddUp)
{
    int titles = 0, singles = 0, elements = 0, items = 0, captions = 0, tips = 0;
    std::set<std::string> formsWithTitle;
    for (const FormTextRow& row : FormTextRows()) {
        const bool title = row.control.empty();
        const bool element = row.index != kNoIndex;
        const bool item = row.item != kNoIndex;
        // The three marks exclude each other, so at most one may be set. A row with both an index
        // and an item would otherwise count twice and spoil the sums below.
        EXPECT_LE(int(title) + int(element) + int(item), 1) << row.form << " " << row.control;
        if (element) {
            // Array indexes start at 0, as in mnuViewSection, whereas items start at 1, as in the
            // tabs of tbsOptions.
            EXPECT_GE(row.index, 0);
        }
        if (item) {
            EXPECT_GE(row.item, 1);
        }
        // With no empty text in the table, an empty lookup result can mean just one thing: there
        // is no such row.
        EXPECT_FALSE(row.text.empty()) << row.form << " " << row.control;
        // A bool adds as 0 or 1, so each row raises exactly one of the four kind counters,
        // provided the check on exclusive marks holds.
        titles += title;
        elements += element;
        items += item;
        singles += !title && !element && !item;
        (row.property == FormTextProperty::Caption ? captions : tips) += 1;
        if (title)
            formsWithTitle.insert(std::string(row.form));
    }
    // Two independent splits must reach this total: 28 + 306 + 221 + 22 by kind and 552 + 25 by
    // property, both 577.
    EXPECT_EQ(FormTextRows().size(), 577u);
    // 32 forms less the four untitled ones listed below leave 28.
    EXPECT_EQ(titles, 28);
    EXPECT_EQ(singles, 306);
    EXPECT_EQ(elements, 221);
    EXPECT_EQ(items, 22);
    EXPECT_EQ(captions, 552);
    EXPECT_EQ(tips, 25);
    for (const char* untitled : {"frmMDI", "frmGotoDownload", "frmEditConfidential", "frmEditText"})
        EXPECT_EQ(formsWithTitle.count(untitled), 0u) << untitled;
}

TEST(FormTextTable, NoTwoRowsShareAKey)
{
    // The set holds views into the table's own characters and compares them by content. The
    // property belongs to the key because one control may have both a caption and a tooltip, as
    // cmdToday in frmCalendar does.
    std::set<std::tuple<std::string_view, std::string_view, int, int, FormTextProperty>> keys;
    // emplace reports false in second when the key is already there, so the failure names the
    // later row of the two.
    for (const FormTextRow& row : FormTextRows())
        EXPECT_TRUE(keys.emplace(row.form, row.control, row.index, row.item, row.property).second)
            << row.form << " " << row.control << " " << row.index << " " << row.item;
}

// One expected text with the form and key that find it. Parts of the key that a sample does not
// name keep the defaults of FormTextKey.
struct SampleText {
    const char* form;
    FormTextKey key;
    QString text;
};

// Compares texts character for character, with their ampersands, line breaks and padding.
TEST(FormTextTable, TextsStandExactlyAsWritten)
{
    using P = FormTextProperty;
    // Odd spacing is part of the expected value: "  Calendar" has two leading spaces, "Show Last
    // Section Used " a trailing one, and tidying them here would fail the test. Designators must
    // follow the order in which FormTextKey declares its members.
    const SampleText samples[] = {
        // Main window: menus, separators, arrays, section bar and toolbar buttons, status bar.
        {"frmMDI", {.control = "mnuFile"}, "&File"},
        {"frmMDI", {.control = "zz0"}, "-"},
        {"frmMDI", {.control = "mnuViewSection", .index = 0}, "Startscr&een"},
        {"frmMDI", {.control = "mnuBudgetItemlistRC", .index = 5}, "-"},
        {"frmMDI", {.control = "mnuTodoRCPriorityLevel", .index = 2}, "&Low"},
        {"frmMDI", {.control = "mnuHelpWebsite"}, "&Velmora Website"},
        {"frmMDI", {.control = "mnuHelpAbout"}, "A&bout Kelvane"},
        {"frmMDI", {.control = "mnuAddressBoxRCStripped"}, "Copy (no spaces)"},
        {"frmMDI", {.control = "optSection", .item = 1}, "  Calendar"},
        {"frmMDI", {.control = "optSection", .item = 7}, "Budget"},
        {"frmMDI",
         {.control = "Toolbar1", .item = 3, .property = P::ToolTipText},
         "Hide Private Records"},
        {"frmMDI",
         {.control = "Toolbar1", .item = 13, .property = P::ToolTipText},
         "New Allday Event"},
        {"frmMDI", {.control = "staBar1", .property = P::ToolTipText}, "Idle Countdown"},
        // Preferences.
        {"frmOptions", {.control = ""}, "Preferences"},
        {"frmOptions", {.control = "tbsOptions", .item = 4}, "Contacts"},
        {"frmOptions", {.control = "StartScreen2"}, "Show Last Section Used "},
        {"frmOptions", {.control = "AppDuration", .index = 120}, "120 min"},
        {"frmOptions",
         {.control = "optIdle", .index = 1, .property = P::ToolTipText},
         "Program returns to Startscreen. Data are hidden. Password entry is requested before "
         "reaccessing data.Program is not shut down."},
        {"frmOptions", {.control = "Label9"}, "(PIN can take any number of numbers/characters)"},
        // Shell dialogs.
        {"frmMenuDB", {.control = "cmdCancel"}, "E&xit"},
        {"frmAbout", {.control = ""}, QString::fromUtf8("About Kelvane\u2122")},
        {"frmAbout", {.control = "labVersion"}, "Version 2..."},
        {"frmBackup", {.control = "lblBackup", .index = 1}, "Browse"},
        {"frmFind", {.control = "Frame1"}, "where:"},
        // Section windows.
        {"frmCalendar", {.control = "weekNr"}, "W  24"},
        {"frmCalendar", {.control = "optList", .index = 1, .property = P::ToolTipText}, "Contacts"},
        {"frmClassified", {.control = "lblMainCategory", .index = 4}, " MISCELLANEOUS"},
        {"frmClassified",
         {.control = "cat", .index = 12, .property = P::ToolTipText},
         "Important Document Numbers (ID card, driver's license, etc.), important personal data"},
        {"frmBudget", {.control = "tbsOptions", .item = 1}, "Transactions"},
        {"frmBudget",
         {.control = "cPeriod", .index = 0, .property = P::ToolTipText},
         "Tap to Define Timeframe"},
        // Calendar and contact dialogs.
        {"frmEditCalendar", {.control = "lblRedoY0"}, "day           in         "},
        {"frmEditCalendar", {.control = "RedoEnd", .index = 1}, "after               occurrences"},
        {"frmEditCalendar", {.control = "lblRedoM0", .index = 2}, "every  "},
        {"frmEditCalendar", {.control = "lblRedoW", .index = 1}, " week on:"},
        {"frmInputCalendarDeleteRedo",
         {.control = "lblPrompt"},
         "Delete\r\n  - the current event only ?\r\n  - the current event and all future "
         "occurrences ?\r\n  - all occurrences ?"},
        {"frmEditAddress", {.control = "ctlPrivate"}, " Private"},
        {"frmEditAddress",
         {.control = "cboCategory", .property = P::ToolTipText},
         "Add or remove category"},
        // Record dialogs.
        {"frmEditBudgetNames", {.control = "cmdEsc"}, "E&sc"},
        {"frmEditBudgetNames", {.control = "cmdEsc_Edit"}, "Es&c"},
        {"frmEditBudgetNames", {.control = "labLV", .index = 3}, " Budget Name"},
        {"frmEditTodo", {.control = "lblTxt", .index = 4}, "Due Date:"},
        {"frmEditText", {.control = "cmdEsc"}, "Esc"},
    };
    for (const SampleText& sample : samples) {
        const std::optional<QString> text = FindFormText(sample.form, sample.key);
        // ASSERT and not EXPECT, because the next line dereferences the optional; a missing row
        // ends the test at that sample.
        ASSERT_TRUE(text.has_value()) << sample.form << " " << sample.key.control;
        EXPECT_EQ(*text, sample.text) << sample.form << " " << sample.key.control;
    }
}

// Names must match in full, including case and spaces, and a miss gives an empty block or nullopt,
// with no fallback to a similar row.
TEST(FormTextTable, LookupIsExactAndFindsNothingWithoutARow)
{
    EXPECT_TRUE(FormTextBlock("frmmdi").empty());
    EXPECT_TRUE(FormTextBlock("frmOptions ").empty());
    EXPECT_TRUE(FormTextBlock("").empty());
    // The array lblTxt has gaps: index 5 has a row and index 2 has none, so the lookup must not
    // slide to a neighbour.
    EXPECT_EQ(kv::FormCaption("frmEditTodo", "lblTxt", 5), QString("Completed"));
    EXPECT_EQ(kv::FormCaption("frmEditTodo", "lblTxt", 2), std::nullopt);
    EXPECT_EQ(kv::FormCaption("frmEditTodo", "lbltxt", 0), std::nullopt);
    // Without an index the key asks for a single control, and the elements of an array do not
    // answer for it.
    EXPECT_EQ(kv::FormCaption("frmEditTodo", "lblTxt"), std::nullopt);
    // The same control gives different texts by property: "Goto Today" as tooltip, "today" as
    // caption.
    EXPECT_EQ(kv::FormToolTip("frmCalendar", "cmdToday"), QString("Goto Today"));
    EXPECT_EQ(kv::FormCaption("frmCalendar", "cmdToday"), QString("today"));
    // An empty control asks for the form's title, which frmMDI lacks and frmEditCategories has.
    EXPECT_EQ(kv::FormCaption("frmMDI", ""), std::nullopt);
    EXPECT_EQ(kv::FormCaption("frmEditCategories", ""), QString("Edit Categories"));
    // Toolbar buttons and tabs are found by item only.
    EXPECT_EQ(kv::FormCaption("frmOptions", "tbsOptions"), std::nullopt);
    // The third argument is an index and not an item, so it cannot reach the tabs, which the
    // samples above find with .item.
    EXPECT_EQ(kv::FormCaption("frmOptions", "tbsOptions", 0), std::nullopt);
    // An item without a row yields nothing, though items 3 and 13 of the same toolbar have
    // tooltips.
    EXPECT_EQ(
        FindFormText("frmMDI",
                     {.control = "Toolbar1", .item = 2, .property = FormTextProperty::ToolTipText}),
        std::nullopt);
}

} // namespace
