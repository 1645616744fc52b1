#pragma once
// Controls of a window reached by their names, as the widget tests drive them: a name that is
// missing fails the test, and the step that needed it does nothing.
#include <QAbstractButton>
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace kvtest {

template <class T> T* Child(QObject& parent, const QString& name)
{
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}
template <class T> T* Child(QObject& parent, const char* name)
{
    return Child<T>(parent, QLatin1String(name));
}

inline void Click(QObject& parent, const char* name)
{
    if (auto* button = Child<QAbstractButton>(parent, name))
        button->click();
}

} // namespace kvtest
