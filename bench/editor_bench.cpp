// The editor's Load of a large document beside QPlainTextEdit::setPlainText of the same text, its
// Find Next and Save in that document, and the editor's start-up to the passphrase prompt on
// screen. One mode per run, so each measurement has a process of its own; bench/compare.sh runs the
// modes and takes the medians.
//
//   bench_editor make DIR      writes DIR/document.txt (32 MiB of text, one line "find marker" in
//                              the middle) and DIR/Vorlix.bin sealing it
//   bench_editor load DIR      the Load command, from its start to the editor holding the text
//   bench_editor baseline DIR  setPlainText of the same text into a bare QPlainTextEdit
//   bench_editor find DIR      after the Load: Find Next with the previous match 1 KiB before
//                              "marker", and Find Next of a text the document lacks from the top
//                              beside QTextDocument::find of that text in the same document
//   bench_editor save DIR      after the Load and an edit: the Save command, from its start to the
//                              vault file in place, beside QPlainTextEdit::toPlainText
//   bench_editor recovery DIR  after the Load and an edit: the recovery copy of the unsaved
//                              text, for the whole 32 MiB and for its first 1 MiB
//   bench_editor lock DIR      after the Load and an edit: File > Lock, from its start to the
//                              prompt on screen (the text sealed, the recovery copy written, the
//                              editor emptied), and the unlock, from the passphrase's OK to the
//                              text back in the editor
//   bench_editor strong-save DIR  the Save command of a 1 MiB document in a classic vault and in a
//                              strong vault (each made in a folder of its own under DIR), the
//                              strong one once the key derivations of its next files are done
//   bench_editor close DIR     the built editor on a strong vault (DIR/strong-close), its window
//                              closed as soon as the vault is open, while the key derivation for
//                              its next file runs: from the close to the end of the process
//   bench_editor startup DIR   from process start to the passphrase prompt on screen, then exits
//   bench_editor bare-startup DIR  the same steps in a bare Qt program (a main window with a menu
//                              bar and a plain text editor, shown, and 10 ms later a modal dialog
//                              with a label, a line edit and two buttons), for what the platform
//                              itself costs
//
// load and baseline print "milliseconds=<time> peak_kib=<peak resident memory during the work>";
// load adds "placing_milliseconds=<time>", the part spent placing the text in the editor, and
// "vault_peak_kib=<peak>", the peak before it, while the vault was read and decrypted. find prints
// "near_milliseconds= none_milliseconds= textdocument_find_milliseconds=", save prints
// "save_milliseconds= to_plain_text_milliseconds= document_bytes_milliseconds=" (the editor's
// text as the document's bytes, the editor's share of the Save), recovery prints
// "recovery_32mib_milliseconds= recovery_1mib_milliseconds= pause_32mib_milliseconds=
// pause_1mib_milliseconds=" (the typing pause the editor then waits for before the next copy),
// strong-save prints "classic_save_1mib_milliseconds= strong_save_1mib_milliseconds=", each the
// median of its repetitions; close prints "close_to_end_milliseconds=", of one run.

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "crypto/secure_wipe.h"
#include "editor/main_form.h"
#include "editor/texts.h"
#include "format/age/age_vault.h"
#include "format/age/age_wrap_supply.h"
#include "format/classic/vault_document.h"
#include "qt/about_dialog.h"
#include "qt/document_editor.h"
#include "qt/main_window.h"
#include "qt/password_dialog.h"
#include "qt/program_icon.h"
#include "qt/qt_text.h"
#include "storage/recovery_copy.h"
#include "storage/vault_file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPassphrase = "bench passphrase";
constexpr std::size_t kDocumentBytes = std::size_t{32} << 20;
constexpr std::size_t kSmallDocumentBytes = std::size_t{1} << 20;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr std::string_view kMarker = "marker";
constexpr std::string_view kAbsent = "passphrase";  // none of the document's words holds it
constexpr std::int64_t kNearDistance = 1024;
constexpr int kNearRepetitions = 51;
constexpr int kLongRepetitions = 7;

