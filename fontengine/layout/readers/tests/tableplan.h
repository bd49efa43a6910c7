// Crafted GSUB/GPOS tables from a short description, for the readers' error paths and edge cases.
#pragma once

#include "fontengine/layout/readers/tests/readertestutil.h"

#include <optional>

namespace readertest {

struct TLangPlan {
    std::string Tag; // "" for the default language system
    // Indices into the plan's Features, written unchecked, so a test can name a feature that does
    // not exist.
    std::vector<int> Features;
    // 0xFFFF is OpenType's value for no required feature.
    int Required = 0xFFFF;
};

struct TScriptPlan {
    std::string Tag;
    std::vector<TLangPlan> Languages;
};

struct TFeaturePlan {
    std::string Tag;
    // Indices into the LookupList as written, extra entries included: behind a first lookup with
    // one extra entry, the second lookup of the plan has index 2.
    std::vector<int> Lookups;
    std::string Params = {}; // FeatureParams bytes, none when empty
};

struct TLookupPlan {
    int Type = 1;
    int Flags = 0;
    std::vector<std::string> SubTables; // bytes of each subtable
    // Reaches the table only when Flags has bit 0x10.
    int MarkFilteringSet = 0;
    // LookupList entries that point at this Lookup table again.
    int ExtraEntries = 0;
};

struct TTablePlan {
    int Major = 1, Minor = 0;
    std::vector<TScriptPlan> Scripts;
    std::vector<TFeaturePlan> Features;
    std::vector<TLookupPlan> Lookups;
    std::string FeatureVariations; // appended bytes; the header points at them for version 1.1
    std::string Trailer;           // bytes right after the header (a 1.0 table ignores them)
};

// Offsets are reserved as slots and patched once the position of their target is known, each
// counted from the start of the table that holds it. Tags and indices go out in plan order without
// sorting or checks, which is what lets a plan describe a broken table.
inline std::string BuildTable(const TTablePlan& aPlan) {
    TTableBuilder b;
    b.U16(uint32_t(aPlan.Major)).U16(uint32_t(aPlan.Minor));
    const size_t scriptSlot = b.Slot16(), featureSlot = b.Slot16(), lookupSlot = b.Slot16();
    std::optional<size_t> variationsSlot;
    // With version 1.1 and no FeatureVariations bytes, the offset is still written and points at
    // the very end of the table.
    if (aPlan.Minor == 1) variationsSlot = b.Slot32();
    b.Raw(aPlan.Trailer);

    // LookupList
    b.Here16(lookupSlot, 0);
    const size_t lookupList = b.Size();
    int entries = 0;
    for (auto& lookup : aPlan.Lookups)
        entries += 1 + lookup.ExtraEntries;
    b.U16(uint32_t(entries));
    // One group of slots for each planned lookup: the entry of its own plus the extra ones.
    std::vector<std::vector<size_t>> lookupSlots;
    for (auto& lookup : aPlan.Lookups) {
        lookupSlots.emplace_back();
        for (int i = 0; i <= lookup.ExtraEntries; ++i)
            lookupSlots.back().push_back(b.Slot16());
    }
    // A Lookup table is written once however many entries name it; all the slots of its group get
    // the same offset.
    for (size_t l = 0; l < aPlan.Lookups.size(); ++l) {
        auto& lookup = aPlan.Lookups[l];
        for (size_t slot : lookupSlots[l])
            b.Here16(slot, lookupList);
        const size_t start = b.Size();
        b.U16(uint32_t(lookup.Type)).U16(uint32_t(lookup.Flags)).U16(uint32_t(lookup.SubTables.size()));
        std::vector<size_t> subSlots;
        for (size_t s = 0; s < lookup.SubTables.size(); ++s)
            subSlots.push_back(b.Slot16());
        // The field belongs after the subtable offsets and exists only with this flag; writing it
        // otherwise would put two stray bytes before the first subtable.
        if (lookup.Flags & 0x10) b.U16(uint32_t(lookup.MarkFilteringSet));
        for (size_t s = 0; s < lookup.SubTables.size(); ++s) {
            b.Here16(subSlots[s], start);
            b.Raw(lookup.SubTables[s]);
        }
    }

    // FeatureList
    b.Here16(featureSlot, 0);
    const size_t featureList = b.Size();
    b.U16(uint32_t(aPlan.Features.size()));
    std::vector<size_t> featureSlots;
    for (auto& feature : aPlan.Features) {
        b.Tag(feature.Tag.c_str());
        featureSlots.push_back(b.Slot16());
    }
    for (size_t f = 0; f < aPlan.Features.size(); ++f) {
        auto& feature = aPlan.Features[f];
        b.Here16(featureSlots[f], featureList);
        const size_t start = b.Size();
        const size_t params = b.Slot16();
        b.U16(uint32_t(feature.Lookups.size()));
        for (int index : feature.Lookups)
            b.U16(uint32_t(index));
        // Without parameter bytes the slot stays unpatched.
        if (!feature.Params.empty()) {
            b.Here16(params, start);
            b.Raw(feature.Params);
        }
    }

    // ScriptList
    b.Here16(scriptSlot, 0);
    const size_t scriptList = b.Size();
    b.U16(uint32_t(aPlan.Scripts.size()));
    std::vector<size_t> scriptSlots;
    for (auto& script : aPlan.Scripts) {
        b.Tag(script.Tag.c_str());
        scriptSlots.push_back(b.Slot16());
    }
    for (size_t s = 0; s < aPlan.Scripts.size(); ++s) {
        auto& script = aPlan.Scripts[s];
        b.Here16(scriptSlots[s], scriptList);
        const size_t start = b.Size();
        const size_t defaultSlot = b.Slot16();
        // The default language system has a slot of its own in the Script table and is not part of
        // the counted list, so it is set apart first. If several languages have an empty tag, the
        // last one is used. The pointers refer into the plan, which outlives them.
        std::vector<const TLangPlan*> others;
        const TLangPlan* defaultLanguage = nullptr;
        for (auto& language : script.Languages)
            if (language.Tag.empty())
                defaultLanguage = &language;
            else
                others.push_back(&language);
        b.U16(uint32_t(others.size()));
        std::vector<size_t> langSlots;
        for (auto* language : others) {
            b.Tag(language->Tag.c_str());
            langSlots.push_back(b.Slot16());
        }
        auto langSys = [&](const TLangPlan& aLanguage) {
            // The leading zero is the reserved lookup order offset of a LangSys table.
            b.U16(0).U16(uint32_t(aLanguage.Required)).U16(uint32_t(aLanguage.Features.size()));
            for (int f : aLanguage.Features)
                b.U16(uint32_t(f));
        };
        if (defaultLanguage) {
            b.Here16(defaultSlot, start);
            langSys(*defaultLanguage);
        }
        for (size_t i = 0; i < others.size(); ++i) {
            b.Here16(langSlots[i], start);
            langSys(*others[i]);
        }
    }
    if (variationsSlot) {
        b.Here32(*variationsSlot, 0);
        b.Raw(aPlan.FeatureVariations);
    }
    return b.Bytes();
}

} // namespace readertest
