// A passphrase beyond ASCII typed into the real prompt: the vault it opens was sealed by an
// independent implementation of the vault format under the passphrase's UTF-8 bytes.

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "whole_run.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using namespace gui_test;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Types text into the passphrase field as a keyboard layout with its letters delivers them, each
// character the text of one key, then presses Enter. QTest's own typing knows ASCII keys only.
Answer TypePassphrase(const QString& text) {
    return [text](QWidget& modal) {
        auto* field = modal.findChild<QLineEdit*>(QStringLiteral("Password"));
        ASSERT_NE(field, nullptr) << "expected the passphrase dialog";
        for (const char32_t character : text.toUcs4()) {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown,
                                QString::fromUcs4(&character, 1), Qt::NoModifier);
        }
        QTest::keyClick(field, Qt::Key_Return);
    };
}

TEST_F(WholeRun, PassphraseBeyondAsciiTypedIntoThePromptOpensItsVault) {
    // "pässwörd – €uro" and two Japanese letters: Latin-1 holds some of them, Windows-1252 more,
    // only UTF-8 all. Any other conversion gives other bytes, and another key.
    const fs::path vector = fs::path(VORLIX_TEST_DATA_DIR) / "vectors" / "utf8-passphrase";
    const std::string passphrase = ReadFile(vector / "passphrase.bin");
    ASSERT_FALSE(passphrase.empty());
    fs::copy_file(vector / "Vorlix.bin", std::string(kVaultFileName));
    answers_.Then(TypePassphrase(QString::fromUtf8(passphrase)));
    Start();
    ASSERT_TRUE(Window().Form().DocumentOpen());
    EXPECT_EQ(Editor().Document(), ReadFile(vector / "document.bin"));
    Exit();
}

}  // namespace
}  // namespace vorlix
