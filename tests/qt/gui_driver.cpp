#include "gui_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "editor/texts.h"
#include "qt/qt_text.h"

namespace vorlix::gui_test {

namespace {

constexpr int kPollInterval = 5;  // milliseconds; only how soon an answer comes, never whether

// How many modal windows have been answered so far: a wait that sees this grow is no hang.
std::uint64_t gAnswersGiven = 0;

// Closes a modal window nobody expected, so that the run goes on and the test reports it.
void Reject(QWidget& modal) {
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
        dialog->reject();
    } else {
        modal.close();
    }
}

QString Describe(QWidget& modal) {
    QString text = modal.windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        text += QStringLiteral(": ") + box->text();
    }
    return text;
}

}  // namespace

bool RunUntil(const std::function<bool()>& done, std::string_view what,
              std::chrono::milliseconds bound) {
    QDeadlineTimer deadline(bound);
    std::uint64_t answersSeen = gAnswersGiven;
    const auto expired = [&] {
        if (answersSeen != gAnswersGiven) {
            answersSeen = gAnswersGiven;
            deadline.setRemainingTime(bound);
        }
        return deadline.hasExpired();
    };
    QString stillOpen;
    // Wakes the wait now and then to look at the deadline. A modal window that came up during the
    // wait runs its own loop, inside which this wait never returns: the timer closes it, so that
    // the loop ends.
    QTimer wake;
    QObject::connect(&wake, &QTimer::timeout, [&] {
        if (!expired()) {
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            stillOpen = Describe(*modal);
            Reject(*modal);
        }
    });
    wake.start(std::chrono::milliseconds(50));
    while (!done()) {
        if (expired()) {
            ADD_FAILURE() << "gave up after " << bound.count() << " ms waiting for " << what
                          << (stillOpen.isEmpty()
                                  ? std::string()
                                  : "; closed the window still open: " + stillOpen.toStdString());
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

ModalAnswers::ModalAnswers() {
    poll_.setInterval(kPollInterval);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
}

ModalAnswers::~ModalAnswers() {
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " answer(s) never given";
}

ModalAnswers& ModalAnswers::Then(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

bool ModalAnswers::Done() const {
    return answers_.empty() && !answering_ && QApplication::activeModalWidget() == nullptr;
}

void ModalAnswers::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (answering_ || modal == nullptr || !modal->isVisible() ||
        std::find(inAnswer_.begin(), inAnswer_.end(), modal) != inAnswer_.end()) {
        return;
    }
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected modal window: " << Describe(*modal).toStdString();
        Reject(*modal);
        return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answering_ = true;
    // Answered from a timer of its own: an answer that opens a further modal window blocks in it,
    // and this poll must still run there to answer that one.
    QTimer::singleShot(0, [this, answer = std::move(answer), target = QPointer<QWidget>(modal)] {
        answering_ = false;
        if (target) {
            ++gAnswersGiven;
            inAnswer_.push_back(target);
            answer(*target);
            inAnswer_.pop_back();
        }
    });
}

Answer EnterPassphrase(const QString& text, const QString& expectedPrompt, QString* previousEntry) {
    return [=](QWidget& modal) {
        auto* field = modal.findChild<QLineEdit*>(QStringLiteral("Password"));
        if (modal.objectName() != QStringLiteral("PasswordDlg") || field == nullptr) {
            ADD_FAILURE() << "expected the passphrase dialog, got "
                          << Describe(modal).toStdString();
            Reject(modal);
            return;
        }
        EXPECT_EQ(modal.windowTitle(), ToQString(texts::kTitle));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        if (!expectedPrompt.isEmpty()) {
            EXPECT_EQ(modal.findChild<QLabel*>(QStringLiteral("Label1"))->text(), expectedPrompt);
        }
        if (previousEntry != nullptr) {
            *previousEntry = field->text();
        }
        // The dialog comes up with its field's old text selected, so typing replaces it.
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
}

Answer DismissPassphrase(Dismissal how) {
    return [how](QWidget& modal) {
        EXPECT_EQ(modal.objectName(), QStringLiteral("PasswordDlg"));
        if (how == Dismissal::Escape) {
            QTest::keyClick(modal.focusWidget() != nullptr ? modal.focusWidget() : &modal,
                            Qt::Key_Escape);
        } else {
            modal.close();
        }
    };
}

Answer ExpectBox(QMessageBox::Icon icon, const QString& caption, const QString& text, Qt::Key key) {
    return [=](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        if (box == nullptr) {
            ADD_FAILURE() << "expected the box \"" << text.toStdString() << "\", got "
                          << Describe(modal).toStdString();
            Reject(modal);
            return;
        }
        EXPECT_EQ(box->icon(), icon);
        EXPECT_EQ(box->windowTitle(), caption);
        EXPECT_EQ(box->text(), text);
        QTest::keyClick(box, key);
        if (box->isVisible()) {
            ADD_FAILURE() << "the key did not close the box \"" << text.toStdString() << '"';
            Reject(modal);
        }
    };
}

Answer ExpectMessage(const QString& text) {
    return ExpectBox(QMessageBox::NoIcon, ToQString(texts::kTitle), text);
}

Answer ExpectErrorReport(const QString& text) {
    return ExpectBox(QMessageBox::Critical, ToQString(texts::kTitle), text);
}

Answer AnswerSaveChanges(bool yes) {
    return ExpectBox(QMessageBox::Question, ToQString(texts::kConfirmCaption),
                     ToQString(texts::kSaveChanges), yes ? Qt::Key_Return : Qt::Key_Escape);
}

}  // namespace vorlix::gui_test
