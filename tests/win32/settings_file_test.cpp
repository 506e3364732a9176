// The Windows editor's settings file on real folders, under Wine: where it lies, what is read from
// it (the defaults where it is missing, cannot be read or holds bad values), and that what is
// written reads back the same, with the program going on where the file cannot be written.

#include "win32/settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vorlix::win32 {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A name beyond the system's code page, as a user's profile folder may have.
        root_ = fs::temp_directory_path() /
                (L"vorlix-settings-" + std::to_wstring(std::random_device{}()) + L"-\u00e9\u4e2d");
        file_ = root_ / L"Vorlix" / L"vorlix.ini";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void Write(const std::string& bytes) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << bytes;
    }

    fs::path root_;
    fs::path file_;
};

TEST_F(SettingsFileTest, LiesInTheUsersRoamingApplicationDataNeverBesideTheVault) {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    ASSERT_NE(appData, nullptr);
    const fs::path path = SettingsFilePath();
    EXPECT_EQ(path, fs::path(appData) / L"Vorlix" / L"vorlix.ini");
    EXPECT_NE(path.parent_path(), fs::current_path());
}

TEST_F(SettingsFileTest, WhatIsWrittenReadsBackTheSameAndReplacesTheWholeFile) {
    const EditorSettings cases[] = {
        EditorSettings{7, WindowFrame{-1280, 30, 900, 700}, true, 5, 0, false},
        EditorSettings{kMinimumZoom, WindowFrame{0, 0, kSmallestFrame, kSmallestFrame}, false,
                       kMaximumClearSeconds, kMaximumLockIdleMinutes, true},
        // No frame after one: none is read back.
        EditorSettings{},
    };
    for (const EditorSettings& settings : cases) {
        EXPECT_EQ(SaveSettingsFile(file_, settings), "");
        const LoadedSettings loaded = LoadSettingsFile(file_);
        EXPECT_EQ(loaded.problem, "");
        EXPECT_EQ(loaded.settings, settings);
    }
    // The new file took the old one's place: nothing else is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry :
         fs::directory_iterator(file_.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFileTest, AFileThatIsMissingOrCannotBeReadGivesTheDefaults) {
    const struct {
        const char* name;
        void (*prepare)(const fs::path& file);
        bool problem;
    } cases[] = {
        {"no folder", [](const fs::path&) {}, false},
        {"a folder but no file",
         [](const fs::path& file) { fs::create_directories(file.parent_path()); }, false},
        {"a folder in place of the file",
         [](const fs::path& file) { fs::create_directories(file); }, true},
        {"bytes that are no settings",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             std::ofstream(file, std::ios::binary) << std::string("\0\xff[[=\n\x01", 8);
         },
         true},
        {"far too large for a settings file",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             std::ofstream(file, std::ios::binary) << "[editor]\nzoom=3\n"
                                                   << std::string(100 * 1024, '\n');
         },
         true},
        {"values out of their ranges",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             std::ofstream(file, std::ios::binary)
                 << "[editor]\r\nzoom=999\r\n[window]\r\nleft=1\r\ntop=1\r\nwidth=5\r\n"
                    "height=5\r\n[clipboard]\r\nclearAfterCopy=perhaps\r\nclearSeconds=0\r\n";
         },
         false},
    };
    for (const auto& [name, prepare, problem] : cases) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        prepare(file_);
        const LoadedSettings loaded = LoadSettingsFile(file_);
        EXPECT_EQ(loaded.settings, EditorSettings{}) << name;
        EXPECT_EQ(!loaded.problem.empty(), problem) << name << ": " << loaded.problem;
    }
}

TEST_F(SettingsFileTest, AFileWrittenByTheQtEditorIsRead) {
    Write(
        "[clipboard]\nclearAfterCopy=true\nclearSeconds=12\n\n[editor]\nzoom=-2\n\n"
        "[lock]\nidleMinutes=3\nwithScreen=false\n\n"
        "[window]\nheight=480\nleft=50\ntop=60\nwidth=640\n");
    const LoadedSettings loaded = LoadSettingsFile(file_);
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.settings,
              (EditorSettings{-2, WindowFrame{50, 60, 640, 480}, true, 12, 3, false}));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsAProblemToTellAndChangesNothing) {
    // A file where the settings folder should be: no folder can be made there.
    fs::create_directories(root_);
    std::ofstream(root_ / L"Vorlix", std::ios::binary) << "not a folder";
    const std::string problem = SaveSettingsFile(file_, EditorSettings{});
    EXPECT_NE(problem.find("cannot be made"), std::string::npos) << problem;
    EXPECT_TRUE(fs::is_regular_file(root_ / L"Vorlix"));

    // A folder in place of the file: it stays a folder.
    fs::remove(root_ / L"Vorlix");
    fs::create_directories(file_);
    EXPECT_NE(SaveSettingsFile(file_, EditorSettings{}), "");
    EXPECT_TRUE(fs::is_directory(file_));
}

}  // namespace
}  // namespace vorlix::win32
