#include "storage/file_system.h"

namespace vorlix {

void FileSystem::RemoveAbandoned(const std::filesystem::path& /*folder*/,
                                 std::string_view /*namePrefix*/) {}

}  // namespace vorlix
