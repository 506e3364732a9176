#include "app/main_form.h"

namespace vorlix {}  // namespace vorlix
