#pragma once

// Keeps Alt chords out of the program's text fields. A widget sees a key only when no shortcut or
// menu mnemonic took it, and Qt's text controls then insert the chord's letter, so a missed Alt+F
// would put a stray "f" into the document. AltGr is no Alt chord: it reaches the program as its
// own level shift (or as Ctrl+Alt on Windows), and the characters typed with it are inserted as
// ever.

#include <QObject>

class QKeyEvent;

namespace vorlix {

// True for a key press that holds Alt (with or without Shift, never Ctrl) and would insert text:
// a printable character, a line break or a tab.
bool IsAltChordText(const QKeyEvent& event);

// Filters the whole application's key presses; installed once, on the application object.
class AltChordFilter : public QObject {
    Q_OBJECT

public:
    explicit AltChordFilter(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vorlix
