// The known sfnt tables: each tag's kind number and description, and the one place that says
// which table class reads a tag.
#pragma once

#include "fontengine/base/tablebase.h"

#include <cstdint>

namespace fontengine {

struct TKnownTable {
    const char* Tag;
    uint8_t Kind;
    const char* Description;
};

constexpr int cKnownTableCount = 96;
extern const TKnownTable cKnownTables[cKnownTableCount];

// The kind of the first four characters of a tag (exact case, trailing spaces count); 0 when the
// registry does not hold it.
uint8_t TableKindOfTag(const TTag& aTag);

// The class that reads a table of this tag, or nullptr when the model keeps the tag as raw bytes
// of its own choosing (the importer decides between dropping it and keeping it unknown).
TFontTableClass TableClassOfTag(const TTag& aTag);
// The class of the tag, or the raw unknown-table class: every tag gets an object.
std::unique_ptr<TFontTable> CreateFontTableOfTag(const TTag& aTag);

} // namespace fontengine
