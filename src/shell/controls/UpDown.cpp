/*
 * Two auto-repeating arrow buttons call Step, which moves the value and then runs that direction's
 * handler. The value changes in SetValue alone, so the clamp and the label's text stay together.
 * SetBuddy and SetRange pass the old value through it again to refresh both.
 */
#include "shell/controls/UpDown.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

UpDown::UpDown(QWidget* parent) : QWidget(parent)
{
    auto arrow = [this](const char* name, Qt::ArrowType type) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setArrowType(type);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(18, 11);
        return button;
    };
    up_ = arrow("up", Qt::UpArrow);
    down_ = arrow("down", Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    // The pair takes no more room than its arrows, so that it stands against what it changes.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::SetBuddy(QLabel* label)
{
    buddy_ = label;
    SetValue(value_);
}

void UpDown::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    SetValue(value_);
}

void UpDown::SetValue(int value)
{
    value_ = std::clamp(value, minimum_, maximum_);
    if (buddy_)
        buddy_->setText(QString::number(value_));
}

// With no label bound the value stays put. With one, the handler runs after the step and reads the
// new value: in a range of 0 to 10 with increment 3, a click up at 9 asks for 12 and gives 10.
void UpDown::Step(int direction)
{
    if (buddy_)
        SetValue(value_ + direction * increment_);
    const auto& handler = direction > 0 ? UpClick : DownClick;
    if (handler)
        handler();
}

} // namespace kv
