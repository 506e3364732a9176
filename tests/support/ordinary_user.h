#pragma once

// An ordinary user of a test's own, for the paths that only such a user meets (a permission
// denied, a file it cannot read or replace), since the suite runs as root. It is made with
// useradd under a name no other test or run uses, and removed with userdel when the object goes,
// whatever the test found. Programs run as the user through runuser; setpriv ends them when the
// runner ends, so nothing of the user outlives the test. Only root can make users: WhyNot gives
// the reason for a skip elsewhere.
//
//     if (const std::string why = test::OrdinaryUser::WhyNot(); !why.empty()) {
//         GTEST_SKIP() << why;
//     }
//     const test::OrdinaryUser user;
//     user.Own(folder);
//     run(user.CommandLine({program, argument}));

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace vorlix::test {

class OrdinaryUser {
public:
    static constexpr const char* kUserAdd = "/usr/sbin/useradd";
    static constexpr const char* kUserDel = "/usr/sbin/userdel";
    static constexpr const char* kRunUser = "/usr/sbin/runuser";
    static constexpr const char* kSetPriv = "/usr/bin/setpriv";

    // Empty when a user can be made here; otherwise why not.
    static std::string WhyNot() {
        if (::geteuid() != 0) {
            return "only root can make the ordinary user this test runs the program as";
        }
        for (const char* tool : {kUserAdd, kUserDel, kRunUser, kSetPriv}) {
            if (::access(tool, X_OK) != 0) {
                return std::string("no ") + tool + " to run the program as an ordinary user";
            }
        }
        return {};
    }

    // Throws std::runtime_error when the user cannot be made.
    OrdinaryUser() : name_(FreshName()) {
        // Another program may hold the user database's lock for a moment: tried again, a bounded
        // number of times.
        int status = -1;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            status = Run({kUserAdd, "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                          "/usr/sbin/nologin", "--user-group", name_});
            if (status != kDatabaseBusy && status != kGroupDatabaseBusy) {
                break;
            }
            std::this_thread::sleep_for(kAttemptPause);
        }
        if (status != 0) {
            throw std::runtime_error("useradd " + name_ + " failed with status " +
                                     std::to_string(status));
        }
        const passwd* entry = ::getpwnam(name_.c_str());
        if (entry == nullptr) {
            Remove();
            throw std::runtime_error("useradd made no user " + name_);
        }
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }

    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
    ~OrdinaryUser() { Remove(); }

    const std::string& Name() const { return name_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

    // Gives path, and everything in it when it is a folder, to the user and its group. Links are
    // changed themselves, never what they lead to.
    void Own(const std::filesystem::path& path) const {
        OwnOne(path);
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                OwnOne(entry.path());
            }
        }
    }

    // The command line that runs program (its path first, then its arguments) as the user, with
    // the environment of whoever starts it (runuser sets HOME, SHELL, USER and LOGNAME to the
    // user's). It ends when the runner is killed.
    std::vector<std::string> CommandLine(const std::vector<std::string>& program) const {
        std::vector<std::string> line{kRunUser, "-u",          name_,  "--",
                                      kSetPriv, "--pdeathsig", "KILL", "--"};
        line.insert(line.end(), program.begin(), program.end());
        return line;
    }

private:
    static constexpr int kAttempts = 50;
    static constexpr std::chrono::milliseconds kAttemptPause{100};
    // useradd's and userdel's statuses for a user or group database another program has locked.
    static constexpr int kDatabaseBusy = 1;
    static constexpr int kGroupDatabaseBusy = 10;
    // userdel's status for a user who still runs a program.
    static constexpr int kStillRunning = 8;
    // How long useradd or userdel may take before the test takes it for hung.
    static constexpr std::chrono::seconds kToolBound{30};

    static std::string FreshName() {
        static std::atomic<int> made{0};
        return "vorlixt" + std::to_string(::getpid()) + "u" + std::to_string(++made);
    }

    void OwnOne(const std::filesystem::path& path) const {
        if (::lchown(path.c_str(), uid_, gid_) != 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot give " + path.string() + " to " + name_);
        }
    }

    // Removes the user; a program of the user still ending after its runner was killed is
    // waited for, a bounded number of times. Never throws: it runs when a test has failed, too.
    void Remove() noexcept {
        int status = -1;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            status = Run({kUserDel, name_});
            if (status != kDatabaseBusy && status != kGroupDatabaseBusy &&
                status != kStillRunning) {
                break;
            }
            std::this_thread::sleep_for(kAttemptPause);
        }
        if (status != 0) {
            // Nothing to throw to: the name says which test left the user behind.
            std::fprintf(stderr, "the test user %s could not be removed: userdel status %d\n",
                         name_.c_str(), status);
        }
    }

    // Runs a tool with its output discarded and gives its exit status; -1 when it could not be
    // run or did not end within kToolBound (it is then killed).
    static int Run(const std::vector<std::string>& argv) noexcept {
        std::vector<char*> arguments;
        for (const std::string& argument : argv) {
            arguments.push_back(const_cast<char*>(argument.c_str()));
        }
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const int spawned =
            ::posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + kToolBound;
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(child, &status, WNOHANG);
            if (ended == child) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if ((ended < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace vorlix::test
