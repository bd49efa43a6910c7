#include "fontengine/layout/writers/writer.h"

#include "fontengine/layout/writers/featuresetsave.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/model/lookuptypes.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

using foundation::TMemoryStream;

void CheckUInt16(int64_t aValue, const char* aWhat) {
    if (aValue < 0 || aValue > 0xFFFF)
        RaiseFontException(foundation::SafeFormat("%s (%d) does not fit in 16 bits", {aWhat, aValue}));
}

namespace {

void AppendStream(TStream& aDest, const TMemoryStream& aSource) {
    if (MemorySize(aSource)) aDest.Write(aSource.Memory(), MemorySize(aSource));
}

// Tags go out as their four bytes, never swapped.
template <class TTagRec> void WriteTagBytes(TStream& aStream, const TTagRec& aTag) { aStream.Write(aTag.Tag.data(), 4); }

bool SameBytes(const TMemoryStream& a, const TMemoryStream& b) { return a.AsBytes() == b.AsBytes(); }

// ---- ScriptList builders -----------------------------------------------------------------------

struct TLangSysTable {
    TMemoryStream fStream;
    int64_t fOffset = 0;
};

struct TLangSysRecord {
    TOpenTypeLanguageTag fLanguage;
    TLangSysTable* fLangSysTable;
};

class TLangSysRecords : public std::vector<TLangSysRecord> {
public:
    // The same record objects in the same order: records belong to one script table, so two
    // tables' lists are equal only when both are empty.
    bool EqualsEx(const TLangSysRecords& aOther) const {
        if (size() != aOther.size()) return false;
        for (size_t i = 0; i < size(); ++i)
            if (&(*this)[i] != &aOther[i]) return false;
        return true;
    }
};

struct TScriptTable {
    int64_t fOffset = 0;
    TLangSysTable* fDefaultLangSysTable = nullptr;
    TLangSysRecords fLangSysRecords;
    int64_t CalcSize() const { return 4 + 6 * int64_t(fLangSysRecords.size()); }
};

// The distinct script tables, in order of creation.
class TScriptTables : public std::vector<std::unique_ptr<TScriptTable>> {
public:
    TScriptTable* FindSame(const TScriptTable& aTable) const {
        for (const auto& existing : *this)
            if (existing->fDefaultLangSysTable == aTable.fDefaultLangSysTable &&
                existing->fLangSysRecords.EqualsEx(aTable.fLangSysRecords))
                return existing.get();
        return nullptr;
    }
};

// The distinct LangSys tables, in order of creation.
class TLangSysTables : public std::vector<std::unique_ptr<TLangSysTable>> {
public:
    TLangSysTable* FindSame(const TLangSysTable& aTable) const {
        for (const auto& existing : *this)
            if (SameBytes(existing->fStream, aTable.fStream)) return existing.get();
        return nullptr;
    }
    // The language's LangSys table, shared with an earlier one of the same bytes.
    TLangSysTable* Force(TOpenTypeFeatureLanguage& aLanguage) {
        auto table = std::make_unique<TLangSysTable>();
        WriteUInt16BE(table->fStream, 0);
        WriteUInt16BE(table->fStream, 0xFFFF);
        // A language may list a feature twice (merging the second table's default features into
        // every language does so); a table may name it once only, or it is no valid table.
        std::vector<uint32_t> ids;
        for (TOpenTypeFeature* feature : aLanguage.Features())
            if (std::find(ids.begin(), ids.end(), uint32_t(feature->Id234())) == ids.end())
                ids.push_back(uint32_t(feature->Id234()));
        CheckUInt16(int64_t(ids.size()), "LangSys feature count");
        WriteUInt16BE(table->fStream, uint32_t(ids.size()));
        for (uint32_t id : ids)
            WriteUInt16BE(table->fStream, id);
        if (TLangSysTable* same = FindSame(*table)) return same;
        push_back(std::move(table));
        return back().get();
    }
};

struct TScriptRecord {
    TOpenTypeScriptTag fScript;
    TScriptTable* fScriptTable;
};

class TScriptRecords {
public:
    void AddScript(TOpenTypeFeatureScript& aScript) {
        auto table = std::make_unique<TScriptTable>();
        if (TOpenTypeFeatureLanguage* def = aScript.DefaultLanguage())
            table->fDefaultLangSysTable = fLangSysTables.Force(*def);
        for (TOpenTypeFeatureLanguage* language : aScript.Languages())
            table->fLangSysRecords.push_back({language->Tag, fLangSysTables.Force(*language)});
        // Languages that only repeat the default language system need no records.
        if (table->fDefaultLangSysTable &&
            std::all_of(table->fLangSysRecords.begin(), table->fLangSysRecords.end(),
                        [&](const TLangSysRecord& r) { return r.fLangSysTable == table->fDefaultLangSysTable; }))
            table->fLangSysRecords.clear();
        TScriptTable* use = fScriptTables.FindSame(*table);
        if (!use) {
            fScriptTables.push_back(std::move(table));
            use = fScriptTables.back().get();
        }
        fItems.push_back({aScript.Tag, use});
    }

