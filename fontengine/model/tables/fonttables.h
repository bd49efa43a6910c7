// The table directory of one import: the table objects in ascending tag order.
#pragma once

#include "fontengine/base/tablebase.h"
#include "fontengine/model/tables/preferredtableoffsetorder.h"

#include <memory>
#include <vector>

namespace fontengine {

class TFontTables {
public:
    // Takes ownership; raises "Table %s already exists!" (and keeps nothing) for a second tag.
    void Add(std::unique_ptr<TFontTable> aTable);
    TFontTable* TableByName(const TTag& aTableTag) const;
    template <class T> T* Table(const TTag& aTableTag) const {
        return dynamic_cast<T*>(TableByName(aTableTag));
    }
    TFontTable* Get(int aIndex) const { return fTables[CheckIndex(aIndex)].get(); }
    TFontTable* operator[](int aIndex) const { return Get(aIndex); }
    int Count() const { return int(fTables.size()); }
    void Delete(int aIndex);
    std::unique_ptr<TFontTable> Extract(int aIndex);
    void DeleteTableByName(const TTag& aTableTag);
    std::unique_ptr<TFontTable> ExtractTableByName(const TTag& aTableTag);
    void RemoveEmptyTables();
    void Clear();
    // Items first for the tags of the list in its order (exact case), then every other table in
    // directory order.
    void InitialisePreferredTableOffsetOrder(const std::vector<std::string>& aTags);
    TPreferredTableOffsetOrder& PreferredTableOffsetOrder() { return fPreferredTableOffsetOrder; }

private:
    size_t CheckIndex(int aIndex) const;
    int IndexOf(const TTag& aTableTag) const;

    std::vector<std::unique_ptr<TFontTable>> fTables;
    TPreferredTableOffsetOrder fPreferredTableOffsetOrder;
};

} // namespace fontengine
