#pragma once
// The few helpers every window builds its controls with. A control's name is its objectName, by
// which the program and the tests find it.
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace kv {

template <class T> T* Named(QWidget* parent, const QString& name)
{
    auto* control = new T(parent);
    control->setObjectName(name);
    return control;
}

inline QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = Named<QLabel>(parent, name);
    label->setText(text);
    return label;
}

// A push button that Enter does not press by being focused: the windows decide what Enter does.
inline QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* button = Named<QPushButton>(parent, name);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

// The order Tab walks the controls in: the order given. Controls that are hidden or disabled when
// Tab comes are passed over; those not named keep their order among themselves.
inline void SetTabOrder(const std::vector<QWidget*>& controls)
{
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}
inline void SetTabOrder(std::initializer_list<QWidget*> controls)
{
    SetTabOrder(std::vector<QWidget*>(controls));
}

} // namespace kv
