// Loaded into the built editor with LD_PRELOAD by the editor's recovery test: it stands in for
// QDialog::exec (message boxes have no exec of their own), so each modal dialog of the run is
// answered from a small script in the environment instead of by a user, and what the user would
// have seen or done is reported on standard output, one line each.
//   VORLIX_PROBE_PASSPHRASE      typed into the first passphrase prompt, then OK, and again into
//                                its repetition when the vault is new; a later prompt (the
//                                passphrase did not open the vault) is reported and cancelled
//   VORLIX_PROBE_TYPE            typed at the start of the document once it is open: "typed"
//   VORLIX_PROBE_ANSWER          yes or no, the answer to every question (No when not given):
//                                "question: <text>"; a message is acknowledged: "message: <text>"
//   VORLIX_PROBE_SAVE_AND_CLOSE  1: once the document is open (and typed into), Save, then close
//                                the window: "saved"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Report(const QString& line) {
    // One line per event, so a text with line breaks stays on its line.
    QString flat = line;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", flat.toUtf8().constData());
    std::fflush(stdout);
}

const char* Script(const char* name) {
    return std::getenv(name);
}

QWidget* MainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("MainForm")) {
            return window;
        }
    }
    return nullptr;
}

// Types text into the document as the keyboard would, key by key, so each key goes through the
// editor's own key handling and change notification.
void TypeIntoDocument(QWidget& window, const QString& text) {
    auto* editor = window.findChild<QPlainTextEdit*>(QStringLiteral("Editor"));
    if (editor == nullptr) {
        Report(QStringLiteral("probe: no editor"));
        return;
    }
    editor->moveCursor(QTextCursor::Start);
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(editor, &press);
        QCoreApplication::sendEvent(editor, &release);
    }
    Report(QStringLiteral("typed"));
}

void SaveAndClose(QWidget& window) {
    auto* save = window.findChild<QAction*>(QStringLiteral("DoEncryptAndSave"));
    if (save == nullptr) {
        Report(QStringLiteral("probe: no Save command"));
        return;
    }
    save->trigger();
    window.close();
    Report(QStringLiteral("saved"));
}

// Runs from the event loop once the prompt that opened the document, and whatever the opening
// asked, are over.
void AfterOpening() {
    QWidget* window = MainWindow();
    if (window == nullptr) {
        Report(QStringLiteral("probe: no main window"));
        return;
    }
    if (const char* text = Script("VORLIX_PROBE_TYPE"); text != nullptr) {
        TypeIntoDocument(*window, QString::fromUtf8(text));
    }
    if (const char* save = Script("VORLIX_PROBE_SAVE_AND_CLOSE");
        save != nullptr && std::strcmp(save, "1") == 0) {
        SaveAndClose(*window);
    }
}

int Answer(const QMessageBox& box) {
    if (!box.standardButtons().testFlag(QMessageBox::Yes)) {
        Report(QStringLiteral("message: ") + box.text());
        return QMessageBox::Ok;
    }
    Report(QStringLiteral("question: ") + box.text());
    const char* answer = Script("VORLIX_PROBE_ANSWER");
    return answer != nullptr && std::strcmp(answer, "yes") == 0 ? QMessageBox::Yes
                                                                : QMessageBox::No;
}

int Prompt(QDialog& prompt) {
    static bool prompted = false;
    const char* passphrase = Script("VORLIX_PROBE_PASSPHRASE");
    auto* line = prompt.findChild<QLineEdit*>();
    const auto* label = prompt.findChild<QLabel*>(QStringLiteral("Label1"));
    if (prompted && passphrase != nullptr && line != nullptr && label != nullptr &&
        label->text() == QLatin1String("Repeat the NEW passphrase")) {
        line->setText(QString::fromUtf8(passphrase));
        return QDialog::Accepted;
    }
    if (prompted || passphrase == nullptr || line == nullptr) {
        Report(QStringLiteral("prompt cancelled"));
        return QDialog::Rejected;
    }
    prompted = true;
    line->setText(QString::fromUtf8(passphrase));
    QTimer::singleShot(0, qApp, AfterOpening);
    return QDialog::Accepted;
}

}  // namespace

int QDialog::exec() {
    if (const auto* box = qobject_cast<QMessageBox*>(this); box != nullptr) {
        return Answer(*box);
    }
    return Prompt(*this);
}
