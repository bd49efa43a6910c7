/*
 * Turns vendor tags into 32-bit signatures and finds their entries in a list read from
 * foundries_known. Loading replaces the whole list. Lookups scan it from the start, so among equal
 * signatures the row with the lowest id wins.
 */
#include "service/indexing/known.h"

#include "service/indexing/rules.h"

#include <memory>

namespace service {

uint32_t FoundrySignature(const std::string& aTag) {
    uint32_t signature = 0;
    for (size_t i = 0; i < 4; ++i) {
        // "AB" is filled up with blanks and gives 0x20204241; characters after the fourth are
        // ignored.
        const uint8_t c = i < aTag.size() ? uint8_t(aTag[i]) : uint8_t(' ');
        signature |= uint32_t(c) << (8 * i);
    }
    return signature;
}

void TKnownFoundryList::LoadFromDatabase(TDBConnection& aConn) {
    // Cleared before the query, so a failed load leaves the list empty, not outdated.
    clear();
    std::unique_ptr<TDBQuery> query(aConn.NewQuery());
    std::unique_ptr<TDBResultSet> res = aConn.NewResultSet();
    if (!query->Prepare(
            std::string_view("SELECT foundry_id, signature, process FROM foundries_known ORDER BY id")))
        throw ERuleException(foundation::Format("Failed to prepare query: %s", {aConn.GetLastError()}));
    if (!query->Execute(res.get()))
        throw ERuleException(foundation::Format("Failed to execute query: %s", {aConn.GetLastError()}));
    TDBRow* row;
    while (res->FetchRow(row)) {
        TKnownFoundryEntry entry;
        entry.FoundryId = row->GetFieldByIndex(0)->GetIsNull() ? 0 : row->GetFieldByIndex(0)->GetAsInteger();
        // New tags are bound as int32_t, so a signature with its top bit set can come back
        // negative. The cast restores it: -1 becomes 0xFFFFFFFF.
        entry.Signature = uint32_t(row->GetFieldByIndex(1)->GetAsInt64());
        entry.Process = row->GetFieldByIndex(2)->GetAsWideString() == "Y";
        push_back(entry);
    }
}

// Vendor tags are read upper-cased, while the known list keeps them as registered ("PfEd"): letters
// compare without case, an exact entry first.
static uint32_t FoldedSignature(uint32_t aSignature) {
    // "PfEd" is 0x64456650 and folds to 0x44454650; bytes outside a to z stay as they are.
    uint32_t folded = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(aSignature >> (8 * i));
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
        folded |= uint32_t(c) << (8 * i);
    }
    return folded;
}

bool TKnownFoundryList::GetFoundry(uint32_t aSignature, TKnownFoundryEntry& aEntry) const {
    for (const auto& e : *this)
        if (e.Signature == aSignature) {
            aEntry = e;
            return true;
        }
    // Reached only without an exact match. If this pass fails too, aEntry is left untouched.
    const uint32_t folded = FoldedSignature(aSignature);
    for (const auto& e : *this)
        if (FoldedSignature(e.Signature) == folded) {
            aEntry = e;
            return true;
        }
    return false;
}

int32_t TKnownFoundryList::FoundryIdOf(uint32_t aSignature) const {
    TKnownFoundryEntry entry;
    // A known tag whose foundry_id is null gives 0, not 1.
    return GetFoundry(aSignature, entry) ? entry.FoundryId : 1;
}

} // namespace service
