// The text of the application's error report.

#include "editor/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vorlix {
namespace {

TEST(ErrorReportTest, AppendsAFullStopOnlyAfterCharactersAboveIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Invalid file format", "Invalid file format."},
        {"Already a sentence.", "Already a sentence."},
        {"ends in a dash -", "ends in a dash -"},  // '-' sorts below '.'
        {"ends in a slash /", "ends in a slash /."},
        {"ends in \xE9", "ends in \xE9."},  // bytes above 127 sort above '.'
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(ErrorReportText(message), shown) << message;
    }
}

}  // namespace
}  // namespace vorlix
