#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    QMessageBox::information(nullptr, QStringLiteral("Kelvane"), QStringLiteral("Kelvane"));
    return 0;
}
