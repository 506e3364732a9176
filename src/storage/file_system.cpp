#include "storage/file_system.h"

#include <random>

namespace vorlix {

void FileSystem::RemoveAbandoned(const std::filesystem::path& /*folder*/,
                                 std::string_view /*namePrefix*/) {}

std::filesystem::path FreshTemporaryName(const std::filesystem::path& folder,
                                         std::string_view namePrefix) {
    static constexpr std::string_view kCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    std::string name(namePrefix);
    for (int i = 0; i < 8; ++i) {
        name += kCharacters[pick(random)];
    }
    // The prefix is UTF-8 on every system: the name is made from it as such.
    return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace vorlix
