#include "storage/DatabaseFile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Kelvane"));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                           QStringLiteral("/Kelvane");
    const QString path = folder + QStringLiteral("/mydata.kvn");
    QString text;
    if (QFileInfo::exists(path)) {
        text = path;
    } else {
        QDir().mkpath(folder);
        const int result = kv::CreateDatabaseFile(path);
        text = result == 0
                   ? path
                   : QStringLiteral("Error #%1\r\n%2").arg(result).arg(kv::DaoErrorText(result));
    }
    QMessageBox::information(nullptr, QStringLiteral("Kelvane"), text);
    return 0;
}
