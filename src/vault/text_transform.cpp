#include "vault/text_transform.h"

namespace vorlix {}  // namespace vorlix
