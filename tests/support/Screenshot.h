#pragma once
// With KELVANE_SCREENSHOT_DIR set, a test saves a window as name.png there, as the user sees it.
#include <QCoreApplication>
#include <QString>
#include <QWidget>

namespace kvtest {

inline void SaveScreenshot(QWidget& widget, const QString& name)
{
    const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name +
                       QStringLiteral(".png"));
}

} // namespace kvtest
