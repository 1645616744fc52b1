#pragma once
// Puts the captions and tool tips of the form text table (texts/FormTexts.h) onto a window when
// it loads.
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
class QWidget;

namespace kv {

// Sets the texts of the window's block on the window and its controls. A window without a block
// is left alone; a row whose control, element, button or tab does not exist, or whose property
// the control does not have, does nothing, and the other rows are still applied.
void ApplyFormTexts(QWidget* form);

} // namespace kv
