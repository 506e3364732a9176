/*
 * Finds, reads and writes the settings file, while turning settings into text and back is left to
 * ParseSettingsText and SettingsText. Loading passes through a row of checks, and whichever fails
 * first returns the default settings with a sentence for the user. Saving writes a second file
 * beside the real one and moves it into place only once it is complete. File errors come back as
 * text; only the path lookup throws on its own account.
 */
#include "win32/settings_file.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <knownfolders.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "win32/known_folder.h"
#include "win32/wide_text.h"

namespace vorlix::win32 {

namespace {

// A settings file is a few hundred bytes; one far larger is no settings file, and is not read.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

std::string Shown(const std::filesystem::path& path) {
    return Narrow(path.native());
}

}  // namespace

std::filesystem::path SettingsFilePath() {
    const std::filesystem::path path = KnownFolder(FOLDERID_RoamingAppData);
    if (path.empty()) {
        throw std::runtime_error("The folder of the user's application data is unknown");
    }
    return path / L"Vorlix" / L"vorlix.ini";
}

LoadedSettings LoadSettingsFile(const std::filesystem::path& file) {
    LoadedSettings loaded;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Asked before the error code, because status may set that code for a missing file too; in the
    // other order a first start would report a problem.
    if (status.type() == std::filesystem::file_type::not_found) {
        return loaded;
    }
    const auto unreadable = [&] {
        loaded.problem =
            "the settings in " + Shown(file) + " cannot be read; the default settings are used";
        return loaded;
    };
    if (error) {
        return unreadable();
    }
    // The size is asked only of a regular file. Exactly 65536 bytes still pass, 65537 do not.
    if (status.type() != std::filesystem::file_type::regular ||
        std::filesystem::file_size(file, error) > kLargestFile || error) {
        loaded.problem = Shown(file) + " is not a settings file; the default settings are used";
        return loaded;
    }
    std::ifstream stream(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    // A file that failed to open has its fail bit set without the end bit, so it stops here; an
    // empty file goes on to the parser.
    if (!stream.good() && !stream.eof()) {
        return unreadable();
    }
    const std::optional<EditorSettings> parsed = ParseSettingsText(text);
    if (!parsed) {
        return unreadable();
    }
    loaded.settings = *parsed;
    return loaded;
}

std::string SaveSettingsFile(const std::filesystem::path& file, const EditorSettings& settings) {
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return "the settings cannot be kept: " + Shown(folder) + " cannot be made";
    }
    // Appended to the name, giving vorlix.ini.new in the same folder, so the later move stays on
    // one volume.
    std::filesystem::path written = file;
    written += L".new";
    const std::string text = SettingsText(settings, "\r\n");
    {
        std::ofstream stream(written, std::ios::binary | std::ios::trunc);
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the test, since buffered text may reach the disk only now and fail; the
        // closed file can then be moved or removed.
        stream.close();
        if (!stream) {
            std::filesystem::remove(written, error);
            return "the settings cannot be kept: " + Shown(file) + " cannot be written";
        }
    }
    // Until this succeeds the old settings stay untouched.
    if (!MoveFileExW(written.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::filesystem::remove(written, error);
        return "the settings cannot be kept: " + Shown(file) + " cannot be written";
    }
    return {};
}

}  // namespace vorlix::win32
