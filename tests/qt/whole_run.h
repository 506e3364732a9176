#pragma once

// A whole run of the program through its real windows, in a fresh current directory, and the vault
// file it leaves behind.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qt/document_editor.h"
#include "qt/program.h"
#include "qt/qt_text.h"
#include "editor/texts.h"
#include "gui_driver.h"
#include "format/classic/vault_document.h"
#include "storage/vault_file.h"

namespace vorlix::gui_test {

class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(settings_.isValid());
        // Each run starts from the default settings, and what it keeps stays with it.
        previousSettings_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    }

    void TearDown() override {
        program_.reset();
        QDir::setCurrent(previous_);
        qputenv("XDG_CONFIG_HOME", previousSettings_);
    }

    // Starts the program as its entry does, and lets the prompt flow take every answer given so
    // far.
    void Start() {
        program_ = std::make_unique<Program>();
        QObject::connect(&Window(), &MainWindow::Closed, [this] { ended_ = true; });
        program_->Show();
        ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the windows of the start"));
        ActivateWindow();
    }

    // Gives the main window the activation that a window manager gives it back when a modal window
    // closes; the offscreen platform leaves no window active then, and shortcuts need an active
    // one.
    void ActivateWindow() {
        if (ended_ || QApplication::activeWindow() == &Window()) {
            return;
        }
        Window().activateWindow();
        ASSERT_TRUE(RunUntil([this] { return QApplication::activeWindow() == &Window(); },
                             "the main window to become active"));
    }

    MainWindow& Window() { return program_->MainForm(); }
    DocumentEditor& Editor() { return Window().EditorWidget(); }
    QAction* Action(const char* name) {
        return Window().findChild<QAction*>(QString::fromLatin1(name));
    }

    // A key as the user presses it in the main window: shortcuts first, then the focused widget.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        ActivateWindow();
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : &Window(), static_cast<Qt::Key>(key),
                        modifiers);
    }

    // Ends the run with Ctrl+F4 after the given answers.
    void Exit() {
        Press(Qt::Key_F4);
        ASSERT_TRUE(RunUntil([this] { return answers_.Done() && ended_; },
                             "the answered windows and the end of the run"));
    }

    static void WriteRawVault(std::string_view bytes) {
        std::ofstream(std::string(kVaultFileName), std::ios::binary) << bytes;
    }

    static void WriteVault(std::string_view passphrase, std::string_view document) {
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        WriteRawVault(EncryptDocumentText(document, key));
    }

    static std::optional<std::string> ReadRawVault() {
        std::ifstream file(std::string(kVaultFileName), std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The document in the vault file, or nothing when the passphrase does not open it.
    static std::optional<std::string> ReadVault(std::string_view passphrase) {
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        const DecryptedDocument decrypted = DecryptVaultText(ReadRawVault().value_or(""), key);
        if (decrypted.outcome != OpenOutcome::Opened) {
            return std::nullopt;
        }
        return decrypted.document;
    }

    // Opens a vault holding document under "pw".
    void StartOn(std::string_view document) {
        WriteVault("pw", document);
        answers_.Then(EnterPassphrase("pw"));
        Start();
        ASSERT_TRUE(Window().Form().DocumentOpen());
    }

    // A new vault's passphrase: typed at "Enter NEW passphrase", then alike at its repetition.
    void AnswerNewPassphrase(const QString& text) {
        answers_.Then(EnterPassphrase(text, ToQString(texts::kNewPassphrasePrompt)))
            .Then(EnterPassphrase(text, ToQString(texts::kRepeatNewPassphrasePrompt)));
    }

    ModalAnswers answers_;
    bool ended_ = false;
    std::unique_ptr<Program> program_;

    QTemporaryDir settings_;  // XDG_CONFIG_HOME of the run

private:
    QTemporaryDir folder_;
    QString previous_;
    QByteArray previousSettings_;
};

}  // namespace vorlix::gui_test
