// A guarded process that crashes in the middle of a save: started by windows_guard_test.cpp with
// the folder to save in and how to end (crash, abort).

#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/process_guard.h"
#include "storage/windows_file_system.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || !vorlix::GuardProcess().empty()) {
        return 2;
    }
    vorlix::RemoveTemporaryFileOnEndingSignals();
    vorlix::WindowsFileSystem files;
    vorlix::TemporaryFile file;
    if (!files.CreateTemporary(argv[1], ".Vorlix.bin.saving-", {}, file) ||
        !files.Write(file, "a secret being saved")) {
        return 3;
    }
    if (std::wstring(argv[2]) == L"abort") {
        std::abort();
    }
    volatile int* nowhere = nullptr;
    *nowhere = 1;  // an access violation
    return 4;
}
