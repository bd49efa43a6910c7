// The counters behind the automatic names the model gives features and lookups: one running count
// per feature tag or lookup type code, entries in order of first use.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fontengine {

struct TFeatureNamingEntry {
    uint32_t Feature = 0; // the feature tag as a 32-bit value
    int32_t Count = 0;
    uint32_t Key() const { return Feature; }
};

struct TLookupNamingEntry {
    uint32_t LookupType = 0; // the lookup type code
    int32_t Count = 0;
    uint32_t Key() const { return LookupType; }
};

template <class TEntry> class TNamingCounter {
public:
    // 1 for a new key, else the key's count after the increment.
    int32_t IncGetCount(uint32_t aKey) {
        for (auto& entry : fEntries)
            if (entry.Key() == aKey) return ++entry.Count;
        TEntry& entry = fEntries.emplace_back();
        entry = TEntry{aKey, 1};
        return 1;
    }
    // 0 for an unknown key.
    int32_t GetCount(uint32_t aKey) const {
        for (const auto& entry : fEntries)
            if (entry.Key() == aKey) return entry.Count;
        return 0;
    }

private:
    std::vector<TEntry> fEntries;
};

// Keyed by the feature tag as a 32-bit value.
class TFeatureNamingCounter : public TNamingCounter<TFeatureNamingEntry> {};

// Keyed by the lookup type code.
class TLookupNamingCounter : public TNamingCounter<TLookupNamingEntry> {
public:
    using TNamingCounter::IncGetCount;
    template <class TLookup> int32_t IncGetCount(const TLookup& aLookup) {
        return IncGetCount(uint32_t(aLookup.GetLookupType()));
    }
};

} // namespace fontengine