    void SaveToStream(TStream& aStream) {
        int64_t offset = 2 + 6 * int64_t(fItems.size());
        for (auto& table : fScriptTables) {
            table->fOffset = offset;
            offset += table->CalcSize();
        }
        for (auto& table : fLangSysTables) {
            table->fOffset = offset;
            offset += table->fStream.Size();
        }
        CheckUInt16(int64_t(fItems.size()), "ScriptList script count");
        WriteUInt16BE(aStream, uint32_t(fItems.size()));
        for (const TScriptRecord& record : fItems) {
            WriteTagBytes(aStream, record.fScript);
            CheckUInt16(record.fScriptTable->fOffset, "ScriptList script offset");
            WriteUInt16BE(aStream, uint32_t(record.fScriptTable->fOffset));
        }
        for (auto& table : fScriptTables) {
            const int64_t base = table->fOffset;
            const int64_t def = table->fDefaultLangSysTable ? table->fDefaultLangSysTable->fOffset - base : 0;
            CheckUInt16(def, "ScriptList default LangSys offset");
            WriteUInt16BE(aStream, uint32_t(def));
            WriteUInt16BE(aStream, uint32_t(table->fLangSysRecords.size()));
            for (const TLangSysRecord& record : table->fLangSysRecords) {
                WriteTagBytes(aStream, record.fLanguage);
                CheckUInt16(record.fLangSysTable->fOffset - base, "ScriptList LangSys offset");
                WriteUInt16BE(aStream, uint32_t(record.fLangSysTable->fOffset - base));
            }
        }
        for (auto& table : fLangSysTables)
            AppendStream(aStream, table->fStream);
    }

private:
    std::vector<TScriptRecord> fItems;
    TScriptTables fScriptTables;
    TLangSysTables fLangSysTables;
};

// The ScriptList of a feature set.
class TOTLFScriptList {
public:
    explicit TOTLFScriptList(TOpenTypeFeatureSet& aFeatureSet) : fFeatureSet(aFeatureSet) {}
    void SaveToStream(TStream& aStream) {
        TScriptRecords records;
        for (TOpenTypeFeatureScript* script : fFeatureSet.Scripts())
            records.AddScript(*script);
        records.SaveToStream(aStream);
    }

private:
    TOpenTypeFeatureSet& fFeatureSet;
};

} // namespace

// ---- Staging -------------------------------------------------------------------------------------

void TLookupObjectList::Build(TOpenTypeFeatureSet& aFeatureSet) {
    TLookupRefList sorted;
    for (TAbstractFeatureSetLookup* lookup : aFeatureSet.Lookups()) {
        auto staged = std::make_unique<TLookup>(lookup);
        for (auto& earlier : fItems)
            if (earlier->Lookup()->Matches(*lookup)) {
                staged->fDupe = earlier->fDupe ? earlier->fDupe : earlier.get();
                break;
            }
        if (!staged->fDupe) {
            fLookupHeaderSize += (lookup->FilterClass() ? 8 : 6) + 2 * int64_t(lookup->SubTables().Count());
            sorted.push_back(staged.get());
            TTableOptimizer optimizer;
            optimizer.SetFeatureSet(&aFeatureSet);
            for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables()) {
                auto staging = std::make_unique<TLookupSub>(sub);
                sub->SaveToFontStream(staging->Stream(), &optimizer);
                staged->fSize += staging->Size();
                staged->fSubs.push_back(std::move(staging));
            }
            staged->fOptiSize = optimizer.StreamSize();
        }
        fItems.push_back(std::move(staged));
    }
    sorted.SortByStreamSize();
    fOverrunPercentage = 5 * int32_t(std::nearbyint((double(fLookupHeaderSize) / 65535.0 - 1.0) * 20.0));
    int64_t total = fLookupHeaderSize;
    for (TLookup* staged : sorted) {
        staged->fExtended = false;
        total += staged->fSize + staged->fOptiSize;
    }
    for (auto it = sorted.rbegin(); it != sorted.rend() && total > 0xFFFF; ++it) {
        (*it)->fExtended = true;
        total -= (*it)->fSize + (*it)->fOptiSize - 8 * int64_t((*it)->SubCount());
    }
    fOptimizerOffset = 0;
    for (TLookup* staged : sorted)
        fOptimizerOffset += staged->fExtended ? 8 * int64_t(staged->SubCount()) : staged->fSize;
}

