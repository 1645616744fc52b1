#pragma once
// A date box that takes a date typed whole. The plain date box edits one part of its date at a
// time, so that "26 Feb 2027" typed over 1/2/2027 lands in the wrong parts and gives 1 February.
// Here the first typed character starts a free text; Enter, the arrows, Tab or leaving the box
// take the whole text as a date in the locale's short or long form (the weekday may be left
// out, the month given by its short or full name), and a text that names no date inside the
// box's range brings the date back as it was. Esc drops the text. The arrows, the calendar
// pop-up and a value set by code work as in the plain box.
#include <QDate>
#include <QDateEdit>

namespace kv {

class WholeDateEdit : public QDateEdit {
public:
    explicit WholeDateEdit(QWidget* parent = nullptr);

    // The date a text names in one of the locale's forms; an invalid date when it names none. A
    // year of two digits means 1950 to 2049.
    static QDate ParseWholeDate(const QString& text);

    // Whether a typed text is waiting to be taken.
    bool Typing() const { return typing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab takes a typed text and leaves the box, where the plain box steps to its next part.
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    // Takes the typed text, or brings the date back when it names none.
    void TakeTyped();
    void ShowDate();

    bool typing_ = false;
};

} // namespace kv
