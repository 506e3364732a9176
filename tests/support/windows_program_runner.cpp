// The runner of the built vorlix-vault.exe for the tests that run on Windows (under Wine): started
// with CreateProcessW in a folder of its own, without a console, its standard streams on files.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>

#include "support/program_runner.h"

namespace vorlix::cli::test {

namespace {

// How long a run may take before it counts as hung and is ended.
constexpr DWORD kRunBound = 60'000;

// Goes through u8string because a path built from a plain std::string on Windows is read in the
// ANSI code page, which would garble names outside it.
std::wstring Wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).native();
}

// One argument quoted as CommandLineToArgvW reads it back.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    // Quotes go on unconditionally, so an empty argument still arrives as an argument and one with
    // spaces stays whole.
    line += L'"';
    // Backslashes are held back until the next character is known, since they are escapes only in
    // front of a quote.
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        if (character == L'"') {
            // Each held backslash is doubled and one more escapes the quote itself: a\"b, with one
            // backslash held, is written as a\\\"b.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            // Not before a quote, backslashes are literal and go out unchanged: a\b stays a\b.
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += character;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A file in the system's temporary folder, inheritable, removed when the last handle closes.
HANDLE ScratchFile() {
    wchar_t folder[MAX_PATH + 1] = L"";
    wchar_t name[MAX_PATH + 1] = L"";
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"vrt", 0, name);
    // TRUE makes the handle inheritable; without it the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // GetTempFileNameW, given 0, has already created the file under its unique name, hence
    // CREATE_ALWAYS rather than CREATE_NEW. On failure the result is INVALID_HANDLE_VALUE, which
    // the caller has to check.
    return ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Rewinds first, because the child's inherited handle shares this one's file position and its
// writes have moved it to the end.
std::string ReadAll(HANDLE file) {
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so both conditions are needed to
    // stop.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

}  // namespace

// The result is UTF-8 in a plain string, the form Wide expects when RunProgramFile converts it
// back.
std::string ProgramBesideTests(std::string_view name) {
    wchar_t self[32768] = L"";
    ::GetModuleFileNameW(nullptr, self, 32768);
    const std::u8string path =
        (fs::path(self).parent_path() / fs::path(std::u8string(name.begin(), name.end())))
            .u8string();
    return {path.begin(), path.end()};
}

TempFolder::TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("vorlix-tool-test-" + std::to_string(random()));
        // False means the name is already taken, so another is tried; other failures throw. An
        // empty path_ marks that no folder has been made yet.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings out errors of buffered writes, which the stream's
    // destructor would swallow.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

ProgramRun RunProgram(const fs::path& folder, const std::vector<std::string>& arguments,
                      std::string_view input, Output output, Input inputKind) {
    return RunProgramFile(ProgramBesideTests("vorlix-vault.exe"), folder, arguments, input, output,
                          inputKind);
}

ProgramRun RunProgramFile(const std::string& program, const fs::path& folder,
                          const std::vector<std::string>& arguments, std::string_view input,
                          Output output, Input inputKind) {
    ProgramRun run;
    if (output != Output::Captured || inputKind != Input::File) {
        // ADD_FAILURE doesn't end the test, so the caller goes on with a default ProgramRun.
        ADD_FAILURE() << "the Windows runner gives the program files for its streams only";
        return run;
    }
    const HANDLE in = ScratchFile();
    const HANDLE out = ScratchFile();
    const HANDLE err = ScratchFile();
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot make the files for the program's streams";
        return run;
    }
    DWORD written = 0;
    ::WriteFile(in, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    ::SetFilePointer(in, 0, nullptr, FILE_BEGIN);

    const std::wstring application = Wide(program);
    std::wstring line;
    // The program comes first on the line as its own argv[0]; CreateProcessW doesn't add it.
    AppendQuoted(line, application);
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, Wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Without a console: a passphrase prompt fails at once instead of waiting for a person.
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                          DETACHED_PROCESS, nullptr, folder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
    } else {
        if (::WaitForSingleObject(process.hProcess, kRunBound) != WAIT_OBJECT_0) {
            // TerminateProcess only starts the ending, so the second wait makes sure the process
            // is gone before its exit code and output are read.
            ADD_FAILURE() << program << " did not end within " << kRunBound / 1000 << " s";
            ::TerminateProcess(process.hProcess, 255);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        // Codes above INT_MAX turn negative: an access violation, 0xC0000005, becomes -1073741819.
        run.ending.exitStatus = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        // Files, unlike pipes, can't fill up and stall the child, so reading can wait until it has
        // ended.
        run.out = ReadAll(out);
        run.err = ReadAll(err);
    }
    // Must come after the reads: closing the last handle deletes each scratch file.
    for (const HANDLE handle : {in, out, err}) {
        ::CloseHandle(handle);
    }
    return run;
}

}  // namespace vorlix::cli::test
