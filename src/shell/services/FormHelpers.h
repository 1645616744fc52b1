#pragma once
// Small procedures every window calls: the font change at load, the busy state, placing the
// pop-up text editor, number and date texts, cleaning amount boxes and the status comment.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

class QComboBox;
class QLineEdit;
class QTimer;
class QWidget;

namespace kv {

// Every widget of the form (the form included) whose font family is "MS Sans Serif", in any
// letter case, gets the family "Tahoma"; other fonts are left alone.
void ApplyFormFont(QWidget* form);

// Busy: IdleResetFlag set, the wait cursor shown, the main window and the form disabled. Not
// busy: all of that undone. Either way the status comment is cleared. form may be null.
void SetBusy(QWidget* form, bool busy);

// Paints every shown window at once, as it stands now, for the moment before work that keeps
// the event loop from painting: a status text just set, the place of a dialog the window system
// has just taken away, show what they should while the work goes on, not an unpainted box.
void PaintShownWindows();

// Shows the pop-up text editor modally over control, unless it is shown already. Its top-left
// corner is the control's position in its container plus dLeft and dTop (twips; 360 twips
// higher when a subject line is wanted): with the container's screen position as the offsets,
// the editor covers the control. Sets TextEditorTarget, and empties TextEditorSubject when no
// subject line is wanted. Nothing is shown while the main window has registered no editor.
void ShowTextEditorAt(QWidget* control, bool withSubject, double dLeft, double dTop);

// Opens or closes the combo box's list.
void ShowComboDropDown(QComboBox* combo, bool open);

// 0 when the field is empty or holds a date (SystemDateFromText); otherwise message 49 with an
// OK button, and -1. Date editors always hold a date. A null field gives 0.
int CheckDateField(QWidget* field);

// The value with two decimals when it is numeric (NumericValue), else "0.00"; the decimal
// separator is the locale's, and there are no group separators.
QString FormatAmount(const QVariant& value);

// The date a typed text denotes: the system's reading (SystemDateFromText) first; otherwise a
// text that begins with a month name, the day, a comma and the year ("March 5, 2004"). A text
// beginning with the locale's own name of a month has every occurrence of that name replaced by
// the English name, in the caller's text too. Nothing when no date comes out.
std::optional<QDateTime> ParseDateText(QString& text);

// The text unchanged when it is numeric (SystemNumberFromText) and holds no "e" in either case;
// otherwise only its digits (of any script), DecimalSeparatorChar and the marks that may separate
// digits (point, comma, the locale's group separator, and a blank where that separator is a blank).
// A separator that does not fit the locale stays, so that the amount is refused with a message
// rather than read as another number: "7.50" must not become 750 where the decimal separator is the
// comma.
QString StripNonNumeric(const QString& text);

// The box's text becomes StripNonNumeric of it; when that changed it, the caret goes to the end
// with nothing selected, otherwise caret and selection stay.
void NormalizeAmountBox(QLineEdit* box);

// The text of the main window's status comment panel.
void SetStatusComment(const QString& text);

// A passing remark in the status comment panel ("Nothing to copy"): after
// StatusNoticeMilliseconds the panel shows again the comment it held before, unless a comment or
// another remark has come since.
inline constexpr int StatusNoticeMilliseconds = 5000;
void ShowStatusNotice(const QString& text);
// The single-shot timer that ends the remark shown (tests shorten it).
QTimer* StatusNoticeTimer();

} // namespace kv
