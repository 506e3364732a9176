#pragma once

// Drives the program's real windows in tests. Modal windows run nested event loops, so a test
// cannot answer them from its own code: it lists its answers beforehand, and ModalAnswers applies
// each to the next modal window that comes up, from inside that window's loop.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

class QWidget;

namespace vorlix::gui_test {

// A bound that only a hung run reaches.
inline constexpr std::chrono::milliseconds kHungRun = std::chrono::seconds(30);

// Runs the event loop until done() holds. When it still does not hold after bound, with no modal
// window answered meanwhile (each answer starts the bound again, so a long run of answered windows
// is no hang), the test fails with a message naming what was awaited (what) and the modal window
// still open, if any; that window is closed, so that a wait running inside its own loop ends too,
// and the result is false.
[[nodiscard]] bool RunUntil(const std::function<bool()>& done, std::string_view what,
                            std::chrono::milliseconds bound = kHungRun);

using Answer = std::function<void(QWidget& modal)>;

class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();  // an answer never used fails the test

    ModalAnswers& Then(Answer answer);
    // Every answer has been given and no modal window is open.
    bool Done() const;

private:
    void Poll();

    QTimer poll_;
    std::deque<Answer> answers_;
    bool answering_ = false;
    // The windows whose answers are running now. An answer may spin the event loop (a click that
    // opens a further box does), and the poll must then answer only the new window, never the one
    // already being answered.
    std::vector<QPointer<QWidget>> inAnswer_;
};

enum class Dismissal { Escape, CloseBox };

// The passphrase dialog: optionally checks its prompt line, types text over the field and presses
// Enter. previousEntry, when given, receives what the field held as the dialog came up.
Answer EnterPassphrase(const QString& text, const QString& expectedPrompt = {},
                       QString* previousEntry = nullptr);
Answer DismissPassphrase(Dismissal how);

// A message box: checks its icon, caption and text, then presses key (Enter for its default button,
// Escape for its escape button).
Answer ExpectBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                 Qt::Key key = Qt::Key_Return);
Answer ExpectMessage(const QString& text);  // no icon, the program's title
Answer ExpectErrorReport(const QString& text);
Answer AnswerSaveChanges(bool yes);  // Yes by Enter (the default), No by Escape

}  // namespace vorlix::gui_test
