#include "crypto/secret_memory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace vorlix {

namespace {

// The operating system's side: pages locked and unlocked, kept out of core dumps and let back in.
// Each returns 0 or the error number. On Windows VirtualLock and VirtualUnlock take the place of
// mlock and munlock (within the working set's minimum, which plays the part of RLIMIT_MEMLOCK);
// Windows writes no core dumps of its own, so the dump mark has no counterpart there.
#if defined(_WIN32)
int LockPages(void* start, std::size_t length) {
    return ::VirtualLock(start, length) ? 0 : ENOMEM;
}

void UnlockPages(void* start, std::size_t length) {
    ::VirtualUnlock(start, length);
}

// The working set's minimum less what the process's code and data already take: about what
// VirtualLock grants before it refuses.
std::size_t LockLimit() {
    SIZE_T minimum = 0;
    SIZE_T maximum = 0;
    if (!::GetProcessWorkingSetSize(::GetCurrentProcess(), &minimum, &maximum)) {
        return 0;
    }
    return static_cast<std::size_t>(minimum);
}

std::size_t PageSize() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
}

std::string ProgramName() {
    return "vorlix";
}
#else
int LockPages(void* start, std::size_t length) {
    if (::mlock(start, length) != 0) {
        return errno;
    }
#if defined(MADV_DONTDUMP)
    if (::madvise(start, length, MADV_DONTDUMP) != 0) {
        return errno;
    }
#endif
    return 0;
}

void UnlockPages(void* start, std::size_t length) {
    // Both undo what LockPages did on pages of this process; neither can fail then.
    ::munlock(start, length);
#if defined(MADV_DODUMP)
    ::madvise(start, length, MADV_DODUMP);
#endif
}

// The limit of locked memory in bytes, or SIZE_MAX when there is none.
std::size_t LockLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t PageSize() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string ProgramName() {
    std::string name = program_invocation_short_name;
    return name.empty() ? std::string("vorlix") : name;
}
#endif

struct State {
    std::mutex mutex;
    std::size_t pageSize = PageSize();
    // How many locked blocks touch each locked page (by its number).
    std::map<std::uintptr_t, std::size_t> pageUsers;
    // The blocks locked now, by their start, with their size: only these are unlocked.
    std::unordered_multimap<const void*, std::size_t> blocks;
    // The large blocks left unlocked, whose own pages are only left out of core dumps.
    std::unordered_multimap<const void*, std::size_t> dumpExcluded;
    bool reported = false;
    std::function<void(std::string_view)> receiver;
};

// Lives until the program's very end: the cryptographic library releases its last blocks while
// static objects are being destroyed.
State& TheState() {
    static State* const state = new State;
    return *state;
}

// message is made by the caller, which may run short of memory on the way (a noexcept caller
// ends the program then, which beats going on silently).
void ReportOnce(State& state, const std::string& message) {
    if (state.reported) {
        return;
    }
    state.reported = true;
    if (state.receiver) {
        state.receiver(message);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
}

std::string KiB(std::size_t bytes) {
    return bytes == SIZE_MAX ? std::string("unlimited") : std::to_string(bytes / 1024) + " KiB";
}

using Blocks = std::unordered_multimap<const void*, std::size_t>;

Blocks::iterator FindBlock(Blocks& blocks, const void* data, std::size_t size) {
    auto [block, last] = blocks.equal_range(data);
    while (block != last && block->second != size) {
        ++block;
    }
    return block == last ? blocks.end() : block;
}

#if defined(MADV_DONTDUMP)
constexpr int kLeaveOutOfDumps = MADV_DONTDUMP;
constexpr int kDumpAgain = MADV_DODUMP;
#else
constexpr int kLeaveOutOfDumps = 0;
constexpr int kDumpAgain = 0;
#endif

// Marks the pages that lie wholly inside [data, data + size), which no other block can share.
void MarkOwnPages(const State& state, void* data, std::size_t size, int advice) {
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (address + state.pageSize - 1) / state.pageSize;
    const std::uintptr_t end = (address + size) / state.pageSize;
    if (advice != 0 && first < end) {
        // Advice on memory of this process's own: it cannot fail.
#if !defined(_WIN32)
        ::madvise(reinterpret_cast<void*>(first * state.pageSize), (end - first) * state.pageSize,
                  advice);
#endif
    }
}

// Calls visit(first, count) for each run of consecutive pages of [firstPage, lastPage] for which
// wanted(page) holds.
template <class Wanted, class Visit>
void ForEachRun(std::uintptr_t firstPage, std::uintptr_t lastPage, Wanted wanted, Visit visit) {
    std::uintptr_t runStart = 0;
    std::size_t runLength = 0;
    for (std::uintptr_t page = firstPage; page <= lastPage; ++page) {
        if (wanted(page)) {
            if (runLength == 0) {
                runStart = page;
            }
            ++runLength;
        } else if (runLength != 0) {
            visit(runStart, runLength);
            runLength = 0;
        }
    }
    if (runLength != 0) {
        visit(runStart, runLength);
    }
}

}  // namespace

