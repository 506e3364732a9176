#pragma once

// Starts the built vorlix-vault in the current folder, with a file (or a descriptor) as its
// standard input, and a step of the test's own run in the child just before the program starts
// (lowering a limit, say).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlix::testing {

// How a run ended: its exit status, or the signal that ended it (exitStatus is then -1);
// coreDumped says whether the kernel wrote a core dump.
struct ToolEnding {
    int exitStatus = -1;
    int signal = 0;
    bool coreDumped = false;
};

inline ToolEnding EndingOf(int status) {
    ToolEnding ending;
    if (WIFEXITED(status)) {
        ending.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
        ending.coreDumped = WCOREDUMP(status);
    }
    return ending;
}

// Starts the program; input is the descriptor it gets as standard input, and its standard error
// goes to the file "tool.err" in the current folder. Returns the child's process id.
inline pid_t StartTool(const std::vector<std::string>& arguments, int input,
                       const std::function<void()>& beforeStart = {}) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    const int errors = ::open("tool.err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(errors, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    if (beforeStart) {
        beforeStart();
    }
    std::vector<char*> argv;
    std::string program = VORLIX_VAULT_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Waits for the program to end; one that has not ended within test::kChildBound has hung, fails
// the test and is killed.
inline ToolEnding WaitForTool(pid_t child) {
    return EndingOf(test::WaitForChild(child, "vorlix-vault"));
}

// Runs the program to its end with the named file as standard input.
inline ToolEnding RunTool(const std::vector<std::string>& arguments,
                          const std::string& inputFile = "/dev/null",
                          const std::function<void()>& beforeStart = {}) {
    const int input = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t child = StartTool(arguments, input, beforeStart);
    ::close(input);
    return WaitForTool(child);
}

// Makes a FIFO to hand the program a passphrase through. The moment the program opens it is a
// point in its run the test can wait for.
inline bool MakeFifo(const std::string& name) {
    return ::mkfifo(name.c_str(), 0600) == 0;
}

// Opens the FIFO for writing once the program has opened it for reading; -1 when the program
// ended first, or has not opened it within test::kChildBound (then the test fails and the program
// is killed).
inline int OpenFifoOnceRead(const std::string& fifo, pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + test::kChildBound;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) {
            return fd;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) != 0) {
            return -1;
        }
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    ADD_FAILURE() << "vorlix-vault did not open " << fifo << " within " << test::kChildBound.count()
                  << " s; killed it";
    ::kill(child, SIGKILL);
    test::WaitForChild(child, "the killed vorlix-vault");
    return -1;
}

// Writes the passphrase line into the FIFO the program has opened, then closes it.
inline bool HandOverPassphrase(const std::string& fifo, pid_t child, const std::string& line) {
    const int fd = OpenFifoOnceRead(fifo, child);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

}  // namespace vorlix::testing
