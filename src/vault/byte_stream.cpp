#include "vault/byte_stream.h"

namespace vorlix {}  // namespace vorlix
