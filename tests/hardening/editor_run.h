#pragma once

// Starts the built editor on the offscreen platform with a probe loaded by LD_PRELOAD, in a given
// folder, and reads what the probe reports on the editor's standard output. Every wait is bounded:
// a run that does not get there in time is killed and the wait fails. The editor starts with the
// ending signals at their default action, whatever the test itself was started with, except one
// the test may ask to be ignored (as nohup does).

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vorlix::testing {

// Long enough for a slow, busy machine; a run that hangs fails after it.
inline constexpr std::chrono::seconds kEditorWait{30};

struct EditorStart {
    std::filesystem::path folder{};          // the current folder of the run, where the vault is
    std::filesystem::path errors{};          // the editor's standard error goes here
    std::string probe{};                     // the library loaded with LD_PRELOAD, or none
    std::vector<std::string> environment{};  // NAME=value, added for the run
    std::vector<std::string> arguments{};    // after the program's name
    // The run has no window system at all: no QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY.
    bool noDisplay = false;
    // Where the editor's standard output goes instead of the pipe the run reads, or none.
    std::filesystem::path output{};
    int ignoredSignal = 0;                // an ending signal started ignored, or 0
    std::function<void()> beforeStart{};  // in the child, just before the editor starts
    // The command line that runs the editor as another user (test::OrdinaryUser::CommandLine), or
    // none. The environment the run adds is handed to the editor only, not to the runner.
    std::vector<std::string> runAs{};
};

class EditorRun {
public:
    explicit EditorRun(const EditorStart& start) {
        std::vector<std::string> ownVariables = start.environment;
        if (!start.noDisplay) {
            ownVariables.push_back("QT_QPA_PLATFORM=offscreen");
        }
        if (!start.probe.empty()) {
            ownVariables.push_back("LD_PRELOAD=" + start.probe);
        }
        // The settings the editor keeps go to the test's scratch folder, never the user's.
        const bool ownSettings = std::any_of(
            start.environment.begin(), start.environment.end(),
            [](const std::string& added) { return added.starts_with("XDG_CONFIG_HOME="); });
        if (!ownSettings) {
            const std::filesystem::path scratch =
                start.errors.empty() ? start.folder.parent_path() : start.errors.parent_path();
            ownVariables.push_back("XDG_CONFIG_HOME=" + (scratch / "editor-config").string());
        }
        std::vector<std::string> commandLine = start.runAs;
        std::vector<std::string> environment;
        if (commandLine.empty()) {
            environment = ownVariables;
        } else {
            commandLine.push_back("/usr/bin/env");
            commandLine.insert(commandLine.end(), ownVariables.begin(), ownVariables.end());
        }
        commandLine.push_back(VORLIX_EDITOR);
        commandLine.insert(commandLine.end(), start.arguments.begin(), start.arguments.end());
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view entry(*variable);
            const std::string_view name = entry.substr(0, entry.find('=') + 1);
            const bool replaced =
                name == "QT_QPA_PLATFORM=" || name == "LD_PRELOAD=" || name == "XDG_CONFIG_HOME=" ||
                name.starts_with("VORLIX_PROBE_") ||
                std::any_of(start.environment.begin(), start.environment.end(),
                            [name](const std::string& added) { return added.starts_with(name); });
            const bool display = name == "DISPLAY=" || name == "WAYLAND_DISPLAY=";
            if (!replaced && !(display && start.noDisplay)) {
                environment.emplace_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& argument : commandLine) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        id_ = ::fork();
        if (id_ == 0) {
            const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            const int errors =
                ::open(start.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int out = start.output.empty()
                                ? output[1]
                                : ::open(start.output.c_str(), O_WRONLY | O_CLOEXEC);
            if (input < 0 || errors < 0 || out < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
                ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(errors, STDERR_FILENO) < 0 ||
                ::chdir(start.folder.c_str()) != 0) {
                ::_exit(127);
            }
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                std::signal(signal, signal == start.ignoredSignal ? SIG_IGN : SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (start.beforeStart) {
                start.beforeStart();
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(output[1]);
        output_ = output[0];
        if (id_ < 0) {
            ::close(output_);
            output_ = -1;
        }
    }

    ~EditorRun() {
        if (id_ > 0) {
            ::kill(id_, SIGKILL);
            int status = 0;
            ::waitpid(id_, &status, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }

    EditorRun(const EditorRun&) = delete;
    EditorRun& operator=(const EditorRun&) = delete;

    bool Started() const { return id_ > 0; }
    pid_t Id() const { return id_; }

    // Everything the editor has written to its standard output so far.
    const std::string& Output() const { return outputText_; }

    // Reads the editor's output until a line equal to line has come. False when the editor
    // closed its output first, or the wait ran out (the editor is then killed).
    bool WaitForLine(std::string_view line) {
        const auto deadline = std::chrono::steady_clock::now() + kEditorWait;
        for (;;) {
            if (HasLine(line)) {
                return true;
            }
            if (!ReadSome(deadline)) {
                return HasLine(line);
            }
        }
    }

    // Waits for the editor to end, having read all of its output, and gives its wait status;
    // nothing when the wait ran out (the editor is then killed).
    std::optional<int> WaitForEnd() {
        const auto deadline = std::chrono::steady_clock::now() + kEditorWait;
        while (ReadSome(deadline)) {
        }
        while (id_ > 0) {
            int status = 0;
            const pid_t ended = ::waitpid(id_, &status, WNOHANG);
            if (ended == id_) {
                id_ = -1;
                return status;
            }
            if (ended < 0 || std::chrono::steady_clock::now() >= deadline) {
                Kill();
                return std::nullopt;
            }
            ::usleep(10000);
        }
        return std::nullopt;
    }

    // Waits until the predicate holds, checking now and then; false when the editor ended first
    // or the wait ran out (the editor is then killed).
    bool WaitUntil(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + kEditorWait;
        while (id_ > 0) {
            if (holds()) {
                return true;
            }
            int status = 0;
            if (::waitpid(id_, &status, WNOHANG) == id_) {
                id_ = -1;
                return holds();
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                Kill();
                return false;
            }
            ::usleep(10000);
        }
        return holds();
    }

private:
    bool HasLine(std::string_view line) const {
        std::string_view rest(outputText_);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) {
                return false;  // not a whole line yet
            }
            if (rest.substr(0, end) == line) {
                return true;
            }
            rest.remove_prefix(end + 1);
        }
        return false;
    }

    // Reads what has come, waiting until the deadline for something; false at the end of the
    // output or when the wait ran out (the editor is then killed).
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (output_ < 0) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Kill();
            return false;
        }
        pollfd ready{output_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            return true;
        }
        if (polled <= 0) {
            Kill();
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(output_);
            output_ = -1;
            return false;
        }
        outputText_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    void Kill() {
        if (id_ > 0) {
            ::kill(id_, SIGKILL);
            int status = 0;
            ::waitpid(id_, &status, 0);
            id_ = -1;
        }
    }

    pid_t id_ = -1;
    int output_ = -1;
    std::string outputText_;
};

}  // namespace vorlix::testing
