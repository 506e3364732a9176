// Loaded into the built vorlix-vault with LD_PRELOAD by the tool race tests: it stands in for
// renameat2 and holds the program's first exchange (RENAME_EXCHANGE) back, so that another writer
// can run at the very moment a save has compared the vault and is about to put its file in place.
//
// The program announces the moment by creating the file that VORLIX_TEST_PAUSED names, then waits
// until the file that VORLIX_TEST_RESUME names exists, and only then exchanges. The wait ends
// after kGiveUp all the same, so a test that failed before it could release the program never
// leaves it behind for long. Without the two variables every call goes straight through.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::chrono::seconds kGiveUp{60};
constexpr std::chrono::milliseconds kPoll{5};

using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);

std::atomic<bool> gPaused{false};

void Pause() {
    const char* paused = std::getenv("VORLIX_TEST_PAUSED");
    const char* resume = std::getenv("VORLIX_TEST_RESUME");
    if (paused == nullptr || resume == nullptr || gPaused.exchange(true)) {
        return;
    }
    const int marker = ::open(paused, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) {
        ::close(marker);
    }
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
    while (::access(resume, F_OK) != 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace

extern "C" int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                         unsigned int flags) noexcept {
    static const auto real = reinterpret_cast<RenameAt2>(::dlsym(RTLD_NEXT, "renameat2"));
    if (real == nullptr) {
        std::fputs("exchange pause shim: the C library has no renameat2\n", stderr);
        std::abort();
    }
    if ((flags & RENAME_EXCHANGE) != 0) {
        Pause();
    }
    return real(oldFolder, oldPath, newFolder, newPath, flags);
}
