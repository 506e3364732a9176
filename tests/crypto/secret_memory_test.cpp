// Secrets kept out of swap: the pages of a secret's block are locked and left out of core dumps
// while it lives, as the kernel tells in /proc/self/smaps, and let go with the last block on them;
// under a lowered limit of locked memory large buffers go unlocked without a word, and a small
// secret that cannot be locked is reported once.

#include "crypto/secret_memory.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/crypto_memory.h"
#include "crypto/secure_wipe.h"

namespace vorlix {
namespace {

// AddressSanitizer takes mlock over and does nothing: the kernel's view of a lock is then not to be
// had, only the helper's own count of what it locked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKernelLocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKernelLocks = false;
#else
constexpr bool kKernelLocks = true;
#endif
#else
constexpr bool kKernelLocks = true;
#endif

#define SKIP_WITHOUT_KERNEL_LOCKS()                                  \
    if (!kKernelLocks) {                                             \
        GTEST_SKIP() << "AddressSanitizer turns mlock into nothing"; \
    }

// The kernel's flags of the mapping that holds address: "lo" for locked, "dd" for left out of
// core dumps.
std::string MappingFlags(std::uintptr_t wanted) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-' &&
            line.find(' ') > line.find('-')) {
            inside = start <= wanted && wanted < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

std::string MappingFlags(const void* address) {
    return MappingFlags(reinterpret_cast<std::uintptr_t>(address));
}

bool Locked(std::uintptr_t address) {
    const std::string flags = MappingFlags(address);
    return flags.find(" lo") != std::string::npos && flags.find(" dd") != std::string::npos;
}

bool Locked(const void* address) {
    return Locked(reinterpret_cast<std::uintptr_t>(address));
}

bool LeftOutOfDumps(const void* address) {
    return MappingFlags(address).find(" dd") != std::string::npos;
}

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

TEST(SecretMemory, AWipingBufferIsLockedWhileItLivesAndLetGoAfterwards) {
    SKIP_WITHOUT_KERNEL_LOCKS();
    // An address, not a pointer: it is looked up after its block is gone.
    std::uintptr_t where = 0;
    {
        SecretBytes secret(32 * 1024, 0x5A);
        // A page the block has to itself.
        where = reinterpret_cast<std::uintptr_t>(secret.data() + 16 * 1024);
        EXPECT_TRUE(Locked(where)) << MappingFlags(where);
    }
    EXPECT_FALSE(Locked(where)) << MappingFlags(where);
}

TEST(SecretMemory, APageSharedBySecretsStaysLockedUntilTheLastIsReleased) {
    SKIP_WITHOUT_KERNEL_LOCKS();
    void* page = std::aligned_alloc(kPage, kPage);
    ASSERT_NE(page, nullptr);
    auto* bytes = static_cast<unsigned char*>(page);
    const std::size_t before = LockedSecretBytes();
    LockSecretMemory(bytes, 64);
    LockSecretMemory(bytes + 128, 64);
    EXPECT_EQ(LockedSecretBytes(), before + kPage);
    EXPECT_TRUE(Locked(bytes));
    UnlockSecretMemory(bytes, 64);
    EXPECT_TRUE(Locked(bytes)) << "the second secret is still on the page";
    UnlockSecretMemory(bytes, 64);  // released already: nothing changes
    EXPECT_TRUE(Locked(bytes));
    UnlockSecretMemory(bytes + 128, 64);
    EXPECT_FALSE(Locked(bytes));
    EXPECT_EQ(LockedSecretBytes(), before);
    std::free(page);
}

TEST(SecretMemory, TheCryptographicLibrarysBlocksAreLockedAsFarAsTheLimitAllows) {
    SKIP_WITHOUT_KERNEL_LOCKS();
    // Its contexts, small, are locked; a buffer the size of scrypt's is locked only when the
    // limit leaves room for it, which the usual 8 MiB never does for 256 MiB.
    void* context = OPENSSL_malloc(512);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(Locked(context));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    const bool roomForLarge = limit.rlim_cur == RLIM_INFINITY ||
                              limit.rlim_cur >= kLargeCryptoBuffer + 2 * kSmallSecretRoom;
    void* large = OPENSSL_malloc(kLargeCryptoBuffer);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(Locked(large), roomForLarge) << MappingFlags(large);
    OPENSSL_free(large);
    OPENSSL_free(context);
}

// In a child process, under a limit of locked memory lowered to what is locked now plus room:
// what each request gets, and how many reports came of them all.
struct LimitCase {
    const char* name;
    std::size_t room;                   // bytes beyond what is locked already
    std::vector<std::size_t> requests;  // blocks locked in turn, each page-aligned
    std::vector<bool> locked;           // whether each ends up locked
    int reports;
};

const LimitCase kLimitCases[] = {
    {"small secrets within the room", 64 * 1024, {4096, 8192}, {true, true}, 0},
    {"a large buffer beyond the room goes unlocked without a report, but out of core dumps",
     2 * kSmallSecretRoom,
     {4 * kSmallSecretRoom, 4096},
     {false, true},
     0},
    {"a large buffer may not take the small secrets' room",
     kSmallSecretRoom + 512 * 1024,
     {kSmallSecretRoom},
     {false},
     0},
    {"small secrets beyond the room are reported once",
     8192,
     {8192, 4096, 4096},
     {true, false, false},
     1},
    {"no room at all", 0, {4096}, {false}, 1},
};

// The child's side of a limit case: exits with 0 when every request ended as expected and the
// reports came as expected.
[[noreturn]] void RunLimitCase(const LimitCase& limitCase) {
    int reports = 0;
    SetSecretMemoryReport([&reports](std::string_view) { ++reports; });
    const std::size_t locked = LockedSecretBytes();
    const rlimit lowered{locked + limitCase.room, locked + limitCase.room};
    if (::setrlimit(RLIMIT_MEMLOCK, &lowered) != 0) {
        std::_Exit(100);
    }
    int failures = 0;
    for (std::size_t i = 0; i < limitCase.requests.size(); ++i) {
        const std::size_t size = limitCase.requests[i];
        void* block = std::aligned_alloc(kPage, size);
        const std::size_t before = LockedSecretBytes();
        LockSecretMemory(block, size);
        failures += (LockedSecretBytes() > before) != limitCase.locked[i] ? 1 : 0;
        if (kKernelLocks) {
            failures += Locked(block) != limitCase.locked[i] ? 1 : 0;
        }
        failures += size > kSmallSecret && !LeftOutOfDumps(block) ? 1 : 0;
        UnlockSecretMemory(block, size);
        failures += LeftOutOfDumps(block) ? 1 : 0;
        LockSecretMemory(block, size);
    }
    std::_Exit(failures * 2 + (reports == limitCase.reports ? 0 : 1));
}

TEST(SecretMemory, UnderALoweredLimitLargeBuffersGoUnlockedAndASmallSecretIsReportedOnce) {
    for (const LimitCase& limitCase : kLimitCases) {
        EXPECT_EXIT(RunLimitCase(limitCase), ::testing::ExitedWithCode(0), "") << limitCase.name;
    }
}

// The bytes the kernel counts as locked in this process.
std::size_t KernelLockedBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmLck:", 0) == 0) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

[[noreturn]] void LockPastWhatTheKernelAllows() {
    const std::size_t kernelLocked = KernelLockedBytes();
    const std::size_t limit = std::max(kernelLocked, LockedSecretBytes()) + 64 * 1024;
    const std::size_t otherSize = limit - kernelLocked;
    const rlimit small{limit, limit};
    // Root may lock past any limit; an ordinary user may not.
    if (::setrlimit(RLIMIT_MEMLOCK, &small) != 0 || (::geteuid() == 0 && ::setuid(65534) != 0)) {
        std::_Exit(10);
    }
    // Some other part of the program takes all of the limit, behind the helper's back.
    void* other = std::aligned_alloc(kPage, otherSize);
    if (::mlock(other, otherSize) != 0) {
        std::_Exit(11);
    }
    // Pages of their own, so that none is locked already; the kernel keeps this process's
    // /proc files from it once it has given up root, so the helper's count tells.
    const std::size_t before = LockedSecretBytes();
    for (int i = 0; i < 3; ++i) {
        SecretBytes secret(3 * kPage, 1);
        if (LockedSecretBytes() != before) {
            std::_Exit(12);
        }
    }
    std::_Exit(0);
}

// The kernel refusing the lock (an ordinary user whose locked memory is used up by something
// else): the program says so once on standard error and goes on.
TEST(SecretMemory, ALockTheKernelRefusesIsReportedOnceOnStandardError) {
    SKIP_WITHOUT_KERNEL_LOCKS();
    EXPECT_EXIT(
        LockPastWhatTheKernelAllows(), ::testing::ExitedWithCode(0),
        "^crypto_memory_test: secrets cannot be kept out of swap: Cannot allocate memory\n$");
}

}  // namespace
}  // namespace vorlix
