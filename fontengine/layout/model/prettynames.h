// The counters behind the automatic names the model gives features and lookups: one running count
// per feature tag or lookup type code, entries in order of first use.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fontengine {

template <class TKey> class TNamingCounter {
public:
    // 1 for a new key, else the key's count after the increment.
    int32_t IncGetCount(TKey aKey) {
        for (auto& entry : fEntries)
            if (entry.first == aKey) return ++entry.second;
        fEntries.emplace_back(aKey, 1);
        return 1;
    }
    // 0 for an unknown key.
    int32_t GetCount(TKey aKey) const {
        for (const auto& entry : fEntries)
            if (entry.first == aKey) return entry.second;
        return 0;
    }

private:
    std::vector<std::pair<TKey, int32_t>> fEntries;
};

// Keyed by the feature tag as a 32-bit value.
class TFeatureNamingCounter : public TNamingCounter<uint32_t> {};

// Keyed by the lookup type code.
class TLookupNamingCounter : public TNamingCounter<uint32_t> {
public:
    using TNamingCounter::IncGetCount;
    template <class TLookup> int32_t IncGetCount(const TLookup& aLookup) {
        return IncGetCount(uint32_t(aLookup.GetLookupType()));
    }
};

} // namespace fontengine
