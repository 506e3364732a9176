// The strong vault's wrap supply: wraps of the passphrase in force only, each with a salt of its
// own, two at hand at most, and a derivation's failure told to the one who takes the wrap.

#include "format/age/age_wrap_supply.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

#include "crypto/secure_wipe.h"

namespace {

// While a secret is watched for, every block that the C++ heap takes back is looked at for it:
// a copy released without being wiped is counted.
std::atomic<bool> gWatching = false;
std::atomic<int> gReleasedWithTheSecret = 0;
char gSecret[64];
std::size_t gSecretLength = 0;

void LookForTheSecret(const void* block, std::size_t size) noexcept {
    if (!gWatching || block == nullptr || gSecretLength == 0) {
        return;
    }
    const char* begin = static_cast<const char*>(block);
    if (std::search(begin, begin + size, gSecret, gSecret + gSecretLength) != begin + size) {
        ++gReleasedWithTheSecret;
    }
}

// The size of a block the C heap gave, as its allocator knows it.
std::size_t UsableSize(void* block) noexcept {
#if defined(_WIN32)
    return ::_msize(block);
#else
    return ::malloc_usable_size(block);
#endif
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    LookForTheSecret(block, block == nullptr ? 0 : UsableSize(block));
    std::free(block);
}

void operator delete(void* block, std::size_t size) noexcept {
    LookForTheSecret(block, size);
    std::free(block);
}

namespace vorlix {
namespace {

using namespace std::chrono_literals;

constexpr int kWorkFactor = 10;  // about a millisecond

// Polls until done holds; false when it still does not after a bound only a hung run reaches.
template <class Done>
bool WaitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(AgeWrapSupply, HandsOverWrapsOfThePassphraseInForceEachWithASaltOfItsOwn) {
    AgeWrapSupply supply;
    EXPECT_THROW(supply.Take(), std::logic_error);
    supply.Start("old", kWorkFactor);
    ASSERT_TRUE(WaitUntil([&] { return supply.Ready(); }));
    // What was derived or is being derived for the old passphrase is never handed over.
    supply.Start("new", kWorkFactor);
    AgePassphrase passphrase("new");
    std::set<std::array<std::uint8_t, 16>> salts;
    for (int i = 0; i < 5; ++i) {
        const AgeFileWrap wrap = supply.Take();
        EXPECT_EQ(wrap.WorkFactor(), kWorkFactor);
        EXPECT_EQ(wrap.Key(), passphrase.WrapKey(wrap.Salt(), kWorkFactor));
        salts.insert(wrap.Salt());
    }
    EXPECT_EQ(salts.size(), 5U);

    supply.Stop();
    EXPECT_FALSE(supply.Ready());
    EXPECT_EQ(supply.ReadyWraps(), 0U);
    EXPECT_THROW(supply.Take(), std::logic_error);
}

// A recovery copy and the save after it each find a wrap at hand; no more are made meanwhile.
TEST(AgeWrapSupply, KeepsTwoWrapsAtHand) {
    std::atomic<int> derived = 0;
    AgeWrapSupply supply([&](std::string_view passphrase, int workFactor) {
        ++derived;
        return AgeFileWrap::Derive(passphrase, workFactor);
    });
    supply.Start("pw", kWorkFactor);
    ASSERT_TRUE(WaitUntil([&] { return supply.ReadyWraps() == AgeWrapSupply::kReadyWraps; }));
    std::this_thread::sleep_for(50ms);  // time for many more derivations, were any started
    EXPECT_EQ(derived, 2);
    EXPECT_TRUE(supply.Ready());
    (void)supply.Take();
    EXPECT_TRUE(supply.Ready());
    (void)supply.Take();
    ASSERT_TRUE(WaitUntil([&] { return supply.ReadyWraps() == AgeWrapSupply::kReadyWraps; }));
    EXPECT_EQ(derived, 4);
}

// scrypt that cannot have its memory: the taker learns it, once per failed derivation, and the
// supply tries again after each report rather than giving up or spinning.
TEST(AgeWrapSupply, AFailedDerivationIsReportedToTheTakerAndTriedAgain) {
    std::atomic<int> failuresLeft = 2;
    std::atomic<int> attempts = 0;
    AgeWrapSupply supply([&](std::string_view passphrase, int workFactor) {
        ++attempts;
        if (failuresLeft > 0) {
            --failuresLeft;
            throw CryptoLibraryError("scrypt: memory limit exceeded");
        }
        return AgeFileWrap::Derive(passphrase, workFactor);
    });
    supply.Start("pw", kWorkFactor);
    ASSERT_TRUE(WaitUntil([&] { return supply.Ready(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(attempts, 1) << "no further attempt before the failure was reported";
    EXPECT_THROW(supply.Take(), CryptoLibraryError);
    EXPECT_THROW(supply.Take(), CryptoLibraryError);
    const AgeFileWrap wrap = supply.Take();
    EXPECT_EQ(wrap.WorkFactor(), kWorkFactor);
}

// An ending program abandons the supply: neither Abandon nor the destructor waits for the
// derivation under way, which then ends on its own thread, its result wiped, and lets go of all
// it held.
TEST(AgeWrapSupply, AnAbandonedSupplyWaitsForNoDerivation) {
    // Shared, not borrowed: the derivation outlives this test's part of the supply.
    const auto started = std::make_shared<std::atomic<bool>>(false);
    const auto release = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<std::atomic<bool>> heldByTheDerivation = release;
    {
        AgeWrapSupply supply([started, release](std::string_view passphrase, int workFactor) {
            *started = true;
            while (!*release) {
                std::this_thread::sleep_for(1ms);
            }
            return AgeFileWrap::Derive(passphrase, workFactor);
        });
        supply.Start("pw", kWorkFactor);
        ASSERT_TRUE(WaitUntil([&] { return started->load(); }));
        supply.Abandon();
        EXPECT_FALSE(supply.Ready());
        EXPECT_THROW(supply.Take(), std::logic_error);
        EXPECT_THROW(supply.Start("pw", kWorkFactor), std::logic_error);
    }  // the destructor returns with the derivation still held back
    EXPECT_FALSE(*release);
    *release = true;
    // The worker ends and drops the derivation with what it captured.
    EXPECT_TRUE(WaitUntil([&] { return heldByTheDerivation.use_count() == 1; }));
}

// The supply's copy of the passphrase is wiped when it stops, and when it ends without a Stop:
// no block the heap takes back holds it afterwards.
TEST(AgeWrapSupply, ItsPassphraseCopyIsWipedOnStopAndOnDestruction) {
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped, then destroyed" : "destroyed while started");
        // Long enough to live on the heap, made here so that no literal holds it.
        std::string passphrase(40, 'p');
        passphrase.replace(0, 12, stopFirst ? "stopped-then" : "destroyed-as");
        std::memcpy(gSecret, passphrase.data(), passphrase.size());
        gSecretLength = passphrase.size();
        gReleasedWithTheSecret = 0;
        {
            AgeWrapSupply supply;
            supply.Start(passphrase, kWorkFactor);
            SecureWipe(passphrase);
            gWatching = true;
            (void)supply.Take();
            if (stopFirst) {
                supply.Stop();
            }
        }
        gWatching = false;
        EXPECT_EQ(gReleasedWithTheSecret, 0);
    }
    SecureWipe(gSecret, sizeof gSecret);
}

}  // namespace
}  // namespace vorlix
