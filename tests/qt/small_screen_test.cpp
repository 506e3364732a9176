// Every window of the program on a screen too small for the main window: CTest runs this program
// with 150 % scaling on 1280 by 900 pixels (853 by 600 in the program's own pixels), once by a
// larger font resolution and once by a device pixel ratio of 1.5, and once on 1024 by 768, where
// the find dialog beside the main window would cross the right edge.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <string>
#include <string_view>

#include "editor/texts.h"
#include "qt/find_dialog.h"
#include "qt/qt_text.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;

void ExpectInsideTheScreen(const QWidget& window) {
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.objectName().toStdString() << " at " << window.frameGeometry().x() << ','
        << window.frameGeometry().y() << " size " << window.frameGeometry().width() << 'x'
        << window.frameGeometry().height() << " outside " << available.width() << 'x'
        << available.height();
}

Answer ExpectInsideThen(Answer answer) {
    return [answer](QWidget& modal) {
        ExpectInsideTheScreen(modal);
        answer(modal);
    };
}

// The prompt line is shown whole, inside the passphrase dialog and clear of the field below it.
Answer ExpectPromptInsideThen(const QString& prompt, Answer answer) {
    return [prompt, answer](QWidget& modal) {
        const auto* label = modal.findChild<QLabel*>(QStringLiteral("Label1"));
        const auto* field = modal.findChild<QLineEdit*>(QStringLiteral("Password"));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(label->text(), prompt);
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the prompt line is cut";
        EXPECT_TRUE(modal.rect().contains(label->geometry()))
            << "prompt at " << label->x() << ',' << label->y() << " size " << label->width() << 'x'
            << label->height() << " in a dialog of " << modal.width() << 'x' << modal.height();
        EXPECT_TRUE(modal.rect().contains(field->geometry()));
        EXPECT_LE(label->geometry().bottom(), field->geometry().top());
        answer(modal);
    };
}

TEST_F(WholeRun, BothPassphrasePromptsLieInsideTheirDialog) {
    // The first start asks for a new passphrase, the next one for the vault's.
    for (const std::string_view prompt : {texts::kNewPassphrasePrompt, texts::kPassphrasePrompt}) {
        SCOPED_TRACE(std::string(prompt));
        ended_ = false;
        answers_.Then(ExpectPromptInsideThen(ToQString(prompt), EnterPassphrase("pw")));
        if (prompt == texts::kNewPassphrasePrompt) {
            answers_.Then(ExpectPromptInsideThen(ToQString(texts::kRepeatNewPassphrasePrompt),
                                                 EnterPassphrase("pw")));
        }
        Start();
        ASSERT_TRUE(Window().Form().DocumentOpen());
        Exit();
        program_.reset();
    }
}

TEST_F(WholeRun, EveryWindowLiesInsideTheScreen) {
    WriteVault("pw", "abc");
    answers_.Then(ExpectInsideThen(EnterPassphrase("pw")));
    Start();
    ASSERT_TRUE(Window().Form().DocumentOpen());
    ExpectInsideTheScreen(Window());
    const QRect available = Window().screen()->availableGeometry();
    if (available.height() < 649) {
        // One pixel less at a fractional scale, where the frame's size is rounded.
        EXPECT_GE(Window().frameGeometry().height(), available.height() - 1) << "shrunk to fit";
    }
    EXPECT_LE(std::abs(Window().frameGeometry().center().x() - available.center().x()), 1);

    auto& find = Window().FindDialogWidget();
    Press(Qt::Key_F);
    ASSERT_TRUE(find.isVisible());
    ExpectInsideTheScreen(find);
    auto* searchText = find.findChild<QLineEdit*>(QStringLiteral("SearchText"));
    QTest::keyClicks(searchText, QStringLiteral("zz"));
    answers_.Then(ExpectInsideThen(ExpectMessage(ToQString(texts::kNotFound))));
    QTest::keyClick(searchText, Qt::Key_Return);
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the \"not found\" box"));

    answers_.Then(
        ExpectInsideThen([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); }));
    Press(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the About dialog"));
    Exit();
}

}  // namespace
}  // namespace vorlix
