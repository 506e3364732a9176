#pragma once

// A vault format's encryption of one document as a writer drives it: the document goes in a piece
// at a time, and the vault's text comes out through the writer the sealer was made with
// (MakeDocumentSealer in vault_text.h makes the sealer of either format).

#include <functional>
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

}  // namespace vorlix
