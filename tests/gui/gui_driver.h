#pragma once

// Drives the program's real windows in tests. Modal windows run nested event loops, so a test
// cannot answer them from its own code: it lists its answers beforehand, and ModalAnswers applies
// each to the next modal window that comes up, from inside that window's loop.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace vorlix::gui_test {

// Runs the event loop until done() holds. False only when it still does not hold after two
// minutes, a bound that only a hung run reaches.
[[nodiscard]] bool RunUntil(const std::function<bool()>& done);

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
