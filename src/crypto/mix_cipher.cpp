#include "crypto/mix_cipher.h"

namespace vorlix {}  // namespace vorlix
