#pragma once

// Keeps the document's text from outliving Vorlix on the clipboard. When the program ends, the
// clipboard and the primary selection (X11's middle-button paste) are emptied where they still
// hold text that Vorlix put there; what another program put there since is never touched. On
// request, the clipboard is also emptied a set time after each copy or cut, again only while it
// still holds what Vorlix put there.

#include <QClipboard>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

namespace vorlix {

class DocumentEditor;

class ClipboardGuard : public QObject {
    Q_OBJECT

public:
    explicit ClipboardGuard(const DocumentEditor& editor, QObject* parent = nullptr);

    // How long after a copy the clipboard is emptied; nullopt: only when the program ends.
    void ClearAfterCopy(std::optional<std::chrono::seconds> delay);
    // A copy or cut has put the editor's selection on the clipboard.
    void Copied();
    // Empties the clipboard and the primary selection where they still hold Vorlix's text.
    void ClearOwnText();
    // Whether the clipboard (or the primary selection) holds text that Vorlix put there.
    bool HoldsOwnText(QClipboard::Mode mode) const;

private:
    void ClearIfOwn(QClipboard::Mode mode);

    const DocumentEditor& editor_;
    std::optional<std::chrono::seconds> delay_;
    QTimer clearTimer_;
};

}  // namespace vorlix
