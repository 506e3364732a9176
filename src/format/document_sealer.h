#pragma once

// A vault format's encryption as the tool drives it when it writes a vault: the document goes in
// a piece at a time, and the vault's text comes out through the writer the sealer was made with.

#include <functional>
#include <memory>
#include <string_view>

namespace vorlix {

class DocumentSealer {
public:
    virtual ~DocumentSealer() = default;
    virtual void Add(std::string_view document) = 0;
    // Writes what is left of the vault text; nothing may be added afterwards.
    virtual void Finish() = 0;
};

using VaultTextWriter = std::function<void(std::string_view vaultText)>;
// Makes the sealer of one vault, once, writing to the writer given.
using SealerMaker = std::function<std::unique_ptr<DocumentSealer>(VaultTextWriter write)>;

}  // namespace vorlix
