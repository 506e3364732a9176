#pragma once

#include <cstddef>
#include <string_view>
#include <system_error>

#include "cli/secret_text.h"

namespace vorlix::cli {

// Appends what fd delivers to text until the first chunk that holds a line feed, or the end of the
// data. Interrupted reads are retried.
std::error_code ReadThroughFirstLineFeed(int fd, SecretText& text);

// Reads what fd delivers next, at most size bytes, into data; got is 0 at the end of the data.
// Interrupted reads are retried.
std::error_code ReadPiece(int fd, char* data, std::size_t size, std::size_t& got);

// Writes all of data to fd, retrying short and interrupted writes. A closed pipe is an error here
// (EPIPE), not a signal, as long as SIGPIPE is ignored.
std::error_code WriteToDescriptor(int fd, std::string_view data);

}  // namespace vorlix::cli
