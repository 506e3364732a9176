#include "vault/vault_document.h"

namespace vorlix {}  // namespace vorlix
