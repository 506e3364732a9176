#pragma once

// The wraps a writer of strong vaults spends, made before they are needed. Every age file needs a
// fresh salt and so a fresh scrypt derivation (about half a second and 256 MiB), which a save must
// not wait for: a background thread derives the next wraps as soon as the passphrase is known and
// again after each one taken, one derivation at a time, keeping up to kReadyWraps at hand so that
// a recovery copy followed by a save finds one each.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <memory>
#include <string_view>
#include <thread>

#include "format/age/age_vault.h"

namespace vorlix {

class AgeWrapSupply {
public:
    static constexpr std::size_t kReadyWraps = 2;
    // Makes one wrap: AgeFileWrap::Derive, or a stand-in by which a test makes it fail.
    using Derivation = std::function<AgeFileWrap(std::string_view passphrase, int workFactor)>;

    explicit AgeWrapSupply(Derivation derive = DeriveWrap);
    AgeWrapSupply(const AgeWrapSupply&) = delete;
    AgeWrapSupply& operator=(const AgeWrapSupply&) = delete;
    // Stops, then waits for a derivation still running (its result is wiped unused), unless the
    // supply was abandoned.
    ~AgeWrapSupply();

    // Derives wraps for passphrase at 2^workFactor from now on, dropping and wiping whatever was
    // held for an earlier passphrase. Keeps a copy of the passphrase until Stop. Never waits for
    // a derivation still running for the earlier one: its result is thrown away.
    void Start(std::string_view passphrase, int workFactor);
    // No more wraps: the held ones and the passphrase copy are wiped; a derivation still running
    // finishes in the background and its result is wiped.
    void Stop() noexcept;
    // Stops for good without waiting: a derivation still running ends on its own thread, which
    // then wipes its result and its passphrase copy and ends; nothing waits for it, neither this
    // call nor the destructor. For a program that is ending, whose end must not wait for a key
    // nobody needs. The derivation must then touch nothing but its arguments (the library's own
    // does), since it may outlive the supply. No Start may follow.
    void Abandon() noexcept;

    bool Started() const;
    // Take would return at once: a wrap is at hand, or a failure is waiting to be reported.
    bool Ready() const;
    // How many wraps are at hand: never more than kReadyWraps.
    std::size_t ReadyWraps() const;
    // Hands over a wrap, waiting for the derivation when none is at hand; the next derivation
    // starts at once. A derivation that failed is reported here, once, by its exception
    // (CryptoLibraryError when scrypt could not have its memory, say); the one after it is tried
    // again. Throws std::logic_error when not started.
    AgeFileWrap Take();

private:
    static AgeFileWrap DeriveWrap(std::string_view passphrase, int workFactor) {
        return AgeFileWrap::Derive(passphrase, workFactor);
    }
    // What the supply shares with its worker thread, which holds it as long as it runs, so that
    // an abandoned worker never outlives what it uses.
    struct State {
        explicit State(Derivation derivation) : derive(std::move(derivation)) {}
        const Derivation derive;
        std::mutex mutex;
        std::condition_variable changed;
        std::string passphrase;
        int workFactor = kAgeWorkFactor;
        // Counts Start and Stop calls, so that a derivation begun for an earlier passphrase is
        // known when it ends.
        std::uint64_t generation = 0;
        bool started = false;
        bool ending = false;
        std::deque<AgeFileWrap> ready;
        std::exception_ptr failure;
    };
    static void Work(const std::shared_ptr<State>& state);

    const std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace vorlix
