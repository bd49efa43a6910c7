// The remote font operation list: the work of a session step as it travels to the session client
// and back. Shared with the client library.
#pragma once

#include "service/payloads/fontoperation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

class TRemoteFontOpItem {
public:
    TRemoteFontOpItem() = default;
    TRemoteFontOpItem(int32_t aFontId, int32_t aStatus, TFontOperationFlags aOpFlags, std::string aOldPath,
                      std::string aNewPath)
        : fFontOpId(aFontId), fStatus(aStatus), fOpFlags(aOpFlags), fOldPath(std::move(aOldPath)),
          fNewPath(std::move(aNewPath)) {}

    int32_t fFontOpId = 0;
    int32_t fStatus = ifsProcessing;
    TFontOperationFlags fOpFlags = 0;
    std::string fOldPath, fNewPath;
    std::string fPath1, fPath2;
    int32_t fSize1 = 0, fSize2 = 0;
    std::string fBlob1, fBlob2; // owned contents of the streams to save
};

class TRemoteFontOpList : public std::vector<std::unique_ptr<TRemoteFontOpItem>> {
public:
    // The count and the items, never the stream part.
    std::string Serialize() const;
    // Reads items with their stream parts; false at the first error, keeping the items read.
    bool DeSerialize(const void* aBuffer, size_t aSize);
    bool DeSerialize(std::string_view aBytes) { return DeSerialize(aBytes.data(), aBytes.size()); }
};

} // namespace service
