#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "storage/file_system.h"

namespace vorlix::cli {

// Writes bytes on a thread of its own, so that writing one stretch overlaps making the next: the
// time the system spends copying a large vault into the file is no longer added to the time of
// sealing it. Two buffers of kStretch bytes take turns, so memory stays bounded and the bytes
// reach write in order. The first failure of write is kept; nothing is written after it. What the
// buffers held is wiped when the writer ends, since what is written may be a document.
class BackgroundWriter {
public:
    using Write = std::function<FileResult(std::string_view bytes)>;

    static constexpr std::size_t kStretch = 1024 * 1024;

    explicit BackgroundWriter(Write write);
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // Waits for what was handed over; whatever Finish would say is dropped.
    ~BackgroundWriter();

    // Takes a copy of bytes; false once a write has failed, when the rest need not be made.
    bool Add(std::string_view bytes);
    // Writes what is left, waits for every write, and gives the first failure or success.
    FileResult Finish();

private:
    // A buffer of kStretch bytes, not cleared when made; wiped when released as far as it was
    // ever filled.
    class Stretch {
    public:
        Stretch();
        Stretch(const Stretch&) = delete;
        Stretch& operator=(const Stretch&) = delete;
        ~Stretch();

        char* Data() noexcept { return bytes_.get(); }
        // Notes that the first count bytes hold what is to be wiped.
        void Used(std::size_t count) noexcept { used_ = std::max(used_, count); }

    private:
        std::unique_ptr<char[]> bytes_;
        std::size_t used_ = 0;
    };

    // Hands the filled buffer to the thread, once the other one is free, and takes that one.
    void HandOver();
    void Run();

    Write write_;
    std::unique_ptr<Stretch> filling_;
    std::size_t filled_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<Stretch> handed_;  // guarded by mutex_, as is everything below
    std::size_t handedSize_ = 0;
    bool busy_ = false;  // handed_ holds a stretch not yet written
    bool closing_ = false;
    FileResult result_{true, {}};

    std::thread thread_;
};

}  // namespace vorlix::cli
