/*
 * Gives the test programs child processes chosen by name, process settings that are put back on
 * destruction, hex conversion and a look into the kernel's memory map. Registrations made at file
 * scope fill one shared map, and the test entry later looks up there the name from the command
 * line.
 */
#include "support/TestSupport.h"

#include <cctype>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>

namespace kvtest {

namespace {

const QString kChildSwitch = QStringLiteral("--kelvane-child");

std::map<QString, ChildMain>& Children()
{
    // Built on first use, because registrations in other source files may run before this file's
    // own globals are set up.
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
    // The program's path is argument 0, so the switch is at 1, the name at 2 and the child's own
    // arguments start at 3. An unknown name ends with 2 instead of running the tests.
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
    // With CPUs 2 and 3 allowed, first is 2 and the new mask holds only that one.
    ok_ = first < CPU_SETSIZE && sched_setaffinity(0, sizeof one, &one) == 0;
}

ScopedOneCpu::~ScopedOneCpu()
{
    if (ok_)
        sched_setaffinity(0, sizeof old_, &old_);
}

// An unset TZ and an empty one both read as empty text, so whether it was set is kept separately.
ScopedTimeZone::ScopedTimeZone(const char* zoneId)
    : hadZone_(qEnvironmentVariableIsSet("TZ")), oldZone_(qgetenv("TZ"))
{
    qputenv("TZ", zoneId);
    // The C library takes up the changed TZ only here.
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
        // For "68" the 6 waits in high, then 8 gives 6 * 16 + 8 = 104; -1 means no digit is
        // waiting.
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
    // Unsigned, so that bytes from 0x80 up don't give a negative index.
    for (unsigned char b : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string MappingFlags(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        // A mapping's first line begins with its range, "start-end", in hex digits.
        const std::size_t dash = line.find('-');
        const std::size_t blank = line.find(' ');
        // Attribute lines such as "Size: 4 kB" have their colon before the first blank; a range
        // line has it later, in the device number.
        if (dash != std::string::npos && blank != std::string::npos && dash < blank &&
            std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > blank) {
            const std::uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t end =
                std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16);
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // Skips the 8 characters of "VmFlags:"; the blank added closes the last flag.
            return line.substr(8) + ' ';
        }
    }
    return {};
}

} // namespace kvtest
