#pragma once
// An up-down control: a pair of arrow buttons ("up" above "down"). Unbound it only reports its
// clicks (UpClick, DownClick). Bound to a label (SetBuddy) it keeps a value within its range,
// steps it by its increment at each click, stopping at the ends, and shows it as the label's
// text.
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace kv {

class UpDown : public QWidget {
public:
    explicit UpDown(QWidget* parent = nullptr);

    std::function<void()> UpClick;
    std::function<void()> DownClick;

    void SetBuddy(QLabel* label);
    void SetRange(int minimum, int maximum);
    void SetIncrement(int increment) { increment_ = increment; }
    int Value() const { return value_; }
    // Kept within the range; a bound label shows it.
    void SetValue(int value);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

private:
    void Step(int direction);

    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QLabel* buddy_ = nullptr;
    int minimum_ = 0;
    int maximum_ = 10;
    int increment_ = 1;
    int value_ = 0;
};

} // namespace kv
