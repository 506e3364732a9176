// File > Change Passphrase through its real dialog, worked by the keyboard alone: entries that
// differ are refused and the dialog comes back, and the vault changes from the classic format to
// the strong one and back.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "editor/texts.h"
#include "format/age/age_vault.h"
#include "qt/qt_text.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;

// Types first into the dialog's first field and second into the next, Tab between them, then
// Tab to the strong protection box, Space when toggle, and Enter. strongAtOpening: the box as the
// dialog came up.
Answer ChangeByKeyboard(const QString& first, const QString& second, bool strongAtOpening,
                        bool toggle) {
    return [=](QWidget& modal) {
        if (modal.objectName() != QStringLiteral("ChangePassphraseDlg")) {
            ADD_FAILURE() << "expected the Change Passphrase dialog, got "
                          << modal.windowTitle().toStdString();
            modal.close();
            return;
        }
        EXPECT_EQ(modal.windowTitle(), ToQString(texts::kChangePassphraseCaption));
        auto* box = modal.findChild<QCheckBox*>(QStringLiteral("StrongProtection"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), strongAtOpening);
        EXPECT_EQ(modal.findChild<QLabel*>(QStringLiteral("StrongProtectionExplained"))->text(),
                  ToQString(texts::kStrongProtectionExplained));
        for (const char* name : {"NewPassphrase", "RepeatedPassphrase"}) {
            const auto* field = modal.findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            EXPECT_EQ(field->echoMode(), QLineEdit::Password) << name;
            EXPECT_TRUE(field->text().isEmpty()) << name << " holds an earlier entry";
        }
        ASSERT_EQ(modal.focusWidget()->objectName(), QStringLiteral("NewPassphrase"));
        QTest::keyClicks(modal.focusWidget(), first);
        QTest::keyClick(modal.focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(modal.focusWidget(), second);
        QTest::keyClick(modal.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(modal.focusWidget(), box);
        if (toggle) {
            QTest::keyClick(modal.focusWidget(), Qt::Key_Space);
        }
        QTest::keyClick(modal.focusWidget(), Qt::Key_Return);
    };
}

// The document of the strong vault in the folder, or nothing when there is none it opens.
std::optional<std::string> ReadStrongVault(std::string_view passphrase) {
    std::ifstream file(std::string(kVaultFileName), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    if (DetectVaultFormat(std::string_view(bytes).substr(0, kVaultFormatProbeLength)) !=
        VaultFormat::Age) {
        return std::nullopt;
    }
    AgePassphrase key(passphrase);
    AgeDecryptedDocument opened = DecryptAgeDocument(bytes, key);
    if (opened.outcome != OpenOutcome::Opened) {
        return std::nullopt;
    }
    return opened.document;
}

TEST_F(WholeRun, ChangePassphraseRefusesDifferingEntriesAndSwitchesTheFormatBothWays) {
    StartOn("notes");
    // A quick derivation: the real one's cost is the bench's business.
    Window().Form().UseAgeWorkFactor(10);
    QAction* change = Action("DoChangePassphrase");
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isEnabled());

    answers_.Then(ChangeByKeyboard("strong one", "strong oen", false, true))
        .Then(ExpectMessage(ToQString(texts::kPassphrasesDiffer)))
        .Then(ChangeByKeyboard("strong one", "strong one", true, false));
    change->trigger();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the change to the strong format"));
    EXPECT_EQ(ReadStrongVault("strong one"), "notes");

    answers_.Then(ChangeByKeyboard("classic one", "classic one", true, true));
    change->trigger();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the change to the classic format"));
    EXPECT_EQ(ReadVault("classic one"), "notes");
    Exit();
}

}  // namespace
}  // namespace vorlix