// ---- The writer ----------------------------------------------------------------------------------

TOpenTypeFeatureSetWriter::TOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
    Assert(aFeatureSet != nullptr, "FeatureSet is not assigned!");
}

int TOpenTypeFeatureSetWriter::ExtendedLookupType(const TAbstractFeatureSetLookup& aLookup) const {
    return OpenTypeLookupTypeNumber(aLookup.GetLookupType());
}

void TOpenTypeFeatureSetWriter::SaveToStream(TStream& aStream) {
    if (!fFeatureSet) Raise("FeatureSet is not assigned!");
    PrepareForSave(*fFeatureSet);
    TFontContainer* font = fFeatureSet->FontContainer();
    const bool variations = font && font->IsVariable() && fFeatureSet->FeatureVariations().Count() > 0;
    TMemoryStream featureVariations, lookupList, featureList, scriptList;
    if (variations) WriteFeatureVariations(featureVariations);
    WriteLookupList(lookupList);
    WriteFeatureList(featureList);
    WriteScriptList(scriptList);
    const int64_t headerSize = variations ? 14 : 10;
    const int64_t scriptListOffset = headerSize;
    const int64_t featureListOffset = scriptListOffset + scriptList.Size();
    const int64_t lookupListOffset = featureListOffset + featureList.Size();
    CheckUInt16(featureListOffset, "FeatureList offset");
    CheckUInt16(lookupListOffset, "LookupList offset");
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, variations ? 1 : 0);
    WriteUInt16BE(aStream, uint32_t(scriptListOffset));
    WriteUInt16BE(aStream, uint32_t(featureListOffset));
    WriteUInt16BE(aStream, uint32_t(lookupListOffset));
    if (variations) WriteUInt32BE(aStream, uint32_t(lookupListOffset + lookupList.Size()));
    AppendStream(aStream, scriptList);
    AppendStream(aStream, featureList);
    AppendStream(aStream, lookupList);
    if (variations) AppendStream(aStream, featureVariations);
}

void TOpenTypeFeatureSetWriter::WriteScriptList(TStream& aStream) {
    TOTLFScriptList(*fFeatureSet).SaveToStream(aStream);
}

void TOpenTypeFeatureSetWriter::WriteFeatureList(TStream& aStream) {
    auto& features = fFeatureSet->Features();
    CheckUInt16(features.Count(), "FeatureList feature count");
    TMemoryStream body;
    const int64_t headerSize = 2 + 6 * int64_t(features.Count());
    WriteUInt16BE(aStream, uint32_t(features.Count()));
    for (TOpenTypeFeature* feature : features) {
        WriteTagBytes(aStream, feature->Tag);
        CheckUInt16(headerSize + body.Size(), "FeatureList feature offset");
        WriteUInt16BE(aStream, uint32_t(headerSize + body.Size()));
        WriteFeatureTable(body, *feature);
    }
    AppendStream(aStream, body);
}

void TOpenTypeFeatureSetWriter::WriteFeatureTable(TStream& aStream, TOpenTypeFeature& aFeature) {
    const auto& lookups = aFeature.Lookups();
    const bool params = aFeature.FeatureParams().Size() > 0;
    CheckUInt16(lookups.Count(), "Feature lookup count");
    WriteUInt16BE(aStream, params ? uint32_t(4 + 2 * lookups.Count()) : 0);
    WriteUInt16BE(aStream, uint32_t(lookups.Count()));
    for (TAbstractFeatureSetLookup* lookup : lookups)
        WriteUInt16BE(aStream, uint32_t(lookup->Id234()));
    if (params) AppendStream(aStream, aFeature.FeatureParams());
}

