// Saves killed at each system call they make, one run per call: strace sends the program SIGKILL
// as it enters the Nth call of one name, for every name and every N a complete save makes.
// Whatever the point, the file being saved is either what it was before, byte for byte, or the
// complete new one, and nothing else stays beside it but a temporary file of the killed save,
// which the next save removes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "format/classic/vault_document.h"
#include "format/exceptions.h"
#include "storage/recovery_copy.h"
#include "storage/vault_file.h"
#include "support/test_support.h"
#include "traced_program.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

// What the saved file held after a killed save.
enum class Outcome { Old, New };

// A program with its arguments, and the file that is its standard input.
struct Command {
    std::vector<std::string> line;
    fs::path input = "/dev/null";
};

// A save to kill at each of its calls: what runs, what its folder holds before, and what the file
// it writes holds once the save is complete. The commands run in that folder; the files they read
// lie elsewhere. Another program that saves a file is one more row.
struct CrashCase {
    std::string name;
    Command save;
    std::map<std::string, std::string> before;  // the folder's files before the save, by name
    std::string target;                         // the file the save writes
    std::function<bool(std::string_view bytes)> isNew;
    // A save that runs to its end after a killed one, which found the target as outcome says.
    std::function<Command(Outcome)> nextSave;
};

// What the run killed at one point found.
struct PointResult {
    bool killed = false;  // the program was stopped there, not at its end before it
    Outcome outcome = Outcome::Old;
    bool leftTemporary = false;  // a temporary file stayed, for the next save to remove
    std::string problem;         // empty when all was well
};

std::string Document(unsigned seed, std::size_t size) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text;
    while (text.size() < size) {
        text += text.size() % 72 == 70 ? '\n' : static_cast<char>(letter(random));
    }
    return text;
}

VaultKeyBytes KeyOf(std::string_view passphrase) {
    VaultKeyBytes key{};
    DeriveVaultKey(passphrase, key);
    return key;
}

// Whether bytes are a vault that key opens to exactly document.
bool OpensTo(std::string_view bytes, const VaultKeyBytes& key, std::string_view document) {
    try {
        const DecryptedDocument opened = DecryptVaultText(NormaliseLoadedText(bytes), key);
        return opened.outcome == OpenOutcome::Opened && opened.document == document;
    } catch (const Exception&) {
        return false;  // a damaged vault text: certainly not the new vault
    }
}

// seal over a vault, seal of a new vault, rekey, and the editor's recovery copy, of about 1 MiB
// each; their passphrase files
// and documents are written into inputs.
std::vector<CrashCase> VaultToolCases(const fs::path& inputs) {
    const std::string oldDocument = Document(1, 1 << 20);
    const std::string newDocument = Document(2, 1 << 20);
    const std::string oldPassphrase = (inputs / "old.pass").string();
    const std::string newPassphrase = (inputs / "new.pass").string();
    const fs::path newDocumentFile = inputs / "new.txt";
    const fs::path smallDocumentFile = inputs / "small.txt";
    test::WriteFileBytes(oldPassphrase, "old\n");
    test::WriteFileBytes(newPassphrase, "new\n");
    test::WriteFileBytes(newDocumentFile, newDocument);
    test::WriteFileBytes(smallDocumentFile, "after a killed save\n");
    const VaultKeyBytes oldKey = KeyOf("old");
    const VaultKeyBytes newKey = KeyOf("new");
    const std::string vault(kVaultFileName);
    const std::string oldVault = EncryptDocumentText(oldDocument, oldKey);

    const std::string program = VORLIX_VAULT_PROGRAM;
    const Command seal{{program, "seal", "--passphrase-file", oldPassphrase}, newDocumentFile};
    const Command nextSeal{{program, "seal", "--passphrase-file", oldPassphrase},
                           smallDocumentFile};
    const std::string copy = RecoveryCopyPath(vault).string();
    const Command writeCopy{{VORLIX_RECOVERY_COPY_WRITER, oldPassphrase, newDocumentFile.string()}};
    const Command nextCopy{
        {VORLIX_RECOVERY_COPY_WRITER, oldPassphrase, smallDocumentFile.string()}};
    const auto sealedNewDocument = [=](std::string_view bytes) {
        return OpensTo(bytes, oldKey, newDocument);
    };
    return {
        {"seal over a vault",
         seal,
         {{vault, oldVault}},
         vault,
         sealedNewDocument,
         [=](Outcome) { return nextSeal; }},
        {"seal of a new vault",
         seal,
         {},
         vault,
         sealedNewDocument,
         [=](Outcome) { return nextSeal; }},
        {"rekey",
         {{program, "rekey", "--passphrase-file", oldPassphrase, "--new-passphrase-file",
           newPassphrase}},
         {{vault, oldVault}},
         vault,
         [=](std::string_view bytes) { return OpensTo(bytes, newKey, oldDocument); },
         [=](Outcome outcome) {
             return Command{{program, "seal", "--passphrase-file",
                             outcome == Outcome::Old ? oldPassphrase : newPassphrase},
                            smallDocumentFile};
         }},
        // The editor's recovery copy of unsaved text, over an earlier copy and as the first one.
        {"recovery copy over an earlier one",
         writeCopy,
         {{vault, oldVault}, {copy, oldVault}},
         copy,
         sealedNewDocument,
         [=](Outcome) { return nextCopy; }},
        {"first recovery copy",
         writeCopy,
         {{vault, oldVault}},
         copy,
         sealedNewDocument,
         [=](Outcome) { return nextCopy; }},
    };
}

