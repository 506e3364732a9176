#include "format/age/age_wrap_supply.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vorlix {

AgeWrapSupply::AgeWrapSupply(Derivation derive) : derive_(std::move(derive)) {}

AgeWrapSupply::~AgeWrapSupply() {
    Stop();
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void AgeWrapSupply::Start(std::string_view passphrase, int workFactor) {
    {
        const std::lock_guard lock(mutex_);
        ++generation_;
        ready_.clear();
        failure_ = nullptr;
        SecureWipe(passphrase_);
        passphrase_.assign(passphrase);
        workFactor_ = workFactor;
        started_ = true;
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { Work(); });
        }
    }
    changed_.notify_all();
}

void AgeWrapSupply::Stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        ++generation_;
        started_ = false;
        ready_.clear();  // each wrap wipes its key
        failure_ = nullptr;
        SecureWipe(passphrase_);
    }
    changed_.notify_all();
}

bool AgeWrapSupply::Started() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

bool AgeWrapSupply::Ready() const {
    const std::lock_guard lock(mutex_);
    return started_ && (!ready_.empty() || failure_ != nullptr);
}

std::size_t AgeWrapSupply::ReadyWraps() const {
    const std::lock_guard lock(mutex_);
    return ready_.size();
}

AgeFileWrap AgeWrapSupply::Take() {
    std::unique_lock lock(mutex_);
    if (!started_) {
        throw std::logic_error("No passphrase to derive the strong vault's key from");
    }
    changed_.wait(lock, [this] { return !ready_.empty() || failure_ != nullptr; });
    if (failure_ != nullptr) {
        const std::exception_ptr failure = std::exchange(failure_, nullptr);
        lock.unlock();
        changed_.notify_all();
        std::rethrow_exception(failure);
    }
    AgeFileWrap wrap = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return wrap;
}

void AgeWrapSupply::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return ending_ || (started_ && failure_ == nullptr && ready_.size() < kReadyWraps);
        });
        if (ending_) {
            return;
        }
        const std::uint64_t generation = generation_;
        std::string passphrase = passphrase_;
        const int workFactor = workFactor_;
        lock.unlock();
        std::optional<AgeFileWrap> wrap;
        std::exception_ptr failure;
        try {
            wrap.emplace(derive_(passphrase, workFactor));
        } catch (...) {
            // Handed to the next Take, which reports it: a background thread has no one else to
            // tell.
            failure = std::current_exception();
        }
        SecureWipe(passphrase);
        lock.lock();
        // Started again or stopped meanwhile: the wrap belongs to no passphrase in use and is
        // wiped as it goes.
        if (generation != generation_) {
            continue;
        }
        if (failure != nullptr) {
            failure_ = failure;
        } else {
            ready_.push_back(std::move(*wrap));
        }
        changed_.notify_all();
    }
}

}  // namespace vorlix
