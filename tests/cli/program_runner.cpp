#include "program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vorlix::cli::test {

namespace {

// Guards against a hang only: a prompt that never comes fails the test instead of blocking it.
constexpr int kHangGuardMilliseconds = 120'000;
// How every passphrase prompt ends: "Passphrase: ", "New passphrase: ", "Repeat new passphrase: ".
constexpr std::string_view kPromptEnd = "assphrase: ";

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The program's argument vector; the strings must outlive the call to exec.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

Ending WaitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ThrowErrno("waitpid");
        }
    }
    Ending ending;
    if (WIFEXITED(status)) {
        ending.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
    }
    return ending;
}

// In the child only: puts fd in place of target, or ends the child.
void Redirect(int fd, int target) {
    if (fd < 0 || ::dup2(fd, target) < 0) {
        ::_exit(127);
    }
}

std::size_t CountPrompts(const std::string& transcript) {
    std::size_t count = 0;
    for (auto at = transcript.find(kPromptEnd); at != std::string::npos;
         at = transcript.find(kPromptEnd, at + kPromptEnd.size())) {
        ++count;
    }
    return count;
}

// Appends what the terminal shows; false once the program has closed it, or has hung.
bool ReadTerminal(int master, std::string& transcript, bool& hung) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, kHangGuardMilliseconds) == 0) {
        ADD_FAILURE() << "the program showed nothing more; transcript so far:\n" << transcript;
        hung = true;
        return false;
    }
    char buffer[4096];
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) {
        return false;  // EIO: every side of the terminal but ours is closed
    }
    transcript.append(buffer, static_cast<std::size_t>(count));
    return true;
}

bool EchoIsOn(int master) {
    termios mode{};
    if (::tcgetattr(master, &mode) != 0) {
        ThrowErrno("tcgetattr");
    }
    return (mode.c_lflag & ECHO) != 0;
}

// In the child only: runs the program as a job of a small shell. The job gets a process group of
// its own (in the foreground or not); whenever it stops, the shell reports the terminal's echo,
// gives it the foreground and continues it. The shell ends as the job ended.
[[noreturn]] void RunAsJob(Job job, const std::function<void()>& exec) {
    // The shell sets the foreground from the background without being stopped for it.
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t child = ::fork();
    if (child < 0) {
        ::_exit(127);
    }
    if (child == 0) {
        ::setpgid(0, 0);
        if (job == Job::Foreground) {
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        }
        ::signal(SIGTTOU, SIG_DFL);
        exec();
        ::_exit(127);
    }
    ::setpgid(child, child);
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::_exit(127);
        }
        if (WIFSTOPPED(status)) {
            termios mode{};
            ::tcgetattr(STDIN_FILENO, &mode);
            const std::string_view report =
                (mode.c_lflag & ECHO) != 0 ? "\n[stopped, echo on]\n" : "\n[stopped, echo off]\n";
            if (::write(STDOUT_FILENO, report.data(), report.size()) < 0) {
                ::_exit(127);
            }
            ::tcsetpgrp(STDIN_FILENO, child);
            ::kill(-child, SIGCONT);
            continue;
        }
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            ::kill(::getpid(), WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
    }
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vorlix-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ThrowErrno("mkdtemp");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

