#pragma once

namespace vorlix::cli {

// Which of the standard streams the program was started without.
struct StandardStreams {
    bool inputClosed = false;
    bool outputClosed = false;
    bool errorClosed = false;
};

// Puts /dev/null in place of each of descriptors 0, 1 and 2 that is closed, so that nothing the
// program opens later (a vault, a temporary file) takes its number and is mistaken for a standard
// stream; says which ones were closed, for the commands that need them to refuse. Called first
// thing in main.
StandardStreams FillClosedStandardStreams() noexcept;

}  // namespace vorlix::cli
