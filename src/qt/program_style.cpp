/*
 * Wraps the platform's style in a proxy that answers for itself whether dialog buttons have icons
 * and which pictures the four message box kinds show, and passes other requests on to the base
 * style. UseProgramStyle puts the wrapper in place.
 */
#include "qt/program_style.h"

#include <QApplication>
#include <QIcon>

namespace vorlix {

namespace {

// Fills kind and each size into the resource name, so "warning" at 48 gives
// message-warning-48.png. kind must match a name in the resources, since addFile reports no
// failure.
QIcon MessageIcon(const char* kind) {
    QIcon icon;
    for (const int size : {32, 48, 64, 96}) {
        icon.addFile(
            QStringLiteral(":/vorlix/icons/message-%1-%2.png").arg(QLatin1String(kind)).arg(size));
    }
    return icon;
}

}  // namespace

ProgramStyle::ProgramStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

int ProgramStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    // A style hint is an int, and 0 here means no.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                 const QWidget* widget) const {
    switch (standardIcon) {
        case SP_MessageBoxQuestion:
            return MessageIcon("question");
        case SP_MessageBoxCritical:
            return MessageIcon("critical");
        case SP_MessageBoxWarning:
            return MessageIcon("warning");
        case SP_MessageBoxInformation:
            return MessageIcon("information");
        default:
            return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

void UseProgramStyle() {
    if (qobject_cast<ProgramStyle*>(QApplication::style()) == nullptr) {
        // The application takes the new style over and deletes the old one; the new one makes
        // its own copy of the style it builds on.
        QApplication::setStyle(new ProgramStyle(QApplication::style()->name()));
    }
}

}  // namespace vorlix