void TOpenTypeFeatureSetWriter::WriteLookupList(TStream& aStream) {
    fHelper.Build(*fFeatureSet);
    const auto& lookups = fHelper.Items();
    CheckUInt16(int64_t(lookups.size()), "LookupList lookup count");
    const int64_t headerSize = 2 + 2 * int64_t(lookups.size());
    LogString(foundation::SafeFormat("LookupList table size: %d", {headerSize}));
    fLookupListSize = fHelper.LookupHeaderSize();
    LogString(foundation::SafeFormat("Lookup table size: %d", {fLookupListSize}));
    WriteUInt16BE(aStream, uint32_t(lookups.size()));
    TTableOptimizer optimizer(&fSubTableStream, fSubTableStream.Size());
    optimizer.SetFeatureSet(fFeatureSet);
    LogString("##### BEGIN WRITING LOOKUP LISTS #####");
    for (size_t i = 0; i < lookups.size(); ++i) {
        TLookup& staged = *lookups[i];
        if (staged.fDupe) {
            staged.fOffset = staged.fDupe->fOffset;
        } else {
            staged.fOffset = fLookupStream.Position();
            WriteLookup(staged, optimizer);
        }
        CheckUInt16(headerSize + staged.fOffset, "LookupList lookup offset");
        WriteUInt16BE(aStream, uint32_t(headerSize + staged.fOffset));
    }
    if (fSubTableStream.Position() != fHelper.OptimizerOffset()) Raise("Feature Optimizer Mismatch.");
    optimizer.ProcessAll(fSubTableStream);
    if (aStream.Size() != headerSize) Raise("Internal error: LookupListSize calculation failed");
    if (fLookupStream.Size() != fLookupListSize) Raise("Internal error: LookupSize calculation failed");
    AppendStream(aStream, fLookupStream);
    fExtensionOffset = aStream.Position() + fSubTableStream.Size();
    PatchExtensionSubtables();
    AppendStream(aStream, fSubTableStream);
    AppendStream(aStream, fExtensionStream);
}

void TOpenTypeFeatureSetWriter::WriteLookupFlags(TAbstractFeatureSetLookup& aLookup) {
    aLookup.UpdateFlags();
    uint32_t flags = aLookup.Flags() & 0x00FF;
    if (TGlyphClass* attach = aLookup.AttachClass()) {
        auto& attachClasses = fFeatureSet->AttachClasses();
        // Mark attachment type 0 means "no class", so the first real class must get 1.
        if (attachClasses.Count() == 0) attachClasses.Add(fFeatureSet->GlyphClasses().Class0());
        const int index = attachClasses.AddUnique(attach);
        if (index >= 256) Raise("Reached attachment class limit, cannot save font file!");
        flags |= uint32_t(index) << 8;
    }
    WriteUInt16BE(fLookupStream, flags);
}

void TOpenTypeFeatureSetWriter::WriteLookup(TLookup& aLookup, TTableOptimizer& aOptimizer) {
    TAbstractFeatureSetLookup& lookup = *aLookup.Lookup();
    int type;
    if (aLookup.fExtended) {
        type = ExtensionLookupType(lookup);
        LogString("Lookup is Extension ");
    } else {
        type = ExtendedLookupType(lookup);
    }
    // A lookup of an unsupported kind has no type number; writing 0 would make an invalid table.
    if (ExtendedLookupType(lookup) == 0) Raise("Unable to determine lookup type!");
    WriteUInt16BE(fLookupStream, uint32_t(type));
    WriteLookupFlags(lookup);
    WriteUInt16BE(fLookupStream, uint32_t(aLookup.SubCount()));
    for (int i = 0; i < aLookup.SubCount(); ++i) {
        TLookupSub& sub = *aLookup.fSubs[size_t(i)];
        const int64_t offset = fSubTableStream.Size() + fLookupListSize - aLookup.fOffset;
        if (offset > 0xFFFF) {
            LogError("Offset overrun; should never happen!");
            const std::string by = fHelper.OverrunPercentage() > 0
                                       ? " by " + std::to_string(fHelper.OverrunPercentage()) + " percent"
                                       : std::string();
            RaiseFmt("The font contains too many OpenType features. Try to reduce the number of lookups, subtables, "
                     "and rules%s.",
                     {by});
        }
        WriteUInt16BE(fLookupStream, uint32_t(offset));
        if (aLookup.fExtended) {
            sub.fLookupOffset = fSubTableStream.Size();
            fSubTableStream.SetSize(fSubTableStream.Size() + 8);
            fSubTableStream.SetPosition(fSubTableStream.Size());
            sub.fExtensionOffset = fExtensionStream.Size();
            fExtensionStream.SetPosition(fExtensionStream.Size());
            TTableOptimizer own(&fExtensionStream, fExtensionStream.Size());
            own.SetFeatureSet(fFeatureSet);
            const int64_t start = fExtensionStream.Position();
            sub.LookupSub()->SaveToFontStream(fExtensionStream, &own);
            if (fExtensionStream.Position() - start != sub.Size()) Raise("Feature Optimizer Mismatch.");
            own.ProcessAll(fExtensionStream);
        } else {
            fSubTableStream.SetPosition(fSubTableStream.Size());
            const int64_t start = fSubTableStream.Position();
            aOptimizer.SetSubOffset(start);
            aOptimizer.fSubOffset = start;
            sub.LookupSub()->SaveToFontStream(fSubTableStream, &aOptimizer);
            if (fSubTableStream.Position() - start != sub.Size()) RaiseFontException("Lookup Size Mismatch!");
        }
    }
    if (TGlyphClass* filter = lookup.FilterClass())
        WriteUInt16BE(fLookupStream, uint32_t(fFeatureSet->FilterClasses().AddUnique(filter)));
}

