#include "traced_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vorlix::testing {

namespace {

namespace fs = std::filesystem;

// How often a running child is looked at while it is waited for.
constexpr std::chrono::milliseconds kPollInterval{2};

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A line of strace -f -o: the thread's id, then what it shows.
bool SplitThread(const std::string& line, int& thread, std::string_view& shown) {
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos) {
        return false;
    }
    const std::size_t text = line.find_first_not_of(' ', digits);
    if (text == std::string::npos) {
        return false;
    }
    thread = std::stoi(line.substr(0, digits));
    shown = std::string_view(line).substr(text);
    return true;
}

// "name(arguments) = result", whole; strace pads short calls with spaces before the " = ".
SystemCall ParseCall(int thread, std::string_view text) {
    SystemCall call;
    call.thread = thread;
    const std::size_t open = text.find('(');
    call.name = std::string(text.substr(0, open));
    const std::size_t equals = text.rfind(" = ");
    const std::size_t close =
        equals == std::string_view::npos ? equals : text.find_last_not_of(' ', equals);
    if (close == std::string_view::npos || close <= open || text[close] != ')') {
        call.arguments = std::string(text.substr(open + 1));
        return call;
    }
    call.arguments = std::string(text.substr(open + 1, close - open - 1));
    call.result = std::string(text.substr(equals + 3));
    return call;
}

}  // namespace

RunEnding RunBounded(const ProgramStart& start, std::chrono::seconds bound) {
    // Everything the child needs is made before the fork: the tests run several at once from
    // threads, and a child of a threaded process may only make async-signal-safe calls.
    std::vector<std::string> command = start.command;
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string folder = start.folder.string();
    const std::string input = start.input.string();
    const std::string log = start.log.string();

    const pid_t child = ::fork();
    if (child < 0) {
        ThrowErrno("fork");
    }
    if (child == 0) {
        ::setpgid(0, 0);
        const int in = ::open(input.c_str(), O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(out, STDERR_FILENO) < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Set on both sides, so the group exists whichever runs first.
    ::setpgid(child, child);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return {EndingOf(status), false};
        }
        if (ended < 0 && errno != EINTR) {
            ThrowErrno("waitpid");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return {EndingOf(status), true};
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::vector<std::string> StraceCommand(const std::string& traceFile,
                                       const std::vector<std::string>& options) {
    std::vector<std::string> command = {VORLIX_STRACE, "-f", "-o", traceFile};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::vector<SystemCall> ReadTrace(const fs::path& traceFile) {
    static constexpr std::string_view kUnfinished = " <unfinished ...>";
    static constexpr std::string_view kResumed = "<... ";
    std::ifstream trace(traceFile);
    if (!trace) {
        throw std::runtime_error("cannot read the trace " + traceFile.string());
    }
    std::vector<SystemCall> calls;
    std::map<int, std::string> unfinished;  // by thread: the call's text so far
    for (std::string line; std::getline(trace, line);) {
        int thread = 0;
        std::string_view shown;
        // Signals ("--- SIGCHLD ...") and endings ("+++ exited with 0 +++") are not calls.
        if (!SplitThread(line, thread, shown) || shown.starts_with("---") ||
            shown.starts_with("+++")) {
            continue;
        }
        if (shown.ends_with(kUnfinished)) {
            shown.remove_suffix(kUnfinished.size());
            unfinished[thread] = std::string(shown);
            continue;
        }
        if (shown.starts_with(kResumed)) {
            const std::size_t rest = shown.find("resumed>");
            const auto begun = unfinished.find(thread);
            if (rest == std::string_view::npos || begun == unfinished.end()) {
                throw std::runtime_error("a resumed call that never began in " +
                                         traceFile.string() + ": " + line);
            }
            const std::string whole = begun->second + std::string(shown.substr(rest + 8));
            unfinished.erase(begun);
            calls.push_back(ParseCall(thread, whole));
            continue;
        }
        calls.push_back(ParseCall(thread, shown));
    }
    for (const auto& [thread, begun] : unfinished) {
        SystemCall call = ParseCall(thread, begun);
        call.result.clear();
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<std::string> QuotedArguments(std::string_view arguments) {
    std::vector<std::string> quoted;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        if (arguments[at] != '"') {
            continue;
        }
        std::string text;
        for (++at; at < arguments.size() && arguments[at] != '"'; ++at) {
            // strace puts a backslash before a quote or a backslash in a string; other escapes
            // (of bytes that are not printable) stay as they are.
            if (arguments[at] == '\\' && at + 1 < arguments.size() &&
                (arguments[at + 1] == '"' || arguments[at + 1] == '\\')) {
                ++at;
            }
            text += arguments[at];
        }
        quoted.push_back(std::move(text));
    }
    return quoted;
}

}  // namespace vorlix::testing
