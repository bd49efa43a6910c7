// The order in which a writer lays out the data of a directory's tables.
#pragma once

#include "fontengine/base/tablebase.h"

#include <memory>
#include <vector>

namespace fontengine {

struct TPreferredTableOffsetOrderItem {
    TFontTable* FontTable = nullptr; // not owned
    uint16_t OffsetTableIndex = 0;   // the table's index in the directory
};

class TPreferredTableOffsetOrder {
public:
    void Add(std::unique_ptr<TPreferredTableOffsetOrderItem> aItem) { fList.push_back(std::move(aItem)); }
    void Clear() { fList.clear(); }
    TPreferredTableOffsetOrderItem& Get(int aIndex) const;
    TPreferredTableOffsetOrderItem& operator[](int aIndex) const { return Get(aIndex); }
    int Count() const { return int(fList.size()); }

private:
    std::vector<std::unique_ptr<TPreferredTableOffsetOrderItem>> fList;
};

} // namespace fontengine