void LayOut(const CrashCase& crash, const fs::path& folder) {
    fs::create_directory(folder);
    for (const auto& [name, bytes] : crash.before) {
        test::WriteFileBytes(folder / name, bytes);
    }
}

std::string LogOf(const fs::path& folder) {
    return folder.string() + ".log";
}

// What the run shows when it fails: how it ended and what it wrote.
std::string Describe(const RunEnding& ending, const fs::path& log) {
    if (ending.timedOut) {
        return "did not end within " + std::to_string(kRunBound.count()) + " s";
    }
    std::string text = ending.signal != 0
                           ? "ended by signal " + std::to_string(ending.signal)
                           : "ended with status " + std::to_string(ending.exitStatus);
    return text + "; it wrote: " + test::ReadFileBytes(log);
}

// Whether the target holds the old file or the complete new one; otherwise what it holds instead.
std::string JudgeTarget(const CrashCase& crash, const fs::path& folder, Outcome& outcome) {
    const fs::path target = folder / crash.target;
    const auto old = crash.before.find(crash.target);
    if (!fs::exists(fs::symlink_status(target))) {
        outcome = Outcome::Old;
        return old == crash.before.end() ? std::string() : crash.target + " is gone";
    }
    const std::string bytes = test::ReadFileBytes(target);
    if (old != crash.before.end() && bytes == old->second) {
        outcome = Outcome::Old;
        return {};
    }
    if (crash.isNew(bytes)) {
        outcome = Outcome::New;
        return {};
    }
    return crash.target + " holds " + std::to_string(bytes.size()) +
           " bytes, neither the old file nor the complete new one";
}

// The names in folder other than the target and the files that were there before.
std::vector<std::string> Strays(const CrashCase& crash, const fs::path& folder) {
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != crash.target && !crash.before.contains(name)) {
            strays.push_back(name);
        }
    }
    return strays;
}

// A temporary file's name as a save makes it: the prefix, then six or eight letters and digits.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return false;
    }
    const std::string_view rest = name.substr(prefix.size());
    return (rest.size() == 6 || rest.size() == 8) &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(c) != 0; });
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// What is wrong with the folder a killed save left, if anything. A temporary file of the save may
// stay; then the next save is run, and the folder must hold nothing else afterwards.
std::string Inspect(const CrashCase& crash, const fs::path& folder, PointResult& result) {
    std::string problem = JudgeTarget(crash, folder, result.outcome);
    if (!problem.empty()) {
        return problem;
    }
    for (const auto& [name, bytes] : crash.before) {
        if (name != crash.target && test::ReadFileBytes(folder / name) != bytes) {
            return name + " has changed";
        }
    }
    const std::vector<std::string> strays = Strays(crash, folder);
    if (strays.empty()) {
        return {};
    }
    const std::string prefix = TemporaryNamePrefix(crash.target);
    for (const std::string& name : strays) {
        if (!IsTemporaryName(name, prefix)) {
            return "left " + name + ", which is no temporary file of a save";
        }
    }
    result.leftTemporary = true;
    const Command next = crash.nextSave(result.outcome);
    const RunEnding ending = RunBounded({next.line, folder, next.input, LogOf(folder)});
    if (ending.timedOut || ending.exitStatus != 0) {
        return "left " + Joined(strays) + "; the next save " + Describe(ending, LogOf(folder));
    }
    const std::vector<std::string> kept = Strays(crash, folder);
    return kept.empty() ? std::string()
                        : "left " + Joined(strays) + "; the next save kept " + Joined(kept);
}

