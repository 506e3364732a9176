/*
 * Passes bytes from the calling thread to a writing thread through two buffers that swap places.
 * The caller fills one without the lock; busy_ says that the other belongs to the writing thread,
 * and both sides wait on changed_ for it to flip.
 */
#include "cli/background_writer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vorlix::cli {

BackgroundWriter::Stretch::Stretch() : bytes_(std::make_unique_for_overwrite<char[]>(kStretch)) {}

BackgroundWriter::Stretch::~Stretch() {
    // used_ never shrinks, so a short last fill doesn't leave the tail of a longer earlier one
    // unwiped.
    SecureWipe(bytes_.get(), used_);
}

BackgroundWriter::BackgroundWriter(Write write)
    : write_(std::move(write)),
      filling_(std::make_unique<Stretch>()),
      handed_(std::make_unique<Stretch>()) {
    thread_ = std::thread([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // Run tests busy_ before closing_, so a stretch already handed over is still dealt with; bytes
    // not handed over are dropped.
    changed_.notify_all();
    thread_.join();
}

bool BackgroundWriter::Add(std::string_view bytes) {
    while (!bytes.empty()) {
        // With 1,000,000 bytes gathered, an Add of 100,000 copies 48,576, hands the stretch over
        // and starts the next with 51,424.
        const std::size_t take = std::min(bytes.size(), kStretch - filled_);
        std::copy_n(bytes.data(), take, filling_->Data() + filled_);
        filled_ += take;
        filling_->Used(filled_);
        bytes.remove_prefix(take);
        if (filled_ == kStretch) {
            HandOver();
        }
    }
    // A failure may show only in a later Add, since the write can still be running.
    const std::lock_guard lock(mutex_);
    return result_.ok;
}

FileResult BackgroundWriter::Finish() {
    if (filled_ > 0) {
        HandOver();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return result_;
}

void BackgroundWriter::HandOver() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        std::swap(filling_, handed_);
        handedSize_ = filled_;
        busy_ = true;
    }
    filled_ = 0;
    changed_.notify_all();
}

void BackgroundWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || closing_; });
        if (!busy_) {
            return;
        }
        if (result_) {
            const std::string_view stretch(handed_->Data(), handedSize_);
            // Unlocked so that Add can go on during a slow write; busy_ keeps HandOver from
            // swapping the buffer away.
            lock.unlock();
            FileResult written;
            try {
                // An exception leaving the thread would end the program.
                written = write_(stretch);
            } catch (const std::exception& error) {
                written = FileResult{false, error.what()};
            }
            lock.lock();
            if (result_) {
                result_ = std::move(written);
            }
        }
        // Cleared even when the stretch was skipped after a failure, or HandOver and Finish would
        // wait forever.
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace vorlix::cli
