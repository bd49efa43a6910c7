// The per-font user data and state that accompany a view's result set, one row per font in the
// order of the font data's rows.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/readerwriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

class TFontInfoRow {
public:
    TFontInfoRow() = default;
    // Reads the row's eleven values in their serialised order.
    explicit TFontInfoRow(foundation::TCustomReader& aReader);

    foundation::TCardinalList TagIds; // filled when the tag text is resolved
    int32_t FontId = 0;               // -1: loaded in the session, not in the catalogue
    int32_t CollectionId = 0;         // -1: no collection
    bool Available = false;
    bool Installed = false;
    bool Loaded = false;
    int32_t FoundryId = 0;
    std::string Foundry;
    int32_t Rating = 0;
    bool Grouped = false;
    bool HasTags = false;
    bool TagsDirty = false;
    std::string TagString; // as delivered: tag ids joined by ","; once resolved: the tag names
    std::string Comment;
    std::string ResPath;
};

class TFontInfoSet : public std::vector<std::unique_ptr<TFontInfoRow>> {
public:
    // Appends one row per serialised row of aBuffer (neither copied nor freed). Read errors are
    // raised; the rows read before one stay in the set.
    bool DeSerialize(const void* aBuffer, uint32_t aSize);
    void Clear() { clear(); }
    int Count() const { return int(size()); }
};

} // namespace app
