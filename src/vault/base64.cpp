#include "vault/base64.h"

namespace vorlix {}  // namespace vorlix