// Every name of a call the complete save makes, with how often one thread makes it at most:
// strace counts the calls of each thread on its own when it picks the Nth to stop at.
std::map<std::string, int> CountPoints(const CrashCase& crash, const fs::path& folder,
                                       std::string& problem) {
    LayOut(crash, folder);
    const std::string trace = folder.string() + ".trace";
    std::vector<std::string> line = StraceCommand(trace);
    line.insert(line.end(), crash.save.line.begin(), crash.save.line.end());
    const RunEnding ending = RunBounded({line, folder, crash.save.input, LogOf(folder)});
    std::map<std::string, int> points;
    Outcome outcome = Outcome::Old;
    if (ending.timedOut || ending.exitStatus != 0) {
        problem = "the save under strace " + Describe(ending, LogOf(folder));
    } else if (problem = JudgeTarget(crash, folder, outcome);
               problem.empty() && outcome != Outcome::New) {
        problem = "the save under strace wrote nothing";
    }
    if (problem.empty()) {
        std::map<std::pair<int, std::string>, int> perThread;
        for (const SystemCall& call : ReadTrace(trace)) {
            const int count = ++perThread[{call.thread, call.name}];
            points[call.name] = std::max(points[call.name], count);
        }
    }
    fs::remove_all(folder);
    fs::remove(LogOf(folder));
    fs::remove(trace);
    return points;
}

PointResult RunPoint(const CrashCase& crash, const fs::path& folder, const std::string& call,
                     int n) {
    PointResult result;
    LayOut(crash, folder);
    std::vector<std::string> line = StraceCommand(
        "/dev/null",
        {"-e", "trace=" + call, "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n)});
    line.insert(line.end(), crash.save.line.begin(), crash.save.line.end());
    const RunEnding ending = RunBounded({line, folder, crash.save.input, LogOf(folder)});
    // strace ends itself with the signal that ended the program it traces.
    result.killed = !ending.timedOut && ending.signal == SIGKILL;
    if (!result.killed && (ending.timedOut || ending.exitStatus != 0)) {
        result.problem = Describe(ending, LogOf(folder));
    } else {
        result.problem = Inspect(crash, folder, result);
        if (result.problem.empty() && !result.killed && result.outcome != Outcome::New) {
            result.problem = "the save ran to its end and wrote nothing";
        }
    }
    fs::remove_all(folder);
    fs::remove(LogOf(folder));
    return result;
}

// Runs job(0) to job(count - 1), a few at a time: each run is mostly a program starting and
// waiting for its disk.
void RunAll(std::size_t count, const std::function<void(std::size_t)>& job) {
    const unsigned workers = std::clamp(2 * std::thread::hardware_concurrency(), 2u, 8u);
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            for (std::size_t index; (index = next++) < count;) {
                job(index);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(CrashPointTest, AKilledSaveLeavesTheOldFileOrTheNewOneAndNothingTheNextSaveKeeps) {
    test::TempFolder scratch;
    const std::vector<CrashCase> cases = VaultToolCases(scratch.Path());

    struct Point {
        std::size_t crashCase;
        std::string call;
        int n;
    };
    std::vector<Point> points;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::string problem;
        const std::map<std::string, int> counts =
            CountPoints(cases[c], scratch / ("count-" + std::to_string(c)), problem);
        EXPECT_EQ(problem, "") << cases[c].name;
        for (const auto& [call, count] : counts) {
            for (int n = 1; n <= count; ++n) {
                points.push_back({c, call, n});
            }
        }
    }

    std::vector<PointResult> results(points.size());
    RunAll(points.size(), [&](std::size_t index) {
        const Point& point = points[index];
        try {
            results[index] =
                RunPoint(cases[point.crashCase], scratch / ("run-" + std::to_string(index)),
                         point.call, point.n);
        } catch (const std::exception& error) {
            results[index].problem = error.what();
        }
    });

    for (std::size_t c = 0; c < cases.size(); ++c) {
        int total = 0;
        int killed = 0;
        int temporaries = 0;
        int left[2] = {0, 0};  // by outcome, of the runs without a problem
        for (std::size_t index = 0; index < points.size(); ++index) {
            if (points[index].crashCase != c) {
                continue;
            }
            const PointResult& result = results[index];
            ++total;
            killed += result.killed ? 1 : 0;
            temporaries += result.leftTemporary ? 1 : 0;
            left[static_cast<int>(result.outcome)] += result.problem.empty() ? 1 : 0;
            EXPECT_EQ(result.problem, "") << cases[c].name << ", killed at " << points[index].call
                                          << " call " << points[index].n;
        }
        EXPECT_GT(killed, 0) << cases[c].name;
        std::cout << cases[c].name << ": " << total << " points, the program killed at " << killed
                  << "; " << left[static_cast<int>(Outcome::Old)] << " left the old file, "
                  << left[static_cast<int>(Outcome::New)] << " the new one, "
                  << total - left[0] - left[1] << " something else; " << temporaries
                  << " left a temporary file for the next save\n";
    }
}

}  // namespace
}  // namespace vorlix::testing
