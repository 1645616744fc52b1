#pragma once
// Programs run as processes of their own, so that a peer and our own code are timed, and their
// memory counted, the same way: fork, exec, wait. A forked child counts the bench's pages in
// its peak resident size until it execs (the kernel carries that peak over the exec), so the
// peak reported here is the exec'd program's own: read from its VmHWM when it stops at exit.
#include <string>
#include <vector>

namespace kvbench {

struct ChildRun {
    bool ok = false;     // exited with status 0
    double seconds = 0;  // wall time from the fork to the exit
    double peakMiB = -1; // the exec'd program's own peak resident size; -1 when unknown
};

struct ChildOptions {
    std::string stdoutPath = "/dev/null"; // where its standard output goes
    std::string input;                    // written to its standard input (up to a pipe's size)
    bool measurePeak = false;             // trace it to read its own peak at exit
};

// Runs program (a path, or a name looked up in PATH) with arguments; arguments[0] is its name.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options = {});

// The path of a program in PATH, or empty.
std::string FindProgram(const std::string& name);

// This benchmark program, to be run again for work that must start in a fresh process.
std::string SelfPath();

// The first line of a file that starts with prefix, without it; empty when there is none.
std::string LineAfter(const std::string& path, const std::string& prefix);

} // namespace kvbench
