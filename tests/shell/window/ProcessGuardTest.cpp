// The program's start makes the process undumpable, closed to other processes of the user,
// with no core file, before it reads anything; the memory that holds secrets is left out of core
// files whatever the start did. Each case runs the start in a process of its own (the tests'
// own processes trace and read their children, and must stay as they are), plants secrets in
// every kind of holder and ends on a signal, as a crash would end it.
#include "platform/ProcessGuard.h"

#include "platform/LargeBuffer.h"
#include "platform/SecretArena.h"
#include "platform/SecureBytes.h"
#include "storage/Secrets.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;

namespace {

constexpr std::size_t kPlantedLength = 64;
// The holders planted in, by number; kPlainHeap is plain heap memory, which a core does hold.
const std::vector<std::pair<int, const char*>> kHolders = {
    {0, "a search text"},       {1, "a key"},
    {2, "a decrypted value"},   {3, "a large decrypted value"},
    {4, "the rows of a check"},
};
constexpr int kPlainHeap = 9;

// The planted texts, a character at a time: the child writes them straight into their holders,
// so that no other copy of them is made there; the test builds its own once the child has ended.
char Planted(int which, std::size_t i)
{
    static constexpr char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm";
    return kLetters[(i * 7 + static_cast<std::size_t>(which) * 11 + i * i / 5) % 52];
}

template <class T> void Plant(int which, T* into)
{
    for (std::size_t i = 0; i < kPlantedLength; ++i)
        into[i] = static_cast<T>(Planted(which, i));
}

std::string Limit(rlim_t value)
{
    return value == RLIM_INFINITY ? std::string("inf") : std::to_string(value);
}

// The child: the program's first step, then secrets in every holder, a report, and on the word
// from the test an end by SIGABRT in its working folder.
int GuardedStart(const QStringList&)
{
    const ProcessGuardState state = GuardProcess();
    if (state.TurnedOff) {
        // For this test only: a sanitized build lowers the core file limit of its own.
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        setrlimit(RLIMIT_CORE, &core);
    }
    SecretPiece searchText(kPlantedLength);
    Plant(0, searchText.Data());
    SecureBytes key(kPlantedLength);
    Plant(1, key.data());
    SecretBytes value;
    {
        ByteString clear(kPlantedLength, '\0');
        Plant(2, clear.data());
        value.Assign(std::move(clear));
    }
    SecretBytes largeValue;
    {
        ByteString clear(200000, 'x');
        Plant(3, clear.data() + 100000);
        largeValue.Assign(std::move(clear));
    }
    MappedBytes rows(std::size_t{1} << 20);
    Plant(4, rows.Data() + 4096);
    std::string plainHeap(kPlantedLength, '\0');
    Plant(kPlainHeap, plainHeap.data());

    const std::vector<const void*> at = {searchText.Data(), key.data(), value.View().data(),
                                         largeValue.View().data() + 100000, rows.Data() + 4096};
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    std::string report = "turned-off " + std::to_string(state.TurnedOff) + "\ndumpable " +
                         std::to_string(prctl(PR_GET_DUMPABLE)) + "\ncore " + Limit(core.rlim_cur) +
                         ' ' + Limit(core.rlim_max) + '\n';
    for (std::size_t i = 0; i < at.size(); ++i)
        report += "flags-" + std::to_string(i) + kvtest::MappingFlags(at[i]) + '\n';
    report += "ready\n";
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);

    char word = 0;
    if (read(STDIN_FILENO, &word, 1) != 1)
        return 3;
    // The planted texts are all still held when the signal comes.
    if (plainHeap[0] != Planted(kPlainHeap, 0) || value.View()[0] != Planted(2, 0))
        return 4;
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
    return 5;
}

const kvtest::ChildRegistration kGuardedStart("guarded-start", &GuardedStart);

class StartedChild {
public:
    StartedChild(const QString& folder, bool debugSwitch)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QString::fromLatin1(kAllowDebugVariable));
        if (debugSwitch)
            environment.insert(QString::fromLatin1(kAllowDebugVariable), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder);
        process_.start(QCoreApplication::applicationFilePath(),
                       kvtest::ChildArguments("guarded-start", {}));
        if (!process_.waitForStarted(20000))
            return;
        QByteArray said;
        while (!said.contains("ready\n") && process_.waitForReadyRead(60000))
            said += process_.readAllStandardOutput();
        for (const QByteArray& line : said.split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0)
                report[line.left(blank).toStdString()] = line.mid(blank).toStdString() + ' ';
        }
        ready = said.contains("ready\n");
    }
    ~StartedChild()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(20000);
        }
    }
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    qint64 Pid() const { return process_.processId(); }
    // Gives the word; true when the child then ended on its signal.
    bool EndOnSignal()
    {
        process_.write("x");
        process_.closeWriteChannel();
        return process_.waitForFinished(120000) && process_.exitStatus() == QProcess::CrashExit;
    }

    bool ready = false;
    // Each value between blanks, so that a flag is found as " dd ".
    std::map<std::string, std::string> report;

private:
    QProcess process_;
};

