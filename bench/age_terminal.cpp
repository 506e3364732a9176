// bench_age_terminal PASSPHRASE_FILE PROGRAM [ARGUMENT]...
//
// Runs PROGRAM (the system's age) with a pseudo-terminal as its controlling terminal and answers
// every passphrase prompt it shows (a line of its output ending in ": ") with the first line of
// PASSPHRASE_FILE, as a person would type it: age reads passphrases from a terminal only. Ends as
// the program ended. For timing only: what the program shows is thrown away, and a program that
// shows nothing for a minute is killed.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSilenceLimitMilliseconds = 60'000;

int Fail(const char* what) {
    std::perror(what);
    return 125;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_age_terminal PASSPHRASE_FILE PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::string passphrase;
    if (!file || !std::getline(file, passphrase)) {
        std::fprintf(stderr, "bench_age_terminal: cannot read a line of %s\n", argv[1]);
        return 2;
    }
    passphrase += '\n';

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return Fail("openpty");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return Fail("fork");
    }
    if (child == 0) {
        ::close(master);
        if (::login_tty(slave) != 0) {
            ::_exit(126);
        }
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    ::close(slave);

    std::string shown;
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        const int count = ::poll(&ready, 1, kSilenceLimitMilliseconds);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0) {
            std::fputs("bench_age_terminal: the program showed nothing for a minute\n", stderr);
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EIO: the program has closed the terminal
        }
        shown.append(buffer, static_cast<std::size_t>(got));
        if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, ": ") == 0) {
            shown.clear();
            if (::write(master, passphrase.data(), passphrase.size()) !=
                static_cast<ssize_t>(passphrase.size())) {
                return Fail("write");
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return Fail("waitpid");
        }
    }
    ::close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
