#pragma once
// A date box that takes a date typed whole. The plain date box edits one part of its date at a
// time, so that "26 Feb 2027" typed over 1/2/2027 lands in the wrong parts and gives 1 February.
// Here the first typed character starts a free text; Enter, the arrows, Tab or leaving the box
// take the whole text as a date. A text that names no date inside the box's range stays in the
// box as typed, the date stays as it was, and a note under the box names the text and the forms
// the box expects; Enter and the arrows then do nothing more, and the focus is free to go. Esc
// drops the text. Tab always leaves the box for the next control, never for the next part of
// the date. The arrows, the calendar pop-up and a value set by code work as in the plain
// box.
#include <QDate>
#include <QDateEdit>

namespace kv {

class WholeDateEdit : public QDateEdit {
public:
    explicit WholeDateEdit(QWidget* parent = nullptr);

    // The date a text names (DateFromTypedText); an invalid date when it names none. A year of
    // two digits means 1950 to 2049.
    static QDate ParseWholeDate(const QString& text);

    // Whether a typed text is waiting to be taken, or was refused and stays in the box.
    bool Typing() const { return typing_; }

    // Takes a typed text now, as leaving the box does. False when the text named no date in the
    // box's range: the text then stays, the date is the one from before the typing, and the note
    // says why.
    bool TakeTyped();
    // What the note says of the text in the box; empty while no text waits.
    QString RefusalNote() const;
    // Takes the typed texts of every date box inside a form, for a command (Ctrl+Enter) that
    // reads the boxes while the focus is still in one. False when a text named no date; the
    // first such box gets the focus, and its note goes into `note` where one is asked for.
    static bool TakeTypedIn(QWidget* form, QString* note = nullptr);

    // A typed date outside the box's range becomes the nearer end of the range, where it would
    // otherwise name no date.
    void SetTypedDatesClamped(bool clamped) { clamped_ = clamped; }

    // Wide enough for every date of the display format, whatever the style's arrows take:
    // the plain box measures only the earliest and latest dates of its range.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab takes a typed text and leaves the box, where the plain box steps to its next part.
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    void ShowDate();
    void ShowText(const QString& text);
    // The width the box needs to show its widest date whole.
    int WidthForDates() const;

    bool typing_ = false;
    bool clamped_ = false;
};

} // namespace kv
