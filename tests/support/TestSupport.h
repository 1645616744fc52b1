#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <sched.h>
#include <string>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kvtest {

// A section window's size inside the main window at its least size (820 x 588), as the main
// window lays it out under the tests' platform.
inline constexpr QSize SectionWindowAtLeastSize{739, 508};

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

// The process's time zone (TZ) set to a zone id for the life of the object, as if the program
// had been started in that zone; the old setting comes back at its end.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zoneId);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadZone_ = false;
    QByteArray oldZone_;
};

// The calling thread held to the first of the CPUs it may run on for the life of the object, as
// `taskset` with one CPU would hold it; its old mask comes back at the end. ok() says whether the
// mask could be read and set.
class ScopedOneCpu {
public:
    ScopedOneCpu();
    ~ScopedOneCpu();
    ScopedOneCpu(const ScopedOneCpu&) = delete;
    ScopedOneCpu& operator=(const ScopedOneCpu&) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t old_;
    bool ok_ = false;
};

// A second process of the test program, for what only another process can show (a lock the
// system keeps per process): "<test program> --kelvane-child NAME ARGUMENTS..." runs the
// function registered under NAME with the arguments in place of the tests, and ends with its
// result. Register at file scope: `const kvtest::ChildRegistration holder("name", &Main);`.
using ChildMain = int (*)(const QStringList& arguments);
struct ChildRegistration {
    ChildRegistration(const char* name, ChildMain main);
};
// The arguments that start this test program as the child NAME.
QStringList ChildArguments(const char* name, const QStringList& arguments);
// Run by the test entry: the child's result when the command line asks for one, else -1.
int RunChildIfAsked(const QStringList& commandLine);

// The flags the system shows for the mapping that holds the address ("rd wr mr mw me ac dd"):
// its VmFlags line in /proc/self/smaps, each flag between blanks (" rd wr dd "), so that a flag
// is found as " dd ". Empty when no mapping holds it.
std::string MappingFlags(const void* address);

// Bytes from a hex text such as "68 C5 FF" or "68c5ff"; blanks are ignored.
std::string Hex(const std::string& hex);
// Hex text of bytes, upper case, separated by blanks.
std::string ToHex(const std::string& bytes);

} // namespace kvtest