void LockSecretMemory(void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) {
        return;
    }
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t firstPage = address / state.pageSize;
    const std::uintptr_t lastPage = (address + size - 1) / state.pageSize;
    std::size_t newPages = 0;
    for (std::uintptr_t page = firstPage; page <= lastPage; ++page) {
        newPages += state.pageUsers.count(page) == 0 ? 1 : 0;
    }
    const std::size_t lockedBytes = state.pageUsers.size() * state.pageSize;
    const std::size_t limit = LockLimit();
    const std::size_t room = limit > lockedBytes ? limit - lockedBytes : 0;
    const std::size_t wanted = newPages * state.pageSize;
    if (size > kSmallSecret) {
        // A large buffer must leave room for the small secrets still to come. One that does not
        // fit is at least left out of core dumps, which has no limit: the pages wholly its own.
        if (room < kSmallSecretRoom || wanted > room - kSmallSecretRoom) {
            MarkOwnPages(state, data, size, kLeaveOutOfDumps);
            try {
                state.dumpExcluded.emplace(data, size);
            } catch (...) {
                MarkOwnPages(state, data, size, kDumpAgain);
            }
            return;
        }
    } else if (wanted > room) {
        ReportOnce(state, "secrets cannot all be kept out of swap: the limit of locked memory (" +
                              KiB(limit) + ", ulimit -l) is reached");
        return;
    }
    // The pages no other locked block holds, which this one locks first, and lets go again if
    // it cannot be locked after all.
    const auto newPage = [&](std::uintptr_t page) { return state.pageUsers.count(page) == 0; };
    int error = 0;
    ForEachRun(firstPage, lastPage, newPage, [&](std::uintptr_t first, std::size_t count) {
        if (error == 0) {
            error =
                LockPages(reinterpret_cast<void*>(first * state.pageSize), count * state.pageSize);
        }
    });
    if (error == 0) {
        std::uintptr_t counted = firstPage;
        try {
            state.blocks.emplace(data, size);
            for (; counted <= lastPage; ++counted) {
                ++state.pageUsers[counted];
            }
            return;
        } catch (...) {
            // No memory for the bookkeeping: the block goes unlocked, as when mlock refuses.
            for (std::uintptr_t page = firstPage; page < counted; ++page) {
                if (--state.pageUsers[page] == 0) {
                    state.pageUsers.erase(page);
                }
            }
            if (const auto block = FindBlock(state.blocks, data, size);
                block != state.blocks.end()) {
                state.blocks.erase(block);
            }
            error = ENOMEM;
        }
    }
    ForEachRun(firstPage, lastPage, newPage, [&](std::uintptr_t first, std::size_t count) {
        UnlockPages(reinterpret_cast<void*>(first * state.pageSize), count * state.pageSize);
    });
    if (size <= kSmallSecret) {
        ReportOnce(state,
                   std::string("secrets cannot be kept out of swap: ") + std::strerror(error));
    }
}

void UnlockSecretMemory(void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) {
        return;
    }
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    if (const auto excluded = FindBlock(state.dumpExcluded, data, size);
        excluded != state.dumpExcluded.end()) {
        state.dumpExcluded.erase(excluded);
        MarkOwnPages(state, data, size, kDumpAgain);
        return;
    }
    const auto block = FindBlock(state.blocks, data, size);
    if (block == state.blocks.end()) {
        return;  // a block that was not locked
    }
    state.blocks.erase(block);
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t firstPage = address / state.pageSize;
    const std::uintptr_t lastPage = (address + size - 1) / state.pageSize;
    for (std::uintptr_t page = firstPage; page <= lastPage; ++page) {
        --state.pageUsers[page];
    }
    ForEachRun(
        firstPage, lastPage, [&](std::uintptr_t page) { return state.pageUsers[page] == 0; },
        [&](std::uintptr_t start, std::size_t count) {
            UnlockPages(reinterpret_cast<void*>(start * state.pageSize), count * state.pageSize);
        });
    for (std::uintptr_t page = firstPage; page <= lastPage; ++page) {
        if (state.pageUsers[page] == 0) {
            state.pageUsers.erase(page);
        }
    }
}

std::size_t LockedSecretBytes() noexcept {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.pageUsers.size() * state.pageSize;
}

void SetSecretMemoryReport(std::function<void(std::string_view message)> receiver) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.receiver = std::move(receiver);
}

bool OverwriteFreedHeapBlocks() noexcept {
#if defined(__GLIBC__) && defined(M_PERTURB)
    // A byte that is neither zero nor printable text; new blocks are filled with its complement.
    constexpr int kFreedFill = 0xA5;
    return ::mallopt(M_PERTURB, kFreedFill) == 1;
#else
    return false;
#endif
}

}  // namespace vorlix