int Usage() {
    std::cerr << "usage: bench_editor "
                 "make|load|baseline|find|save|recovery|lock|strong-save|close|startup|bare-startup "
                 "DIR\n";
    return 2;
}

// The benchmark's document: 32 MiB of plain text with one "find marker" line in the middle.
std::string MakeDocument(std::size_t documentBytes = kDocumentBytes) {
    return vorlix::bench::TextDocument(documentBytes, kMarker);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the measurement of peak memory afresh: the peak becomes what is resident now.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long PeakMemoryKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MillisecondsOf(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void Report(double milliseconds, long peakKib, double placingMilliseconds = -1,
            long vaultPeakKib = -1) {
    std::printf("milliseconds=%.1f peak_kib=%ld", milliseconds, peakKib);
    if (placingMilliseconds >= 0) {
        std::printf(" placing_milliseconds=%.1f vault_peak_kib=%ld", placingMilliseconds,
                    vaultPeakKib);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Lets the window system show and lay out what was shown.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// The vault of document in folder, in format, under the benchmark's passphrase.
int WriteVault(const fs::path& folder, const std::string& document, vorlix::VaultFormat format) {
    std::string vault;
    if (format == vorlix::VaultFormat::Age) {
        vault = vorlix::EncryptAgeDocument(document, vorlix::AgeFileWrap::Derive(kPassphrase));
    } else {
        vorlix::VaultKeyBytes key;
        vorlix::DeriveVaultKey(kPassphrase, key);
        vault = vorlix::EncryptDocumentText(document, key);
    }
    const vorlix::FileResult written =
        vorlix::WriteVaultFile(folder / vorlix::kVaultFileName, vorlix::WholeVaultText(vault));
    if (!written) {
        std::cerr << written.reason << '\n';
        return 1;
    }
    return 0;
}

int Make(const fs::path& folder) {
    fs::create_directories(folder);
    const std::string document = MakeDocument();
    std::ofstream(folder / "document.txt", std::ios::binary) << document;
    return WriteVault(folder, document, vorlix::VaultFormat::Classic);
}

// The editor's main window with the prompt answered by the program: the Load command runs between
// the busy pointer going up and coming down again.
class LoadWindow : public vorlix::MainWindow {
public:
    vorlix::PromptResult ShowPrompt() override { return vorlix::PromptResult::Ok; }
    std::string PromptPassphrase() override { return std::string(kPassphrase); }
    void ShowMessage(std::string_view text) override {
        std::cerr << "unexpected message: " << text << '\n';
        std::exit(1);
    }
    void SetPointer(vorlix::PointerShape shape) override {
        if (shape == vorlix::PointerShape::HourGlass) {
            ResetPeakMemory();
            clock_.start();
        } else if (clock_.isValid() && milliseconds_ < 0) {
            milliseconds_ = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            // Taken here, as for the bare setPlainText: what the event loop does afterwards
            // (laying out and painting the text) is not part of either.
            peakKib_ = PeakMemoryKib();
        }
        MainWindow::SetPointer(shape);
    }
    // Placing the text in the editor, timed on its own: what the rest of the Load adds is the
    // vault's share.
    void SetEditorText(std::string text) override {
        // The peak so far is the vault's: reading the file and decrypting it.
        vaultPeakKib_ = PeakMemoryKib();
        QElapsedTimer placing;
        placing.start();
        MainWindow::SetEditorText(std::move(text));
        placingMilliseconds_ = static_cast<double>(placing.nsecsElapsed()) / 1e6;
    }
    // The recovery timer's last delay, for the recovery benchmark; the timer itself stays off.
    void SetRecoveryTimer(std::chrono::milliseconds delay) override {
        if (delay > std::chrono::milliseconds::zero()) {
            recoveryDelay = delay;
        }
    }
    std::chrono::milliseconds recoveryDelay{0};

    double Milliseconds() const { return milliseconds_; }
    double PlacingMilliseconds() const { return placingMilliseconds_; }
    long VaultPeakKib() const { return vaultPeakKib_; }
    long PeakKib() const { return peakKib_; }

private:
    QElapsedTimer clock_;
    double milliseconds_ = -1;
    double placingMilliseconds_ = -1;
    long vaultPeakKib_ = -1;
    long peakKib_ = -1;
};

// Makes the program's windows in the folder (the main window looks for the vault as it is made)
// and opens the vault as the program does at start: the prompt, answered at once, and the Load
// command. Null when the document did not open.
template <class Window>
std::unique_ptr<Window> OpenDocument(const fs::path& folder) {
    fs::current_path(folder);
    auto window = std::make_unique<Window>();
    // The main window owns the dialogs, as their parent.
    window->AttachDialogs(*new vorlix::TPasswordDlg(window.get()),
                          *new vorlix::TQelAboutDialog(window.get()));
    window->resize(kWidth, kHeight);
    window->show();
    Settle();
    // Timer1 ticks once the loop runs: the prompt, answered at once, and the Load command.
    while (window->Milliseconds() < 0) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!window->Form().DocumentOpen()) {
        std::cerr << "the document did not open\n";
        return nullptr;
    }
    Settle();
    return window;
}

int Load(const fs::path& folder) {
    const std::unique_ptr<LoadWindow> opened = OpenDocument<LoadWindow>(folder);
    if (!opened) {
        return 1;
    }
    LoadWindow& window = *opened;
    Report(window.Milliseconds(), window.PeakKib(), window.PlacingMilliseconds(),
           window.VaultPeakKib());
    std::_Exit(0);
}

// The main window with the find dialog's text given by the benchmark and "not found" counted.
class FindWindow : public LoadWindow {
public:
    std::string FindDialogText() override { return searchText; }
    void ShowMessage(std::string_view text) override {
        if (text != vorlix::texts::kNotFound) {
            LoadWindow::ShowMessage(text);
        }
        ++notFound;
    }
    std::string searchText;
    int notFound = 0;
};

int Find(const fs::path& folder) {
    const std::unique_ptr<FindWindow> opened = OpenDocument<FindWindow>(folder);
    if (!opened) {
        return 1;
    }
    FindWindow& window = *opened;
    std::string document = ReadFile(folder / "document.txt");
    // The document is ASCII with CR LF line breaks: its byte offsets are editor positions.
    const auto marker = static_cast<std::int64_t>(document.find(kMarker));
    vorlix::SecureWipe(document);
    vorlix::TMainForm& form = window.Form();

    // The previous match, a word ending 1 KiB before the next one: Find Next searches from there.
    window.searchText = std::string(kMarker);
    std::vector<double> near;
    for (int i = 0; i < kNearRepetitions; ++i) {
        window.SetSelectionStart(marker - kNearDistance - 4);
        window.SetSelectionLength(4);
        QElapsedTimer clock;
        clock.start();
        form.FindDialog1Find();
        near.push_back(MillisecondsOf(clock));
        if (window.SelectionStart() != marker) {
            std::cerr << "Find Next did not select the marker\n";
            return 1;
        }
    }

    // No match: Find Next from the top (an empty selection) reads the whole document, as does
    // QTextDocument::find, whose default ignores letter case.
    window.searchText = std::string(kAbsent);
    const QString absent = QString::fromLatin1(kAbsent.data(), std::ssize(kAbsent));
    QTextDocument& text = *window.EditorWidget().document();
    std::vector<double> none;
    std::vector<double> textDocumentFind;
    for (int i = 0; i < kLongRepetitions; ++i) {
        window.SetSelectionStart(0);
        QElapsedTimer clock;
        clock.start();
        form.FindDialog1Find();
        none.push_back(MillisecondsOf(clock));
        clock.start();
        const bool found = !text.find(absent, 0).isNull();
        textDocumentFind.push_back(MillisecondsOf(clock));
        if (found || window.notFound != i + 1) {
            std::cerr << "a search found what the document lacks\n";
            return 1;
        }
    }
    std::printf(
        "near_milliseconds=%.3f none_milliseconds=%.1f textdocument_find_milliseconds=%.1f\n",
        Median(near), Median(none), Median(textDocumentFind));
    std::fflush(stdout);
    std::_Exit(0);
}

int Save(const fs::path& folder) {
    const std::unique_ptr<LoadWindow> opened = OpenDocument<LoadWindow>(folder);
    if (!opened) {
        return 1;
    }
    LoadWindow& window = *opened;
    // An edit that leaves the text as it was: Save then encodes the editor's whole text, and the
    // vault keeps the same document.
    vorlix::DocumentEditor& editor = window.EditorWidget();
    QTextCursor cursor = editor.textCursor();
    cursor.insertText(QStringLiteral("x"));
    cursor.deletePreviousChar();
    std::vector<double> save;
    std::vector<double> toPlainText;
    std::vector<double> documentBytes;  // the editor's share of the Save: its text as bytes
    for (int i = 0; i < kLongRepetitions; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.Form().DoEncryptAndSaveExecute();
        save.push_back(MillisecondsOf(clock));
        if (window.Form().Modified()) {
            std::cerr << "the save failed\n";
            return 1;
        }
        clock.start();
        const QString text = editor.toPlainText();
        toPlainText.push_back(MillisecondsOf(clock));
        clock.start();
        std::string bytes = window.EditorText();
        documentBytes.push_back(MillisecondsOf(clock));
        if (text.isEmpty() || bytes.empty()) {
            return 1;
        }
        vorlix::SecureWipe(bytes);
    }
    std::printf(
        "save_milliseconds=%.1f to_plain_text_milliseconds=%.1f document_bytes_milliseconds=%.1f\n",
        Median(save), Median(toPlainText), Median(documentBytes));
    std::fflush(stdout);
    std::_Exit(0);
}

// The median time of the Save command of the document open in folder, after an edit that leaves
// it as it was; a strong vault's Save starts once the key derivations of its next files are done,
// as they are a moment after the previous save.
bool TimeSaves(const fs::path& folder, vorlix::VaultFormat format, double& milliseconds) {
    const std::unique_ptr<LoadWindow> opened = OpenDocument<LoadWindow>(folder);
    if (!opened || opened->Form().Format() != format) {
        std::cerr << "the vault did not open in its format\n";
        return false;
    }
    LoadWindow& window = *opened;
    vorlix::TMainForm& form = window.Form();
    std::vector<double> save;
    for (int i = 0; i < kLongRepetitions; ++i) {
        if (format == vorlix::VaultFormat::Age) {
            QElapsedTimer waited;
            waited.start();
            while (form.StrongWrapsAtHand() < vorlix::AgeWrapSupply::kReadyWraps) {
                if (waited.elapsed() > 60'000) {
                    std::cerr << "the key derivations did not end\n";
                    return false;
                }
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        QTextCursor cursor = window.EditorWidget().textCursor();
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
        QElapsedTimer clock;
        clock.start();
        form.DoEncryptAndSaveExecute();
        save.push_back(MillisecondsOf(clock));
        if (form.Modified()) {
            std::cerr << "the save failed\n";
            return false;
        }
    }
    milliseconds = Median(save);
    return true;
}

int StrongSave(const fs::path& folder) {
    const std::string document = MakeDocument(kSmallDocumentBytes);
    double classic = 0;
    double strong = 0;
    for (const vorlix::VaultFormat format :
         {vorlix::VaultFormat::Classic, vorlix::VaultFormat::Age}) {
        const fs::path place =
            folder / (format == vorlix::VaultFormat::Age ? "strong-1mib" : "classic-1mib");
        fs::create_directories(place);
        if (WriteVault(place, document, format) != 0 ||
            !TimeSaves(place, format, format == vorlix::VaultFormat::Age ? strong : classic)) {
            return 1;
        }
    }
    std::printf("classic_save_1mib_milliseconds=%.2f strong_save_1mib_milliseconds=%.2f\n", classic,
                strong);
    std::fflush(stdout);
    std::_Exit(0);
}

// Runs the built editor once on a strong vault, closes its window as soon as the vault is open
// (by the close probe) and times the rest of the process.
int Close(const fs::path& folder) {
    const fs::path place = folder / "strong-close";
    fs::create_directories(place);
    if (!fs::exists(place / vorlix::kVaultFileName) &&
        WriteVault(place, "notes\r\n", vorlix::VaultFormat::Age) != 0) {
        return 1;
    }
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return 1;
    }
    // For the editor, which inherits them.
    ::setenv("LD_PRELOAD", VORLIX_BENCH_CLOSE_PROBE, 1);
    ::setenv("VORLIX_BENCH_PASSPHRASE", std::string(kPassphrase).c_str(), 1);
    const pid_t editor = ::fork();
    if (editor == 0) {
        if (::dup2(output[1], STDOUT_FILENO) < 0 || ::chdir(place.c_str()) != 0) {
            ::_exit(127);
        }
        ::execl(VORLIX_EDITOR, VORLIX_EDITOR, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    if (editor < 0) {
        std::perror("fork");
        return 1;
    }
    // The editor's output ends with the editor; a run that never gets there is ended.
    ::alarm(60);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    ::waitpid(editor, &status, 0);
    timespec ended{};
    ::clock_gettime(CLOCK_MONOTONIC, &ended);
    ::close(output[0]);
    const std::size_t at = said.find("closing ");
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "bench_editor close: the editor ended with status " << status << " after: "
                  << said << '\n';
        return 1;
    }
    const long long closing = std::strtoll(said.c_str() + at + 8, nullptr, 10);
    const long long end = static_cast<long long>(ended.tv_sec) * 1000000000LL + ended.tv_nsec;
    std::printf("close_to_end_milliseconds=%.1f\n", static_cast<double>(end - closing) / 1e6);
    return 0;
}

// The median time of writing the recovery copy of the editor's text, and the typing pause the
// editor then sets for the next copy.
bool TimeRecoveryCopy(LoadWindow& window, double& copyMilliseconds, double& pauseMilliseconds) {
    std::vector<double> copy;
    for (int i = 0; i < kLongRepetitions; ++i) {
        // An edit that leaves the text as it was makes the text unsaved again.
        QTextCursor cursor = window.EditorWidget().textCursor();
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
        QElapsedTimer clock;
        clock.start();
        const vorlix::FileResult kept = window.Form().KeepUnsavedText();
        copy.push_back(MillisecondsOf(clock));
        if (!kept || !fs::exists(vorlix::RecoveryCopyPath(vorlix::kVaultFileName))) {
            std::cerr << "the recovery copy was not written: " << kept.reason << '\n';
            return false;
        }
    }
    copyMilliseconds = Median(copy);
    QTextCursor cursor = window.EditorWidget().textCursor();
    cursor.insertText(QStringLiteral("x"));
    pauseMilliseconds = static_cast<double>(window.recoveryDelay.count());
    cursor.deletePreviousChar();
    return true;
}

// The main window whose lock's prompt is answered at once, timing the lock up to the prompt and
// the unlock after it.
class LockWindow : public LoadWindow {
public:
    vorlix::PromptResult ShowPrompt() override {
        if (clock.isValid()) {
            lockMilliseconds = MillisecondsOf(clock);
            clock.restart();
        }
        return LoadWindow::ShowPrompt();
    }
    QElapsedTimer clock;
    double lockMilliseconds = -1;
};

int Lock(const fs::path& folder) {
    const std::unique_ptr<LockWindow> opened = OpenDocument<LockWindow>(folder);
    if (!opened) {
        return 1;
    }
    LockWindow& window = *opened;
    vorlix::TMainForm& form = window.Form();
    std::vector<double> lock;
    std::vector<double> unlock;
    for (int i = 0; i < kLongRepetitions; ++i) {
        // An edit, so the lock writes the recovery copy as well.
        QTextCursor cursor = window.EditorWidget().textCursor();
        cursor.insertText(QStringLiteral("x"));
        window.clock.start();
        form.DoLockExecute();
        unlock.push_back(MillisecondsOf(window.clock));
        lock.push_back(window.lockMilliseconds);
        window.clock.invalidate();
        if (form.Locked() || window.EditorWidget().TextLength() < 1000) {
            std::cerr << "the document did not come back\n";
            return 1;
        }
        Settle();
    }
    // The next run's Load would offer it.
    (void)vorlix::RemoveRecoveryCopy(vorlix::kVaultFileName);
    std::printf("lock_milliseconds=%.1f unlock_milliseconds=%.1f\n", Median(lock), Median(unlock));
    std::fflush(stdout);
    std::_Exit(0);
}

int Recovery(const fs::path& folder) {
    const std::unique_ptr<LoadWindow> opened = OpenDocument<LoadWindow>(folder);
    if (!opened) {
        return 1;
    }
    LoadWindow& window = *opened;
    double large = 0;
    double largePause = 0;
    if (!TimeRecoveryCopy(window, large, largePause)) {
        return 1;
    }
    std::string text = window.EditorText();
    text.resize(std::size_t{1} << 20);
    window.SetEditorText(std::move(text));
    double small = 0;
    double smallPause = 0;
    if (!TimeRecoveryCopy(window, small, smallPause)) {
        return 1;
    }
    (void)vorlix::RemoveRecoveryCopy(vorlix::kVaultFileName);
    std::printf(
        "recovery_32mib_milliseconds=%.1f recovery_1mib_milliseconds=%.1f "
        "pause_32mib_milliseconds=%.0f pause_1mib_milliseconds=%.0f\n",
        large, small, largePause, smallPause);
    std::fflush(stdout);
    std::_Exit(0);
}

int Baseline(const fs::path& folder) {
    QMainWindow window;
    auto* editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    window.resize(kWidth, kHeight);
    window.show();
    Settle();
    // The same characters the editor shows for the document, made before the clock starts.
    QString text;
    {
        std::string bytes = ReadFile(folder / "document.txt");
        text = vorlix::DecodeShownDocument(bytes).text;
        vorlix::SecureWipe(bytes);
    }
    ResetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    editor->setPlainText(text);
    const double milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    Report(milliseconds, PeakMemoryKib());
    std::_Exit(0);
}

// Exits as soon as the passphrase prompt has been painted.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }
};

int Startup(const fs::path& folder) {
    fs::current_path(folder);
    QApplication::setWindowIcon(vorlix::ProgramIcon());
    vorlix::MainWindow window;
    vorlix::TPasswordDlg passwordDlg(&window);
    vorlix::TQelAboutDialog aboutDlg(&window);
    window.AttachDialogs(passwordDlg, aboutDlg);
    FirstPaint firstPaint;
    passwordDlg.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}

// The platform's share of the start-up: what any Qt program pays to show a window and then a
// prompt on it.
int BareStartup() {
    QMainWindow window;
    window.setCentralWidget(new QPlainTextEdit(&window));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Load"));
    window.menuBar()->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Find"));
    window.resize(702, 649);
    QDialog prompt(&window);
    auto* layout = new QGridLayout(&prompt);
    layout->addWidget(new QLabel(QStringLiteral("Enter passphrase:"), &prompt), 0, 0, 1, 2);
    layout->addWidget(new QLineEdit(&prompt), 1, 0, 1, 2);
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &prompt), 2, 0);
    layout->addWidget(new QPushButton(QStringLiteral("Cancel"), &prompt), 2, 1);
    FirstPaint firstPaint;
    prompt.installEventFilter(&firstPaint);
    window.show();
    QTimer::singleShot(10, &prompt, [&prompt] { prompt.exec(); });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        return Usage();
    }
    const std::string_view mode = argv[1];
    const fs::path folder = fs::absolute(argv[2]);
    if (mode == "make") {
        return Make(folder);
    }
    if (mode == "close") {
        return Close(folder);  // the editor's own process, no application here
    }
    QApplication application(argc, argv);
    if (mode == "load") {
        return Load(folder);
    }
    if (mode == "baseline") {
        return Baseline(folder);
    }
    if (mode == "find") {
        return Find(folder);
    }
    if (mode == "save") {
        return Save(folder);
    }
    if (mode == "recovery") {
        return Recovery(folder);
    }
    if (mode == "lock") {
        return Lock(folder);
    }
    if (mode == "strong-save") {
        return StrongSave(folder);
    }
    if (mode == "startup") {
        return Startup(folder);
    }
    if (mode == "bare-startup") {
        return BareStartup();
    }
    return Usage();
}
