#include "crypto/aes.h"

namespace vorlix {}  // namespace vorlix
