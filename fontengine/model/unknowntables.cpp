/*
 * Copies, saves and loads lists of raw font tables for the two table types instantiated below.
 * Saving writes a version, a count, then each table's tag and bytes; loading reads that order back
 * and appends, while Assign first empties the list and then builds new table objects.
 */
#include "fontengine/model/unknowntables.h"

namespace fontengine {

template <class T> void TRawTableList<T>::Assign(const TRawTableList& aSource) {
    fTables.clear();
    for (const auto& source : aSource.fTables) {
        auto table = std::make_unique<T>(source->TableTag());
        table->Assign(*source);
        fTables.push_back(std::move(table));
    }
}

template <class T> void TRawTableList<T>::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, 2);
    WriteInteger(aStream, Count());
    for (const auto& table : fTables) {
        WriteTag(aStream, table->TableTag());
        table->SaveToStreamEx(aStream);
    }
}

template <class T> void TRawTableList<T>::LoadFromStream(foundation::TStream& aStream) {
    if (ReadInteger(aStream) == 1) return;
    const int32_t count = ReadInteger(aStream);
    // Every table takes at least eight bytes.
    if (count > 0 && !HasBytes(aStream, count, 8)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        auto table = std::make_unique<T>(ReadTag(aStream));
        T& added = *table;
        // The table joins the list before its bytes are read, so if reading throws, the list keeps
        // the tables read so far and this one.
        fTables.push_back(std::move(table));
        added.LoadFromStreamEx(aStream);
    }
}

template class TRawTableList<TTableUnknown>;
template class TRawTableList<TTableHinting>;

TTableUnknown* TUnknownTables::TableByTag(const TTag& aTag) const {
    // With duplicate tags the first one is returned, whereas RemoveTable drops them all.
    for (const auto& table : fTables)
        if (table->TableTag() == aTag) return table.get();
    return nullptr;
}

void TUnknownTables::RemoveTable(const TTag& aTag) {
    std::erase_if(fTables, [&](const auto& aTable) { return aTable->TableTag() == aTag; });
}

} // namespace fontengine
