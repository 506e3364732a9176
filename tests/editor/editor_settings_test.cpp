// The editor's settings as both window layers keep them: the settings file's text read back into
// the values it holds, every bad value its default, and what is written read back unchanged.

#include "editor/editor_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vorlix {
namespace {

// Builds an expected value from the defaults plus one change, so a case names just the settings it
// is about. The plain function pointer accepts a lambda only if it captures nothing.
EditorSettings With(void (*change)(EditorSettings&)) {
    EditorSettings settings;
    change(settings);
    return settings;
}

// A bad value costs that one setting and the rest of the text still counts. With zoom=-21,
// clearSeconds=0 and idleMinutes=1441 the result is the defaults 0, 30 and 15. The window's four
// numbers stand or fall together, because a position without a usable size is no frame.
TEST(EditorSettingsText, ReadsEachValueAndTakesTheDefaultForEveryBadOne) {
    const struct {
        const char* name;
        std::string text;
        EditorSettings expected;
    } cases[] = {
        {"empty", "", EditorSettings{}},
        {"as the Qt editor writes it",
         "[clipboard]\nclearAfterCopy=true\nclearSeconds=5\n\n[editor]\nzoom=-3\n\n"
         "[lock]\nidleMinutes=0\nwithScreen=false\n\n"
         "[window]\nheight=600\nleft=-1920\ntop=40\nwidth=800\n",
         EditorSettings{-3, WindowFrame{-1920, 40, 800, 600}, true, 5, 0, false}},
        {"spaces, CR LF, comments, a plus sign, unknown names and groups",
         "; kept by hand\r\n# another comment\r\n[ editor ]\r\n  zoom =  +7 \r\n"
         "colour=blue\r\n[elsewhere]\r\nzoom=9\r\n",
         With([](EditorSettings& s) { s.zoom = 7; })},
        {"a name given twice counts with its last value", "[editor]\nzoom=2\nzoom=4\n",
         With([](EditorSettings& s) { s.zoom = 4; })},
        {"the ranges' ends",
         "[editor]\nzoom=60\n[clipboard]\nclearSeconds=3600\n[lock]\nidleMinutes=1440\n",
         With([](EditorSettings& s) {
             // The text spells the limits out as 60, 3600 and 1440, so changing one of the
             // constants fails here.
             s.zoom = kMaximumZoom;
             s.clearClipboardSeconds = kMaximumClearSeconds;
             s.lockIdleMinutes = kMaximumLockIdleMinutes;
         })},
        {"just past the ranges' ends",
         "[editor]\nzoom=-21\n[clipboard]\nclearSeconds=0\n[lock]\nidleMinutes=1441\n",
         EditorSettings{}},
        {"no numbers and no switches",
         "[editor]\nzoom=3x\n[clipboard]\nclearAfterCopy=yes\nclearSeconds=\n"
         "[lock]\nidleMinutes=99999999999999\nwithScreen=TRUE\n",
         EditorSettings{}},
        {"a value above every group is no grouped value", "zoom=5\n", EditorSettings{}},
        {"a frame too small is none",
         "[window]\nleft=1\ntop=1\nwidth=99\nheight=500\n", EditorSettings{}},
        {"a frame with a part missing is none", "[window]\nleft=1\ntop=1\nwidth=500\n",
         EditorSettings{}},
        {"a frame beyond any desktop is none",
         "[window]\nleft=100001\ntop=1\nwidth=500\nheight=500\n", EditorSettings{}},
    };
    for (const auto& [name, text, expected] : cases) {
        const std::optional<EditorSettings> parsed = ParseSettingsText(text);
        // Must hold before the dereference below. It also separates the two outcomes: bad values
        // still give settings, while text of the wrong form gives nullopt.
        ASSERT_TRUE(parsed.has_value()) << name;
        EXPECT_EQ(*parsed, expected) << name;
    }
}

// Here the form of the text is wrong, not a value. Even a good line before the bad one is dropped:
// zoom=3 followed by "just words" gives nullopt and not a zoom of 3.
TEST(EditorSettingsText, TextThatIsNoSettingsTextIsRefusedWhole) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"binary bytes", std::string("\0\xff[[=\n\x01", 8)},
        {"a line with no value", "[editor]\nzoom=3\njust words\n"},
        {"a group never closed", "[editor\nzoom=3\n"},
        {"an empty group", "[]\nzoom=3\n"},
        {"a value with no name", "[editor]\n=3\n"},
        {"a control character in a value", "[editor]\nzoom=3\x1b\n"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_FALSE(ParseSettingsText(text).has_value()) << name;
    }
}

TEST(EditorSettingsText, WhatIsWrittenReadsBackTheSame) {
    // The defaults, then values at the lower and upper limits, once without a frame and once with
    // one. A limit that the reader excluded but the writer allowed would come back as a default
    // and fail.
    const EditorSettings cases[] = {
        EditorSettings{},
        EditorSettings{kMinimumZoom, std::nullopt, true, kMinimumClearSeconds, 0, false},
        EditorSettings{kMaximumZoom, WindowFrame{-kFarthestFrame, kFarthestFrame, kSmallestFrame,
                                                 kFarthestFrame},
                       false, kMaximumClearSeconds, kMaximumLockIdleMinutes, true},
    };
    for (const EditorSettings& settings : cases) {
        // Both kinds of line break must read back, since the writer takes the break as an
        // argument.
        for (const char* lineBreak : {"\n", "\r\n"}) {
            const std::string text = SettingsText(settings, lineBreak);
            // An optional compared with a plain value is unequal when empty, so a refused text
            // fails here without a check of its own.
            EXPECT_EQ(ParseSettingsText(text), settings) << text;
        }
    }
    // Nothing but the settings' own values goes into the file.
    EXPECT_EQ(SettingsText(EditorSettings{}),
              "[clipboard]\nclearAfterCopy=false\nclearSeconds=30\n\n[editor]\nzoom=0\n\n"
              "[lock]\nidleMinutes=15\nwithScreen=true\n");
}

TEST(EditorSettingsStore, StoredValuesGoBackIntoTheSameSettingsThroughAnyStore) {
    // The Qt editor's store hands values over by key, as this map does.
    const EditorSettings settings{12, WindowFrame{10, 20, 640, 480}, true, 90, 5, false};
    // std::less<> lets find take a string_view without building a std::string for each lookup.
    std::map<std::string, std::string, std::less<>> store;
    for (const auto& [key, value] : StoredValuesOf(settings)) {
        // emplace keeps the first value and returns false for a key already there, so a key handed
        // out twice would otherwise go unnoticed.
        EXPECT_TRUE(store.emplace(key, value).second) << key << " stored twice";
    }
    // nullopt tells SettingsFromStoredValues that the store has no such key, which differs from a
    // key holding an empty string.
    const auto lookup = [&store](std::string_view key) -> std::optional<std::string> {
        const auto found = store.find(key);
        return found == store.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(SettingsFromStoredValues(lookup), settings);
    // One unreadable part must drop the whole frame, although left, top and height are still good.
    store["window/width"] = "wide";
    store["lock/idleMinutes"] = "-1";
    EditorSettings expected = settings;
    expected.frame.reset();
    // Taken from fresh settings, so this test does not depend on the default's number.
    expected.lockIdleMinutes = EditorSettings{}.lockIdleMinutes;
    EXPECT_EQ(SettingsFromStoredValues(lookup), expected);
}

}  // namespace
}  // namespace vorlix
