#pragma once

// Hands a web address to the user's default browser.

#include <QString>

namespace vorlix {

// True when the system accepted the address and started the browser on it; false otherwise,
// an address that is not a valid URL included.
bool OpenUrl(const QString& url);

}  // namespace vorlix
