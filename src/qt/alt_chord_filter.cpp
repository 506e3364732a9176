/*
 * Swallows a key press bound for a text field when it is an Alt chord that would insert something,
 * and leaves other events to the base class.
 */
#include "qt/alt_chord_filter.h"

#include <QKeyEvent>
#include <QWidget>

namespace vorlix {

bool IsAltChordText(const QKeyEvent& event) {
    if (!event.modifiers().testFlag(Qt::AltModifier) ||
        event.modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
    // Enter and Tab are told by their key, because isPrint rejects the control characters they
    // carry. Alt+F has the text "f" and counts as a chord, while Alt+Left has no text and passes.
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return !event.text().isEmpty() && event.text().front().isPrint();
    }
}

AltChordFilter::AltChordFilter(QObject* parent) : QObject(parent) {}

bool AltChordFilter::eventFilter(QObject* watched, QEvent* event) {
    // Only text fields: an open menu takes Alt+letter for its own items' mnemonics.
    if (event->type() == QEvent::KeyPress) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->testAttribute(Qt::WA_InputMethodEnabled) &&
            IsAltChordText(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vorlix