ProgramRun RunProgram(const fs::path& folder, const std::vector<std::string>& arguments,
                      std::string_view input, Output output, Input inputKind) {
    const TempFolder streams;
    const fs::path inPath = streams.Path() / "in";
    const fs::path outPath = streams.Path() / "out";
    const fs::path errPath = streams.Path() / "err";
    WriteBytes(inPath, input);

    const std::string program = VORLIX_VAULT_PROGRAM;
    const std::vector<char*> argv = ArgumentVector(program, arguments);
    const std::string folderName = folder.string();
    const std::string inName = inPath.string();
    const std::string outName = output == Output::FullDisk ? "/dev/full" : outPath.string();
    const std::string errName = errPath.string();

    // A pipe whose reading end is gone before the program starts: every write to it fails.
    int pipeEnds[2] = {-1, -1};
    if (output == Output::ClosedPipe) {
        if (::pipe(pipeEnds) != 0) {
            ThrowErrno("pipe");
        }
        ::close(pipeEnds[0]);
    }

    // The input written into a pipe as the program reads it, which may be less than all of it.
    int inputEnds[2] = {-1, -1};
    if (inputKind == Input::Pipe && ::pipe2(inputEnds, O_CLOEXEC) != 0) {
        ThrowErrno("pipe");
    }

    const pid_t child = ::fork();
    if (child < 0) {
        ThrowErrno("fork");
    }
    if (child == 0) {
        ::setsid();
        ::signal(SIGPIPE, SIG_DFL);
        if (::chdir(folderName.c_str()) != 0) {
            ::_exit(127);
        }
        switch (inputKind) {
            case Input::File:
                Redirect(::open(inName.c_str(), O_RDONLY), STDIN_FILENO);
                break;
            case Input::Pipe:
                Redirect(inputEnds[0], STDIN_FILENO);
                break;
            case Input::Closed:
                break;  // closed last, so that no file opened here takes its number
        }
        switch (output) {
            case Output::ClosedPipe:
                Redirect(pipeEnds[1], STDOUT_FILENO);
                break;
            case Output::Closed:
                break;
            default:
                Redirect(::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                         STDOUT_FILENO);
        }
        Redirect(::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        if (inputKind == Input::Closed) {
            ::close(STDIN_FILENO);
        }
        if (output == Output::Closed) {
            ::close(STDOUT_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pipeEnds[1] >= 0) {
        ::close(pipeEnds[1]);
    }
    if (inputKind == Input::Pipe) {
        ::close(inputEnds[0]);
        // A program that stops reading early closes the pipe: the rest is not needed, and the
        // write fails with EPIPE rather than a signal, which MSG_NOSIGNAL cannot ask of a pipe.
        const auto previous = ::signal(SIGPIPE, SIG_IGN);
        for (std::string_view rest = input; !rest.empty();) {
            const ssize_t count = ::write(inputEnds[1], rest.data(), rest.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(count));
        }
        ::close(inputEnds[1]);
        ::signal(SIGPIPE, previous);
    }
    ProgramRun run;
    run.ending = WaitFor(child);
    if (output == Output::Captured) {
        run.out = ReadBytes(outPath);
    }
    run.err = ReadBytes(errPath);
    return run;
}

TerminalSession RunOnTerminal(const fs::path& folder, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& typed, const std::string* input,
                              Job job) {
    const TempFolder streams;
    const fs::path inPath = streams.Path() / "in";
    if (input != nullptr) {
        WriteBytes(inPath, *input);
    }
    const std::string program = VORLIX_VAULT_PROGRAM;
    const std::vector<char*> argv = ArgumentVector(program, arguments);
    const std::string folderName = folder.string();
    const std::string inName = inPath.string();

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ThrowErrno("openpty");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ThrowErrno("fork");
    }
    if (child == 0) {
        ::close(master);
        // A new session whose controlling terminal is the pseudo-terminal, on all three streams.
        if (::login_tty(slave) != 0 || ::chdir(folderName.c_str()) != 0) {
            ::_exit(127);
        }
        const auto exec = [&] {
            if (input != nullptr) {
                Redirect(::open(inName.c_str(), O_RDONLY), STDIN_FILENO);
            }
            ::execv(argv[0], argv.data());
        };
        if (job != Job::Alone) {
            RunAsJob(job, exec);
        }
        exec();
        ::_exit(127);
    }
    ::close(slave);

    TerminalSession session;
    bool open = true;
    bool hung = false;
    for (std::size_t answered = 0; open && answered < typed.size(); ++answered) {
        while (open && CountPrompts(session.transcript) <= answered) {
            open = ReadTerminal(master, session.transcript, hung);
        }
        if (!open) {
            break;
        }
        session.echoOffAtPrompt.push_back(!EchoIsOn(master));
        const std::string& keys = typed[answered];
        if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            ThrowErrno("write to terminal");
        }
    }
    while (open) {
        open = ReadTerminal(master, session.transcript, hung);
    }
    if (hung) {
        ::kill(child, SIGKILL);
    }
    session.ending = WaitFor(child);
    session.echoOnAfterwards = EchoIsOn(master);
    ::close(master);
    return session;
}

}  // namespace vorlix::cli::test
