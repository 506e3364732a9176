/*
 * Strictly parses an address and passes it to the desktop only if valid.
 */
#include "qt/open_url.h"

#include <QDesktopServices>
#include <QUrl>

namespace vorlix {

bool OpenUrl(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid() && QDesktopServices::openUrl(address);
}

}  // namespace vorlix
