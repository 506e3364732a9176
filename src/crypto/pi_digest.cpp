#include "crypto/pi_digest.h"

namespace vorlix {}  // namespace vorlix
