/*
 * Runs a program as a child process, waits for it, and reports its wall time, its success and, on
 * request, its peak memory. The program is looked up first, then the output file and a pipe
 * already filled with the input are made, and only then does the process fork. The parent loops on
 * waitpid until the child is gone; a traced child also stops after its exec and on its way out,
 * and the peak is read at that last stop. A failure before the fork returns a result with ok
 * false, zero seconds and a peak of -1.
 */
#include "ChildProcess.h"

#include "BenchRegistry.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvbench {
namespace {

// VmHWM of a living process, in MiB; -1 when it cannot be read.
double PeakOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0; // in KiB
    return -1;
}

} // namespace

std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The test is <= so that an empty last entry still counts: with "/bin:" start becomes 5, the
    // size, and the empty folder is tried as ".".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat info {};
        // Directories can pass the X_OK test too, so only regular files are accepted.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::string SelfPath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string LineAfter(const std::string& path, const std::string& prefix)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return {};
}

ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options)
{
    ChildRun run;
    const std::string path = FindProgram(program);
    if (path.empty() || arguments.empty())
        return run;
    // Everything the child needs is made before the fork: between fork and exec a child of a
    // process with threads may only make plain system calls.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int out =
        ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return run;
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        ::close(out);
        return run;
    }
    // The pipe holds the whole input, so the child may read it whenever it likes.
    const bool written =
        options.input.size() < 65536 && write(in[1], options.input.data(), options.input.size()) ==
                                            static_cast<ssize_t>(options.input.size());
    ::close(in[1]);
    if (!written) {
        ::close(in[0]);
        ::close(out);
        return run;
    }

    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so they alone of these descriptors
        // outlive the exec.
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        // Makes a successful exec stop the child with SIGTRAP, which the parent's loop waits for.
        if (options.measurePeak)
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out);
    if (pid < 0)
        return run;

    int status = 0;
    bool traced = false;
    for (;;) {
        if (waitpid(pid, &status, 0) != pid) {
            if (errno == EINTR)
                continue;
            return run;
        }
        // Without tracing, waitpid reports no stops here, so the loop ends on its first successful
        // wait.
        if (!WIFSTOPPED(status))
            break;
        int deliver = WSTOPSIG(status);
        // The event sits above the signal number: SIGTRAP 5 and PTRACE_EVENT_EXIT 6 give 0x605.
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            // Stopped on its way out, its memory still mapped: its own high-water mark.
            run.peakMiB = PeakOf(pid);
            deliver = 0;
        } else if (!traced && deliver == SIGTRAP) {
            // The stop after the exec: from here on it is the program alone.
            traced = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            deliver = 0;
        }
        // Passes on the signal that stopped the child; 0 swallows the stops that tracing itself
        // caused.
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace kvbench
