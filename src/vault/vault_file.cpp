#include "vault/vault_file.h"

namespace vorlix {}  // namespace vorlix
