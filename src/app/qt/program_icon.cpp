/*
 * Combines two image sizes in one icon, so Qt can pick per request.
 */
#include "app/qt/program_icon.h"

namespace vorlix {

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/vorlix/icons/vorlix-32.png"));
    icon.addFile(QStringLiteral(":/vorlix/icons/vorlix-256.png"));
    return icon;
}

}  // namespace vorlix
