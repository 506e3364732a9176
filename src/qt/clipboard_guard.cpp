#include "qt/clipboard_guard.h"

#include <QGuiApplication>

#include "qt/document_editor.h"

namespace vorlix {

ClipboardGuard::ClipboardGuard(const DocumentEditor& editor, QObject* parent)
    : QObject(parent), editor_(editor) {
    clearTimer_.setSingleShot(true);
    connect(&clearTimer_, &QTimer::timeout, this, [this] { ClearIfOwn(QClipboard::Clipboard); });
}

void ClipboardGuard::ClearAfterCopy(std::optional<std::chrono::seconds> delay) {
    delay_ = delay;
    if (!delay_) {
        clearTimer_.stop();
    }
}

void ClipboardGuard::Copied() {
    if (delay_) {
        clearTimer_.start(*delay_);
    }
}

void ClipboardGuard::ClearOwnText() {
    clearTimer_.stop();
    ClearIfOwn(QClipboard::Clipboard);
    ClearIfOwn(QClipboard::Selection);
}

bool ClipboardGuard::HoldsOwnText(QClipboard::Mode mode) const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the window system tells who owns the clipboard (X11, Wayland), whatever this program
    // put there is its own, the find box's text included; elsewhere the editor knows the data it
    // handed over.
    const bool owned =
        mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    return owned || editor_.Published(clipboard->mimeData(mode));
}

void ClipboardGuard::ClearIfOwn(QClipboard::Mode mode) {
    if (HoldsOwnText(mode)) {
        QGuiApplication::clipboard()->clear(mode);
    }
}

}  // namespace vorlix
