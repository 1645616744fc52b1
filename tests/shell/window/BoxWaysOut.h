#pragma once
// The ways a message box is left, as the user or the program leaves it, for the tests that check
// what each way answers.
#include "shell/guards/IdleMonitor.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QTest>

namespace kvtest {

// "Enter" (the default button), "Esc", "close" (the title bar's button; Alt+F4 closes the
// window the same way), "time-out" (the idle tick closes every open window, the innermost
// first), or a click on "Yes", "No", "OK" or "Cancel". False for a way it does not know.
inline bool LeaveBox(QMessageBox* box, const QString& way)
{
    if (way == QLatin1String("Enter")) {
        QTest::keyClick(box, Qt::Key_Return);
    } else if (way == QLatin1String("Esc")) {
        QTest::keyClick(box, Qt::Key_Escape);
    } else if (way == QLatin1String("close")) {
        box->close();
    } else if (way == QLatin1String("time-out")) {
        kv::CloseModalWindows();
    } else {
        const struct {
            const char* name;
            QMessageBox::StandardButton button;
        } buttons[] = {{"Yes", QMessageBox::Yes},
                       {"No", QMessageBox::No},
                       {"OK", QMessageBox::Ok},
                       {"Cancel", QMessageBox::Cancel}};
        for (const auto& b : buttons)
            if (way == QLatin1String(b.name) && box->button(b.button)) {
                box->button(b.button)->click();
                return true;
            }
        return false;
    }
    return true;
}

} // namespace kvtest
