#pragma once

// The program's look on top of the platform's style: dialog buttons carry their text only, as the
// passphrase, find and About dialogs' buttons do, and message boxes show the program's own icons,
// drawn for each common scale so that none is a scaled-up picture.

#include <QProxyStyle>

namespace vorlix {

class ProgramStyle : public QProxyStyle {
    Q_OBJECT

public:
    // On top of the style named baseStyle (the one the application would use otherwise).
    explicit ProgramStyle(const QString& baseStyle);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Gives the application the program's style, unless it has it already.
void UseProgramStyle();

}  // namespace vorlix
