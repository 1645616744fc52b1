#pragma once
// A bound for a test that waits inside a modal window for its script to close it: should the
// script miss the window, the window is closed once the bound has passed and the test fails
// instead of hanging.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace kvtest {

class CloseModalsAfter {
public:
    explicit CloseModalsAfter(int milliseconds)
    {
        timer_.setInterval(milliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a modal window was left open: "
                              << modal->objectName().toStdString();
                modal->close();
            }
        });
        timer_.start();
    }
    CloseModalsAfter(const CloseModalsAfter&) = delete;
    CloseModalsAfter& operator=(const CloseModalsAfter&) = delete;

private:
    QTimer timer_;
};

} // namespace kvtest
