#pragma once
// The captions and tool tips of every window, compiled into the program, and the one procedure
// that puts them onto a window when it loads.
//
// How a window must name itself and its controls so that ApplyFormTexts finds them (names are
// compared exactly, case-sensitive):
// - The window: its objectName is the form name ("frmMDI", "frmOptions"). Its title row sets
//   windowTitle.
// - A single control: its objectName is the control name ("cmdOK", "StartupFrame"). It may be any
//   QObject in the window's object tree: widgets, and also QActions and QMenus, which must
//   therefore have the window (or one of its descendants) as parent. The shallowest object of a
//   name wins; a window of the table nested inside another (a section window inside the main
//   window) is not searched when texts are applied to the outer one.
// - A control array: one object per element, named "<name>_<index>" with the element's index as
//   the window numbers it, usually from 0 ("cat_3", "mnuViewSection_0", "lblTxt_4"); the duration
//   options of the preferences dialog use their minutes ("AppDuration_15", ..., "AppDuration_120").
// - Toolbar buttons: the toolbar is a QToolBar (or any widget whose actions() are its buttons)
//   named as the control ("Toolbar1", "optSection"); button n (1-based) is actions()[n - 1].
//   Separators count: each is a separator QAction in the list, as addSeparator() makes them
//   (in "Toolbar1" buttons 2, 4, 6 and 11 are separators).
// - Tab strips: a QTabWidget or QTabBar named as the control ("tbsOptions"); tab n (1-based) is
//   the tab at index n - 1.
// - Menus: each entry is a QAction named "mnuXxx" (or "mnuXxx_<index>" in a menu array); an entry
//   that opens a submenu is the QMenu itself named "mnuXxx". A separator is a QAction named as
//   its row ("zz0"); a row whose caption is "-" turns the action into a separator, so forms may
//   declare those entries as plain actions. Separators made without a name are simply skipped.
// - Frames are QGroupBox; labels QLabel; buttons, check boxes and option buttons
//   QAbstractButton.
//
// How a row's property reaches Qt:
//   Caption      window: windowTitle; QAbstractButton, QLabel: text; QGroupBox, QMenu: title;
//                QAction: text (a toolbar button's iconText too, so blanks and "&" stay as
//                written; "-" makes a separator); tab: tab text. Other widgets have no caption.
//   ToolTipText  any widget or QAction: toolTip; tab: tab tool tip.
// A CR LF line break in a text is set as Qt's line break "\n". "&" marks the access key, as in
// Qt's own texts.
#include <QString>
#include <optional>
#include <span>
#include <string_view>

class QWidget;

namespace kv {

inline constexpr int kNoIndex = -1;

enum class FormTextProperty { Caption, ToolTipText };

// One row of the table. Exactly one of the following holds: control is empty (the window's title
// row); index is an array element's index; item is a 1-based toolbar button or tab number; or
// neither (a single control).
struct FormTextRow {
    std::string_view form;
    std::string_view control;
    int index;
    int item;
    FormTextProperty property;
    std::string_view text; // UTF-8; a line break is CR LF
};

// Every row, block after block, in table order.
std::span<const FormTextRow> FormTextRows();

// The rows of one window, in table order; empty when the name (compared exactly) has no block.
std::span<const FormTextRow> FormTextBlock(std::string_view form);

struct FormTextKey {
    std::string_view control; // empty: the window's title
    int index = kNoIndex;
    int item = kNoIndex;
    FormTextProperty property = FormTextProperty::Caption;
};

// The text of one row, as the table holds it (CR LF line breaks); nullopt when there is no row.
//   FindFormText("frmOptions", {.control = "tbsOptions", .item = 1})  -> "Startup"
std::optional<QString> FindFormText(std::string_view form, const FormTextKey& key);
std::optional<QString> FormCaption(std::string_view form, std::string_view control,
                                   int index = kNoIndex);
std::optional<QString> FormToolTip(std::string_view form, std::string_view control,
                                   int index = kNoIndex);

// Sets the texts of the window's block on the window and its controls. A window without a block
// is left alone; a row whose control, element, button or tab does not exist, or whose property
// the control does not have, does nothing, and the other rows are still applied.
void ApplyFormTexts(QWidget* form);

} // namespace kv
