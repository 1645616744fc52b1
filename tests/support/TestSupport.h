#pragma once
// Small helpers shared by the test programs.
#include <QString>
#include <QTemporaryDir>
#include <ostream>
#include <string>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kvtest {

// A fresh folder that lives as long as the object; files made by a test go here.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    // Full path of a file name inside the folder.
    QString file(const QString& name) const;
    std::string fileUtf8(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// Bytes from a hex text such as "68 C5 FF" or "68c5ff"; blanks are ignored.
std::string Hex(const std::string& hex);
// Hex text of bytes, upper case, separated by blanks.
std::string ToHex(const std::string& bytes);

} // namespace kvtest