void TOpenTypeFeatureSetWriter::PatchExtensionSubtables() {
    for (auto& staged : fHelper.Items()) {
        if (!staged->fExtended || staged->fDupe) continue;
        for (auto& sub : staged->fSubs) {
            fSubTableStream.SetPosition(sub->fLookupOffset);
            WriteUInt16BE(fSubTableStream, 1);
            WriteUInt16BE(fSubTableStream, uint32_t(ExtendedLookupType(*staged->Lookup())));
            WriteUInt32BE(fSubTableStream,
                          uint32_t(fSubTableStream.Size() + sub->fExtensionOffset - sub->fLookupOffset));
        }
    }
    fSubTableStream.SetPosition(fSubTableStream.Size());
}

// ---- FeatureVariations ---------------------------------------------------------------------------

void TOpenTypeFeatureSetWriter::WriteFeatureVariations(TStream& aStream) {
    auto& variations = fFeatureSet->FeatureVariations();
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt32BE(aStream, uint32_t(variations.Count()));
    const int64_t recordsSize = 8 + 8 * int64_t(variations.Count());
    TMemoryStream data;
    for (TOpenTypeFeatureVariation* variation : variations) {
        WriteUInt32BE(aStream, uint32_t(recordsSize + data.Size()));
        WriteConditionSet(data, *variation);
        WriteUInt32BE(aStream, uint32_t(recordsSize + data.Size()));
        WriteFeatureTableSubstitution(data, *variation);
    }
    AppendStream(aStream, data);
}

void TOpenTypeFeatureSetWriter::WriteConditionSet(TStream& aStream, const TOpenTypeFeatureVariation& aVariation) {
    const auto& conditions = aVariation.Conditions();
    WriteUInt16BE(aStream, uint32_t(conditions.Count()));
    const int64_t recordsSize = 2 + 4 * int64_t(conditions.Count());
    TMemoryStream data;
    for (TVarCondition* condition : conditions) {
        WriteUInt32BE(aStream, uint32_t(recordsSize + data.Size()));
        WriteUInt16BE(data, 1);
        WriteUInt16BE(data, uint32_t(condition->Axis() ? condition->Axis()->LocationIndex() : 0));
        WriteF2Dot14(data, condition->NormalizedMinValue());
        WriteF2Dot14(data, condition->NormalizedMaxValue());
    }
    AppendStream(aStream, data);
}

void TOpenTypeFeatureSetWriter::WriteFeatureTableSubstitution(TStream& aStream, TOpenTypeFeatureVariation& aVariation) {
    auto& substitutions = aVariation.Substitutions();
    substitutions.SortAndRemoveDupes();
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, uint32_t(substitutions.Count()));
    const int64_t recordsSize = 6 + 6 * int64_t(substitutions.Count());
    TMemoryStream data;
    for (TVarFeatureSubstitution* substitution : substitutions) {
        WriteUInt16BE(aStream, uint32_t(substitution->FeatureFrom->Id234()));
        WriteUInt32BE(aStream, uint32_t(recordsSize + data.Size()));
        WriteFeatureTable(data, *substitution->FeatureTo);
    }
    AppendStream(aStream, data);
}

} // namespace fontengine
