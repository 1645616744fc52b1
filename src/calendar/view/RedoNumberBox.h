#pragma once
// The key filter of the recurrence panel's number boxes (the every-N boxes and the number of
// occurrences). A typed key that is neither a digit nor Enter shows "Must be valid number" and is
// taken as the digit 1 (Backspace included); a 0 typed over the whole text (an empty box
// included) becomes 1; with the limit on, a key that would make the number exceed 255 shows
// "Out of range (1-255)" and is dropped.
//
// Typed characters reach the box either through its own key handling or, while the dialog holds
// the protected-entry hook, inserted by the hook; the filter therefore works on the edit each
// insertion makes (tracked from the text and selection before it), so both roads meet the same
// rules. Pasted text is taken only when it is all digits within the limit. Deleting is always
// allowed; an emptied box reads as 0, which the panel takes as 1.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLineEdit;

namespace kv {

inline constexpr int NotANumberMessage = 12;
inline constexpr int OutOfRangeMessage = 13;

class RedoNumberBox : public QObject {
public:
    // `changed` runs after every edit the filter lets through (the box's Change handling).
    RedoNumberBox(QLineEdit* box, bool limit, std::function<void()> changed);

    // The box's number: 0 for an empty box, the largest Long for one beyond it.
    std::int32_t Number() const;
    // Writes the box from code (no Change handling); unchanged text keeps the caret.
    void SetNumber(std::int32_t value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Snapshot {
        QString Text;
        int SelectionStart = -1;
        int SelectionLength = 0;
        int Cursor = 0;
    };
    void Track();
    void Edited();
    void Restore(const Snapshot& state);
    bool OverLimit(const QString& text) const;

    QLineEdit* box_;
    bool limit_;
    std::function<void()> changed_;
    Snapshot before_;
    bool fixing_ = false;
};

} // namespace kv
