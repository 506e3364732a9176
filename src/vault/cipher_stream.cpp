#include "vault/cipher_stream.h"

namespace vorlix {}  // namespace vorlix
