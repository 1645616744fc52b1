#pragma once
// The few helpers every window builds its controls with. A control's name is its objectName, by
// which the program and the tests find it.
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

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

} // namespace kv
