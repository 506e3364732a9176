#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "vault/file_system.h"

namespace vorlix::cli {

// Writes bytes on a thread of its own, so that writing one stretch overlaps making the next: the
// time the system spends copying a large vault into the file is no longer added to the time of
// sealing it. Two buffers of kStretch bytes take turns, so memory stays bounded and the bytes
// reach write in order. The first failure of write is kept; nothing is written after it.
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
    // Hands the filled buffer to the thread, once the other one is free, and takes that one.
    void HandOver();
    void Run();

    Write write_;
    std::vector<char> filling_;
    std::size_t filled_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> handed_;  // guarded by mutex_, as is everything below
    std::size_t handedSize_ = 0;
    bool busy_ = false;  // handed_ holds a stretch not yet written
    bool closing_ = false;
    FileResult result_{true, {}};

    std::thread thread_;
};

}  // namespace vorlix::cli
