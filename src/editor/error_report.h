#pragma once

// The application's default error report: what a command or event handler lets escape is shown in
// an error box and the program runs on. Both window layers run every handler through
// RunReportingErrors, so no exception ever crosses the event loop.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "editor/window_layer.h"

namespace vorlix {

// The message followed by "." when its last character sorts above "." (so "Invalid file format.").
std::string ErrorReportText(std::string_view message);

template <class Handler>
void RunReportingErrors(WindowLayer& window, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        window.ShowErrorReport(ErrorReportText(error.what()));
    }
}

}  // namespace vorlix
