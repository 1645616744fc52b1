#include "support/TestSupport.h"

#include <cctype>
#include <ctime>
#include <map>
#include <stdexcept>

namespace kvtest {

namespace {

const QString kChildSwitch = QStringLiteral("--kelvane-child");

std::map<QString, ChildMain>& Children()
{
    static std::map<QString, ChildMain> children;
    return children;
}

} // namespace

ChildRegistration::ChildRegistration(const char* name, ChildMain main)
{
    Children()[QString::fromLatin1(name)] = main;
}

QStringList ChildArguments(const char* name, const QStringList& arguments)
{
    return QStringList{kChildSwitch, QString::fromLatin1(name)} + arguments;
}

int RunChildIfAsked(const QStringList& commandLine)
{
    if (commandLine.size() < 3 || commandLine.at(1) != kChildSwitch)
        return -1;
    const auto it = Children().find(commandLine.at(2));
    if (it == Children().end())
        return 2;
    return it->second(commandLine.mid(3));
}

TempFolder::TempFolder() = default;

QString TempFolder::file(const QString& name) const
{
    return dir_.filePath(name);
}

std::string TempFolder::fileUtf8(const QString& name) const
{
    return file(name).toStdString();
}

ScopedOneCpu::ScopedOneCpu()
{
    CPU_ZERO(&old_);
    if (sched_getaffinity(0, sizeof old_, &old_) != 0)
        return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &old_))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ok_ = first < CPU_SETSIZE && sched_setaffinity(0, sizeof one, &one) == 0;
}

ScopedOneCpu::~ScopedOneCpu()
{
    if (ok_)
        sched_setaffinity(0, sizeof old_, &old_);
}

ScopedTimeZone::ScopedTimeZone(const char* zoneId)
    : hadZone_(qEnvironmentVariableIsSet("TZ")), oldZone_(qgetenv("TZ"))
{
    qputenv("TZ", zoneId);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (hadZone_)
        qputenv("TZ", oldZone_);
    else
        qunsetenv("TZ");
    tzset();
}

std::string Hex(const std::string& hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            throw std::invalid_argument("bad hex digit");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd hex length");
    return out;
}

std::string ToHex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

} // namespace kvtest
