#include "qt/app_pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace vorlix {

void SetApplicationPointer(PointerShape shape) {
    // Qt keeps a stack of override cursors; the program only ever holds one of them.
    if (shape == PointerShape::Default) {
        while (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
        return;
    }
    const QCursor cursor(shape == PointerShape::HourGlass ? Qt::WaitCursor
                                                          : Qt::PointingHandCursor);
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
    }
}

}  // namespace vorlix
