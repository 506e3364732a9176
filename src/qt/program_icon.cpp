#include "qt/program_icon.h"

namespace vorlix {

QIcon ProgramIcon() {
    // Every size drawn for it, so that title bars and task bars pick a sharp one instead of
    // scaling a far bigger or smaller picture.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(
            QStringLiteral(":/vorlix/icons/hicolor/%1x%1/apps/org.example.vorlix.png").arg(size));
    }
    return icon;
}

}  // namespace vorlix
