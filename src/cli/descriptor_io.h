#pragma once

#include <cstddef>
#include <string_view>
#include <system_error>

#include "cli/secret_text.h"

namespace vorlix::cli {

// How a line read by ReadLine ended.
enum class LineEnd {
    LineFeed,   // at a line feed, which is read but not kept
    EndOfData,  // the data ended first (line holds what came, maybe nothing)
    TooLong,    // maxLength bytes came without a line feed; line holds them
};

// Reads the next line from fd into line, taking nothing past its line feed, so that the next
// reader of fd (another passphrase, the document) starts right after it. A regular file is read in
// blocks and its offset put back to just after the line feed; anything else (a pipe, a terminal, a
// device) is read a byte at a time. Interrupted reads are retried.
std::error_code ReadLine(int fd, std::size_t maxLength, SecretText& line, LineEnd& end);

// Reads what fd delivers next, at most size bytes, into data; got is 0 at the end of the data.
// Interrupted reads are retried.
std::error_code ReadPiece(int fd, char* data, std::size_t size, std::size_t& got);

// Writes all of data to fd, retrying short and interrupted writes. A closed pipe is an error here
// (EPIPE), not a signal, as long as SIGPIPE is ignored.
std::error_code WriteToDescriptor(int fd, std::string_view data);

}  // namespace vorlix::cli
