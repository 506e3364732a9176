#include "support/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "support/test_support.h"

namespace vorlix::cli::test {

namespace {

// Guards against a hang only: a prompt that never comes, or a program that stops reading what is
// typed or written to it, fails the test instead of blocking it.
constexpr int kHangGuardMilliseconds =
    static_cast<int>(std::chrono::milliseconds(vorlix::test::kChildBound).count());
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
    const int status = vorlix::test::WaitForChild(child, "vorlix-vault");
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

std::size_t CountPrompts(const std::string& transcript, std::string_view promptEnd) {
    std::size_t count = 0;
    for (auto at = transcript.find(promptEnd); at != std::string::npos;
         at = transcript.find(promptEnd, at + promptEnd.size())) {
        ++count;
    }
    return count;
}

// Appends what the terminal shows now (the master side does not block); false once the program has
// closed it.
bool TakeShown(int master, std::string& transcript) {
    char buffer[4096];
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
    }
    if (count <= 0) {
        return false;  // EIO: every side of the terminal but ours is closed
    }
    transcript.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// Appends what the terminal shows; false once the program has closed it, or has hung.
bool ReadTerminal(int master, std::string& transcript, bool& hung) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, kHangGuardMilliseconds) == 0) {
        ADD_FAILURE() << "the program showed nothing more; transcript so far:\n" << transcript;
        hung = true;
        return false;
    }
    return TakeShown(master, transcript);
}

// Types keys on the terminal, as fast as the program takes them: the terminal holds only so much
// typed and not yet read. What the terminal shows meanwhile goes on the transcript. The keys left
// when the program closes the terminal are not typed; false when the program has taken nothing
// for kHangGuardMilliseconds.
bool Type(int master, std::string_view keys, std::string& transcript, bool& hung) {
    while (!keys.empty()) {
        pollfd ready{master, POLLIN | POLLOUT, 0};
        if (::poll(&ready, 1, kHangGuardMilliseconds) == 0) {
            ADD_FAILURE() << "the program took no more keys with " << keys.size()
                          << " bytes still to type; transcript so far:\n"
                          << transcript;
            hung = true;
            return false;
        }
        if ((ready.revents & POLLIN) != 0 && !TakeShown(master, transcript)) {
            return true;  // the program has closed the terminal
        }
        if ((ready.revents & POLLOUT) == 0) {
            if ((ready.revents & (POLLHUP | POLLERR)) != 0) {
                return true;
            }
            continue;
        }
        const ssize_t count = ::write(master, keys.data(), keys.size());
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return true;  // EIO: the program has closed the terminal; what it showed is still read
        }
        keys.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Writes input into the pipe as the program reads it, then closes the pipe. A program that stops
// reading early closes its end: the rest is not needed, and the write fails with EPIPE rather than
// a signal, which MSG_NOSIGNAL cannot ask of a pipe. One that neither reads nor ends fails the test
// after kHangGuardMilliseconds.
void Feed(int pipe, std::string_view input) {
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    if (::fcntl(pipe, F_SETFL, ::fcntl(pipe, F_GETFL) | O_NONBLOCK) != 0) {
        ThrowErrno("fcntl");
    }
    while (!input.empty()) {
        pollfd ready{pipe, POLLOUT, 0};
        if (::poll(&ready, 1, kHangGuardMilliseconds) == 0) {
            ADD_FAILURE() << "the program read nothing more with " << input.size()
                          << " bytes of its input still to come";
            break;
        }
        const ssize_t count = ::write(pipe, input.data(), input.size());
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            break;
        }
        input.remove_prefix(static_cast<std::size_t>(count));
    }
    ::close(pipe);
    ::signal(SIGPIPE, previous);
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
// gives it the foreground and continues it. Once the job has ended, the shell shows how many
// typed bytes it left unread, if any ("[N typed bytes unread]"), then ends as the job ended.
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
        // What the job left typed and unread, the next program would read as its input.
        int unread = 0;
        if (::ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 && unread > 0) {
            char report[64];
            const int length = std::snprintf(report, sizeof report, "\n[%d typed bytes unread]\n",
                                             unread);
            if (::write(STDOUT_FILENO, report, static_cast<std::size_t>(length)) < 0) {
                ::_exit(127);
            }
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

TestUser::TestUser() {
    static int made = 0;
    name_ = "vorlixt" + std::to_string(::getpid()) + "x" + std::to_string(++made);
    const ProgramRun added = RunProgramFile(
        "/usr/sbin/useradd", "/", {"--no-create-home", "--shell", "/usr/sbin/nologin", name_});
    if (added.ending.exitStatus != 0) {
        problem_ = "useradd " + name_ + " failed: " + added.err;
        name_.clear();
        return;
    }
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
        problem_ = "useradd made no user " + name_;
        return;
    }
    id_ = entry->pw_uid;
}

TestUser::~TestUser() {
    if (!name_.empty()) {
        const ProgramRun removed = RunProgramFile("/usr/sbin/userdel", "/", {name_});
        EXPECT_EQ(removed.ending.exitStatus, 0) << "userdel " << name_ << ": " << removed.err;
    }
}

ProgramRun TestUser::RunTool(const fs::path& folder,
                             const std::vector<std::string>& arguments) const {
    std::vector<std::string> asUser = {"-u", name_, "--", VORLIX_VAULT_PROGRAM};
    asUser.insert(asUser.end(), arguments.begin(), arguments.end());
    return RunProgramFile("/usr/sbin/runuser", folder, asUser);
}

ProgramRun RunProgram(const fs::path& folder, const std::vector<std::string>& arguments,
                      std::string_view input, Output output, Input inputKind) {
    return RunProgramFile(VORLIX_VAULT_PROGRAM, folder, arguments, input, output, inputKind);
}

ProgramRun RunProgramFile(const std::string& program, const fs::path& folder,
                          const std::vector<std::string>& arguments, std::string_view input,
                          Output output, Input inputKind) {
    const TempFolder streams;
    const fs::path inPath = streams.Path() / "in";
    const fs::path outPath = streams.Path() / "out";
    const fs::path errPath = streams.Path() / "err";
    WriteBytes(inPath, input);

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
        Feed(inputEnds[1], input);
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
                              Job job, std::string_view typedAhead) {
    return RunFileOnTerminal(VORLIX_VAULT_PROGRAM, kPromptEnd, folder, arguments, typed, input, job,
                             typedAhead);
}

TerminalSession RunFileOnTerminal(const std::string& program, std::string_view promptEnd,
                                  const fs::path& folder, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& typed, const std::string* input,
                                  Job job, std::string_view typedAhead) {
    const TempFolder streams;
    const fs::path inPath = streams.Path() / "in";
    if (input != nullptr) {
        WriteBytes(inPath, *input);
    }
    const std::vector<char*> argv = ArgumentVector(program, arguments);
    const std::string folderName = folder.string();
    const std::string inName = inPath.string();

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ThrowErrno("openpty");
    }
    if (::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        ThrowErrno("fcntl");
    }
    // Typed before the program even starts: waiting in the terminal when the program asks.
    TerminalSession session;
    bool hung = false;
    if (!Type(master, typedAhead, session.transcript, hung)) {
        throw std::runtime_error("cannot type ahead on the terminal");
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

    bool open = true;
    for (std::size_t answered = 0; open && answered < typed.size(); ++answered) {
        while (open && CountPrompts(session.transcript, promptEnd) <= answered) {
            open = ReadTerminal(master, session.transcript, hung);
        }
        if (!open) {
            break;
        }
        session.echoOffAtPrompt.push_back(!EchoIsOn(master));
        open = Type(master, typed[answered], session.transcript, hung);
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
