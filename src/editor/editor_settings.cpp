/*
 * Turns settings into pairs of key and text and back, using one set of keys for both directions.
 * Reading goes through a lookup function, so the parsed text file and any other store meet the
 * same range checks; ParseSettingsText only collects its lines in a map and passes on a lookup
 * into it. Writing goes through StoredValuesOf, and SettingsText relies on its order to print each
 * group's heading once.
 */
#include "editor/editor_settings.h"

#include <charconv>
#include <map>

namespace vorlix {

namespace {

constexpr std::string_view kZoom = "editor/zoom";
constexpr std::string_view kFrameLeft = "window/left";
constexpr std::string_view kFrameTop = "window/top";
constexpr std::string_view kFrameWidth = "window/width";
constexpr std::string_view kFrameHeight = "window/height";
constexpr std::string_view kClearAfterCopy = "clipboard/clearAfterCopy";
constexpr std::string_view kClearSeconds = "clipboard/clearSeconds";
constexpr std::string_view kLockIdleMinutes = "lock/idleMinutes";
constexpr std::string_view kLockWithScreen = "lock/withScreen";

bool IsBlank(char character) {
    // The carriage return counts because lines are split at '\n' alone: the '\r' of a CR LF file
    // must be trimmed before the control character check, which would refuse it.
    return character == ' ' || character == '\t' || character == '\r';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole number stored under key when it lies in [low, high]; a leading "+" is allowed.
std::optional<int> NumberIn(const StoredValue& value, std::string_view key, int low, int high) {
    const std::optional<std::string> stored = value(key);
    if (!stored) {
        return std::nullopt;
    }
    // This views the characters of stored, which has to outlive the parsing.
    std::string_view text = Trimmed(*stored);
    // from_chars takes a minus sign but no plus sign, so "+5" would fail without this.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use: "12px" gives 12 with end at "p", and
    // the end check refuses it. A number too large for int comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < low ||
        number > high) {
        return std::nullopt;
    }
    return number;
}

// The switch stored under key when it reads true or false.
std::optional<bool> Switch(const StoredValue& value, std::string_view key) {
    const std::optional<std::string> stored = value(key);
    if (!stored) {
        return std::nullopt;
    }
    const std::string_view text = Trimmed(*stored);
    // Case counts: "True" or "1" gives nullopt, and the caller keeps its default.
    if (text == "true" || text == "false") {
        return text == "true";
    }
    return std::nullopt;
}

}  // namespace

EditorSettings SettingsFromStoredValues(const StoredValue& value) {
    EditorSettings loaded;
    // A bad value is not clamped: a stored zoom of 61 gives the default 0, not 60.
    loaded.zoom = NumberIn(value, kZoom, kMinimumZoom, kMaximumZoom).value_or(loaded.zoom);
    const std::optional<int> left = NumberIn(value, kFrameLeft, -kFarthestFrame, kFarthestFrame);
    const std::optional<int> top = NumberIn(value, kFrameTop, -kFarthestFrame, kFarthestFrame);
    const std::optional<int> width = NumberIn(value, kFrameWidth, kSmallestFrame, kFarthestFrame);
    const std::optional<int> height = NumberIn(value, kFrameHeight, kSmallestFrame, kFarthestFrame);
    // This tests whether each number is there, not what it is, so a left or top of 0 counts.
    if (left && top && width && height) {
        loaded.frame = WindowFrame{*left, *top, *width, *height};
    }
    loaded.clearClipboardAfterCopy =
        Switch(value, kClearAfterCopy).value_or(loaded.clearClipboardAfterCopy);
    loaded.clearClipboardSeconds =
        NumberIn(value, kClearSeconds, kMinimumClearSeconds, kMaximumClearSeconds)
            .value_or(loaded.clearClipboardSeconds);
    loaded.lockIdleMinutes = NumberIn(value, kLockIdleMinutes, 0, kMaximumLockIdleMinutes)
                                 .value_or(loaded.lockIdleMinutes);
    loaded.lockWithScreen = Switch(value, kLockWithScreen).value_or(loaded.lockWithScreen);
    return loaded;
}

std::vector<std::pair<std::string, std::string>> StoredValuesOf(const EditorSettings& settings) {
    const auto number = [](int value) { return std::to_string(value); };
    const auto onOff = [](bool value) { return std::string(value ? "true" : "false"); };
    std::vector<std::pair<std::string, std::string>> values;
    // The groups in the order of their names, as a settings file of the desktop lists them.
    values.emplace_back(kClearAfterCopy, onOff(settings.clearClipboardAfterCopy));
    values.emplace_back(kClearSeconds, number(settings.clearClipboardSeconds));
    values.emplace_back(kZoom, number(settings.zoom));
    values.emplace_back(kLockIdleMinutes, number(settings.lockIdleMinutes));
    values.emplace_back(kLockWithScreen, onOff(settings.lockWithScreen));
    // Without a frame the window group is left out, and the text reads back with no frame.
    if (settings.frame) {
        values.emplace_back(kFrameHeight, number(settings.frame->height));
        values.emplace_back(kFrameLeft, number(settings.frame->left));
        values.emplace_back(kFrameTop, number(settings.frame->top));
        values.emplace_back(kFrameWidth, number(settings.frame->width));
    }
    return values;
}

std::optional<EditorSettings> ParseSettingsText(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    std::string group;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line =
            Trimmed(end == std::string_view::npos ? text : text.substr(0, end));
        // Only the view moves, so line stays valid. For "a=1\nb=2", end is 3 and four characters
        // go; the last line has no '\n', takes the rest and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (const char character : line) {
            // Comments are checked too. Without the cast, UTF-8 bytes above 0x7F would be negative
            // where char is signed, and be refused as control characters.
            if (static_cast<unsigned char>(character) < 0x20 && character != '\t') {
                return std::nullopt;
            }
        }
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']') {
                return std::nullopt;
            }
            group = std::string(Trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        // The first "=" divides the line, so a value may contain more of them. An empty value is
        // accepted here and ends as the default.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)).empty()) {
            return std::nullopt;
        }
        std::string key = group.empty() ? std::string() : group + "/";
        key += Trimmed(line.substr(0, equals));
        // A name given twice counts with its last value.
        values[std::move(key)] = std::string(Trimmed(line.substr(equals + 1)));
    }
    return SettingsFromStoredValues([&values](std::string_view key) -> std::optional<std::string> {
        const auto found = values.find(key);
        if (found == values.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

std::string SettingsText(const EditorSettings& settings, std::string_view lineBreak) {
    std::string text;
    std::string_view group;
    for (const auto& [key, value] : StoredValuesOf(settings)) {
        const std::size_t slash = key.find('/');
        const std::string_view keyGroup = std::string_view(key).substr(0, slash);
        if (keyGroup != group) {
            if (!text.empty()) {
                text += lineBreak;
            }
            text.append("[").append(keyGroup).append("]").append(lineBreak);
            // This views a key in the returned vector, which lives until the loop ends.
            group = keyGroup;
        }
        // For "editor/zoom" slash is 6, so the name is copied from 7.
        text.append(key, slash + 1).append("=").append(value).append(lineBreak);
    }
    return text;
}

}  // namespace vorlix
