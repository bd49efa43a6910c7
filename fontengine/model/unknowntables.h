// The raw tables a font keeps beyond its import: tables the model does not interpret, and the
// TrueType hinting tables.
#pragma once

#include "fontengine/model/tables/tablehinting.h"
#include "fontengine/model/tables/tableunknown.h"

#include <memory>
#include <vector>

namespace fontengine {

template <class T> class TRawTableList {
public:
    void Add(std::unique_ptr<T> aTable) { fTables.push_back(std::move(aTable)); }
    void Assign(const TRawTableList& aSource);
    int Count() const { return int(fTables.size()); }
    T* Get(int aIndex) const { return fTables.at(size_t(aIndex)).get(); }
    void Clear() { fTables.clear(); }
    // Project form: int32 version 2, int32 count, then per table its tag and its counted bytes.
    void SaveToStream(foundation::TStream& aStream) const;
    // Appends to the tables present; a block of version 1 holds no tables.
    void LoadFromStream(foundation::TStream& aStream);

protected:
    std::vector<std::unique_ptr<T>> fTables;
};

class TUnknownTables : public TRawTableList<TTableUnknown> {
public:
    // Exact tags: same length and characters.
    TTableUnknown* TableByTag(const TTag& aTag) const;
    void RemoveTable(const TTag& aTag);
};

class THintingTables : public TRawTableList<TTableHinting> {};

} // namespace fontengine
