#pragma once

// Runs the built vorlix-vault as a user would: in a folder of its own, with its standard streams
// going to files, or on a pseudo-terminal that the test types into.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::cli::test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, std::string_view bytes);

// How a run ended: its exit status, or the signal that ended it (then exitStatus is -1).
struct Ending {
    int exitStatus = -1;
    int signal = 0;
};

struct ProgramRun {
    Ending ending;
    std::string out;
    std::string err;
};

// Where the program's standard output goes; Closed starts it without one.
enum class Output { Captured, FullDisk, ClosedPipe, Closed };
// What the program's standard input is: a file holding the input, a pipe the input is written
// into, or none at all (Closed).
enum class Input { File, Pipe, Closed };

// Runs the program in folder with input on standard input. It runs in a session of its own without
// a controlling terminal, so a passphrase prompt fails at once instead of waiting for a person.
ProgramRun RunProgram(const fs::path& folder, const std::vector<std::string>& arguments,
                      std::string_view input = {}, Output output = Output::Captured,
                      Input inputKind = Input::File);
// The same for another program, named by its path: the system's own tools, say.
ProgramRun RunProgramFile(const std::string& program, const fs::path& folder,
                          const std::vector<std::string>& arguments, std::string_view input = {},
                          Output output = Output::Captured, Input inputKind = Input::File);

#if defined(_WIN32)
// A program built beside the test programs (vorlix-vault.exe, a probe), by its file name.
std::string ProgramBesideTests(std::string_view name);
#endif

struct TerminalSession {
    Ending ending;
    std::string transcript;             // all the terminal showed
    std::vector<bool> echoOffAtPrompt;  // for each prompt answered
    bool echoOnAfterwards = false;
};

// How the program is started on the terminal: as the session's only process, or by a small job
// control shell as a job of its own, in the foreground or the background. When that job stops, the
// shell shows "[stopped, echo on]" or "[stopped, echo off]" on the terminal, as the terminal's
// mode is, then brings the job to the foreground and continues it, as "fg" does. Once the job has
// ended, the shell shows "[N typed bytes unread]" when the job left typed keys for the next
// program to read.
enum class Job { Alone, Foreground, Background };

// Runs the program with a pseudo-terminal as its controlling terminal, standard output and standard
// error; standard input is the terminal too unless input is given. Each entry of typed is sent once
// one more passphrase prompt has appeared; typedAhead is typed before the program starts, as keys
// pressed before any prompt appears. A program that shows nothing more while the test waits for a
// prompt, or takes no more keys, fails the test within 30 s and is killed.
TerminalSession RunOnTerminal(const fs::path& folder, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& typed,
                              const std::string* input = nullptr, Job job = Job::Alone,
                              std::string_view typedAhead = {});
// The same for another program, named by its path (the system's age, say), whose passphrase
// prompts end with promptEnd.
TerminalSession RunFileOnTerminal(const std::string& program, std::string_view promptEnd,
                                  const fs::path& folder, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& typed,
                                  const std::string* input = nullptr, Job job = Job::Alone,
                                  std::string_view typedAhead = {});

}  // namespace vorlix::cli::test