// What another process of the user gets of the child, with no right to trace any process (the
// test may run as root): 0 when both the attach and the read of its memory are refused.
int WhatAnotherProcessGets(qint64 pid)
{
    const pid_t other = fork();
    if (other < 0)
        return -1;
    if (other == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        if (syscall(SYS_capset, &header, none) != 0)
            _exit(10);
        const auto target = static_cast<pid_t>(pid);
        if (ptrace(PTRACE_ATTACH, target, nullptr, nullptr) == 0) {
            ptrace(PTRACE_DETACH, target, nullptr, nullptr);
            _exit(11);
        }
        const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
        const int file = open(mem.c_str(), O_RDONLY);
        _exit(file >= 0 ? 12 : 0);
    }
    int status = 0;
    if (waitpid(other, &status, 0) != other || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

std::string CorePattern()
{
    QFile file(QStringLiteral("/proc/sys/kernel/core_pattern"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed().toStdString();
}

// Where the system writes a core file into the crashing process's working folder, by a plain
// name; empty when it writes none there, with why in reason.
bool CoresLandInTheWorkingFolder(std::string& reason)
{
    const std::string pattern = CorePattern();
    if (pattern.empty() || pattern[0] == '|')
        reason = "core files go to a program here (core_pattern \"" + pattern + "\")";
    else if (pattern.find('/') != std::string::npos)
        reason = "core files go to a folder of the system here (core_pattern \"" + pattern + "\")";
    return reason.empty();
}

QStringList CoreFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files);
}

// How many times each text occurs in the file, read in pieces that overlap by a text's length.
std::vector<int> Occurrences(const QString& path, const std::vector<std::string>& texts)
{
    std::vector<int> counts(texts.size(), 0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    constexpr qint64 kPiece = qint64{16} << 20;
    std::string carried;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kPiece);
        if (piece.isEmpty())
            break;
        std::string window = carried;
        window.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        for (std::size_t t = 0; t < texts.size(); ++t) {
            const std::boyer_moore_horspool_searcher search(texts[t].begin(), texts[t].end());
            for (auto it = std::search(window.begin(), window.end(), search); it != window.end();
                 it = std::search(it + 1, window.end(), search)) {
                // Only those that end past the part already searched.
                if (static_cast<std::size_t>(it - window.begin()) + texts[t].size() >
                    carried.size())
                    ++counts[t];
            }
        }
        carried = window.substr(window.size() - std::min(window.size(), kPlantedLength - 1));
    }
    return counts;
}

std::string PlantedText(int which)
{
    std::string text(kPlantedLength, '\0');
    Plant(which, text.data());
    return text;
}

} // namespace

// Started as the program starts: undumpable, with no core file limit, closed to another process
// of the user, the secrets' memory out of core files; ended on a signal, it leaves no core file.
TEST(ProcessGuard, TheStartLeavesNoCoreFileAndNoWayInForAnotherProcess)
{
    const kvtest::TempFolder folder;
    StartedChild child(folder.path(), false);
    ASSERT_TRUE(child.ready);
    EXPECT_EQ(child.report["turned-off"], " 0 ");
    EXPECT_EQ(child.report["dumpable"], " 0 ");
    EXPECT_EQ(child.report["core"], " 0 0 ");
    for (const auto& [which, name] : kHolders)
        EXPECT_NE(child.report["flags-" + std::to_string(which)].find(" dd "), std::string::npos)
            << name << ":" << child.report["flags-" + std::to_string(which)];
    EXPECT_EQ(WhatAnotherProcessGets(child.Pid()), 0)
        << "10: capabilities not dropped, 11: attached, 12: memory read";
    ASSERT_TRUE(child.EndOnSignal());
    EXPECT_EQ(CoreFiles(folder.path()), QStringList());
}

// With the debugging switch the start leaves the process as it was, and a crash may write a
// core file: it holds what the heap held, and nothing of the secrets' memory.
TEST(ProcessGuard, WithTheDebuggingSwitchACoreFileHoldsNoSecret)
{
    const kvtest::TempFolder folder;
    StartedChild child(folder.path(), true);
    ASSERT_TRUE(child.ready);
    EXPECT_EQ(child.report["turned-off"], " 1 ");
    EXPECT_EQ(child.report["dumpable"], " 1 ");
    for (const auto& [which, name] : kHolders)
        EXPECT_NE(child.report["flags-" + std::to_string(which)].find(" dd "), std::string::npos)
            << name << ":" << child.report["flags-" + std::to_string(which)];
    std::string reason;
    if (child.report["core"] == " 0 0 ")
        reason = "no core file may be written here (its hard limit is 0)";
    const bool coreWritten = reason.empty() && CoresLandInTheWorkingFolder(reason);
    ASSERT_TRUE(child.EndOnSignal());
    if (!coreWritten)
        GTEST_SKIP() << reason;
    const QStringList cores = CoreFiles(folder.path());
    ASSERT_EQ(cores.size(), 1) << "core_pattern \"" << CorePattern() << "\"";
    std::vector<std::string> texts;
    for (const auto& holder : kHolders)
        texts.push_back(PlantedText(holder.first));
    texts.push_back(PlantedText(kPlainHeap));
    const std::vector<int> counts = Occurrences(QDir(folder.path()).filePath(cores[0]), texts);
    ASSERT_EQ(counts.size(), texts.size());
    if (counts.back() == 0)
        GTEST_SKIP() << "the core file holds not even the heap (cut short by a limit?)";
    for (std::size_t i = 0; i < kHolders.size(); ++i)
        EXPECT_EQ(counts[i], 0) << kHolders[i].second;
}
