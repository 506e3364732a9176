/*
 * Finishes an error message with a full stop, leaving "Done!" and empty ones alone.
 */
#include "editor/error_report.h"

namespace vorlix {

std::string ErrorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

}  // namespace vorlix
