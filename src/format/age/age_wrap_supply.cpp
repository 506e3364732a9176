/*
 * Derives wraps ahead of time on one background thread, so that a writer can take a finished one
 * instead of waiting for the slow derivation. Start hands over a passphrase, the worker fills a
 * queue up to kReadyWraps, and each wrap taken makes room for the next. All of this passes through
 * one mutex-guarded state that the worker co-owns. A generation number, raised by Start and Stop,
 * tells the worker that a result it has just derived is out of date.
 */
#include "format/age/age_wrap_supply.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vorlix {

AgeWrapSupply::AgeWrapSupply(Derivation derive)
    : state_(std::make_shared<State>(std::move(derive))) {}

// Joining waits for a derivation under way to end; after Abandon the thread is no longer joinable,
// so nothing is waited for.
AgeWrapSupply::~AgeWrapSupply() {
    Stop();
    {
        const std::lock_guard lock(state_->mutex);
        state_->ending = true;
    }
    state_->changed.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void AgeWrapSupply::Start(std::string_view passphrase, int workFactor) {
    State& state = *state_;
    {
        const std::lock_guard lock(state.mutex);
        if (state.ending) {
            throw std::logic_error("The strong vault's wrap supply was abandoned");
        }
        ++state.generation;
        state.ready.clear();
        state.failure = nullptr;
        // Wiped before the assignment, which may free the old buffer if the new passphrase needs
        // more room.
        SecureWipe(state.passphrase);
        state.passphrase.assign(passphrase);
        state.workFactor = workFactor;
        state.started = true;
        // The thread outlives a Stop and is reused by the next Start. It captures the shared state
        // rather than this object, so it can run on once detached.
        if (!worker_.joinable()) {
            worker_ = std::thread([shared = state_] { Work(shared); });
        }
    }
    state.changed.notify_all();
}

void AgeWrapSupply::Stop() noexcept {
    State& state = *state_;
    {
        const std::lock_guard lock(state.mutex);
        ++state.generation;
        state.started = false;
        state.ready.clear();  // each wrap wipes its key
        state.failure = nullptr;
        SecureWipe(state.passphrase);
    }
    state.changed.notify_all();
}

void AgeWrapSupply::Abandon() noexcept {
    Stop();
    {
        const std::lock_guard lock(state_->mutex);
        state_->ending = true;
    }
    state_->changed.notify_all();
    if (worker_.joinable()) {
        // The worker holds the shared state: it finishes the derivation under way, if any, wipes
        // it and ends.
        worker_.detach();
    }
}

bool AgeWrapSupply::Started() const {
    const std::lock_guard lock(state_->mutex);
    return state_->started;
}

bool AgeWrapSupply::Ready() const {
    const std::lock_guard lock(state_->mutex);
    return state_->started && (!state_->ready.empty() || state_->failure != nullptr);
}

std::size_t AgeWrapSupply::ReadyWraps() const {
    const std::lock_guard lock(state_->mutex);
    return state_->ready.size();
}

AgeFileWrap AgeWrapSupply::Take() {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (!state.started) {
        throw std::logic_error("No passphrase to derive the strong vault's key from");
    }
    state.changed.wait(lock, [&state] { return !state.ready.empty() || state.failure != nullptr; });
    if (state.failure != nullptr) {
        // Taking the failure out lets the worker try again, as it derives nothing while one is
        // stored. Wraps already queued stay for later calls.
        const std::exception_ptr failure = std::exchange(state.failure, nullptr);
        lock.unlock();
        state.changed.notify_all();
        std::rethrow_exception(failure);
    }
    AgeFileWrap wrap = std::move(state.ready.front());
    state.ready.pop_front();
    lock.unlock();
    state.changed.notify_all();
    return wrap;
}

void AgeWrapSupply::Work(const std::shared_ptr<State>& shared) {
    State& state = *shared;
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.changed.wait(lock, [&state] {
            return state.ending ||
                   (state.started && state.failure == nullptr && state.ready.size() < kReadyWraps);
        });
        if (state.ending) {
            return;
        }
        // Copied under the lock, so that the derivation can run without it and block no other
        // call. If Start raises the generation from 1 to 2 meanwhile, the copy still says 1 and
        // the result is dropped.
        const std::uint64_t generation = state.generation;
        std::string passphrase = state.passphrase;
        const int workFactor = state.workFactor;
        lock.unlock();
        std::optional<AgeFileWrap> wrap;
        std::exception_ptr failure;
        try {
            wrap.emplace(state.derive(passphrase, workFactor));
        } catch (...) {
            // Handed to the next Take, which reports it: a background thread has no one else to
            // tell.
            failure = std::current_exception();
        }
        SecureWipe(passphrase);
        lock.lock();
        // Started again, stopped or abandoned meanwhile: the wrap belongs to no passphrase in use
        // and is wiped as it goes.
        if (generation != state.generation) {
            continue;
        }
        if (failure != nullptr) {
            state.failure = failure;
        } else {
            // The queue cannot outgrow kReadyWraps: only this thread adds to it, and there was
            // room before the derivation began.
            state.ready.push_back(std::move(*wrap));
        }
        state.changed.notify_all();
    }
}

}  // namespace vorlix
