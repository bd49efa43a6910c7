/*
 * Keeps a class definition as one list of glyph ids per class value, the position in the outer
 * list being the class. Reading clears the object, sets a work budget in fWorkLeft and then goes
 * through the same adding methods that code uses directly; those charge the budget while it is
 * zero or more and run free while it is negative. Saving builds both table formats in memory and
 * writes one. Class 0 is left out of what is written, since a glyph that no entry names has class
 * 0.
 */
#include "fontengine/layout/model/classdef.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/coverage.h"

#include <algorithm>

namespace fontengine {

void TOTGlyphClassList::Assign(const TOTGlyphClassList& aObject) {
    if (&aObject == this) return;
    fItems = aObject.fItems;
}

void TOTGlyphClassList::SortClasses() {
    for (auto& cls : fItems)
        cls.SortClass();
}

TOTGlyphClass& TOTGlyphClassList::Add() {
    return fItems.emplace_back();
}

// Class 0 is made again at once, so a cleared definition has one empty class, and the budget of an
// earlier reading is switched off.
void TOTClassDef::Clear() {
    fClasses.Clear();
    fClasses.Add();
    fWorkLeft = -1;
}

// A font of 3000 glyphs gets 2 * 3001 = 6002 units, one of 1000 glyphs the floor of 4096. With no
// glyph count, a 100 byte table gets 131074 units, and a 10000 byte table 160000, as 16 units per
// byte is then the largest term.
int64_t TOTClassDef::WorkLimit(int64_t aTableSize, int aGlyphCount) {
    if (aGlyphCount > 0) return std::max<int64_t>(4096, 2 * (int64_t(aGlyphCount) + 1));
    return std::max({int64_t(4096), 16 * std::max<int64_t>(aTableSize, 0), 2 * (cMaxCoverageGlyphs + 1)});
}

void TOTClassDef::Spend(int64_t aUnits) {
    if (fWorkLeft < 0) return;
    // Spent to nothing rather than below, which would read as no limit at all.
    if (aUnits > fWorkLeft) {
        fWorkLeft = 0;
        throw EOTLFTableReaderException("ClassDef table asks for more work than its size allows");
    }
    fWorkLeft -= aUnits;
}

int64_t TOTClassDef::Size() const {
    int64_t size = fClasses.Count();
    for (int i = 0; i < fClasses.Count(); ++i)
        size += int64_t(fClasses[i].size());
    return size;
}

// The range test comes before the cast to 16 bits, which would otherwise turn id 65537 into 1 and
// find the wrong glyph. A result of -1 means unlisted, which is distinct from being listed in
// class 0.
int TOTClassDef::ClassOf(int aGlyphId) const {
    for (int i = 0; i < fClasses.Count(); ++i)
        if (aGlyphId >= 0 && aGlyphId <= 0xFFFF && fClasses[i].IndexOf(GlyphID(aGlyphId)) >= 0) return i;
    return -1;
}

// Forcing class 5 when only class 0 exists costs 6 - 1 = 5 units and makes classes 1 to 5, those
// below 5 staying empty. A class that exists costs nothing.
void TOTClassDef::ForceClass(int aClassId) {
    // Charged before anything is made, so a refused table costs nothing.
    if (aClassId >= fClasses.Count()) Spend(int64_t(aClassId) + 1 - fClasses.Count());
    while (fClasses.Count() <= aClassId)
        fClasses.Add();
}

void TOTClassDef::AddSingle(int aClassId, int aGlyphId) {
    Spend(1);
    ForceClass(aClassId);
    fClasses[aClassId].push_back(GlyphID(aGlyphId));
}

// A reversed range costs nothing and adds no glyph, yet its class is still made.
void TOTClassDef::AddRange(int aClassId, int aStart, int aEnd) {
    Spend(std::max(aEnd - aStart + 1, 0));
    ForceClass(aClassId);
    auto& cls = fClasses[aClassId];
    for (int id = aStart; id <= aEnd; ++id)
        cls.push_back(GlyphID(id));
}

void TOTClassDef::MoveToClass(int aGlyphId, int aOldClass, int aNewClass) {
    if (aOldClass == aNewClass) return;
    auto& from = fClasses[aOldClass];
    // The reference taken above survives this call because the classes live in a deque, which
    // keeps references valid when it grows at the end; a vector would not.
    ForceClass(aNewClass);
    const int at = from.IndexOf(GlyphID(aGlyphId));
    if (at < 0) foundation::RaiseListIndexError(at);
    from.erase(from.begin() + at);
    // The glyph goes to the end of its new class, so that class may be out of glyph order until
    // SortClasses runs.
    fClasses[aNewClass].push_back(GlyphID(aGlyphId));
}

void TOTClassDef::LoadFromStream(foundation::TStream& aStream, int64_t aWorkLimit) {
    Clear();
    // Must follow Clear, which resets the budget to none.
    fWorkLeft = aWorkLimit >= 0 ? aWorkLimit : WorkLimit(aStream.Size(), 0);
    const uint16_t format = ReadUInt16BE(aStream);
    if (format == 1)
        ReadFormat1(aStream);
    else if (format == 2)
        ReadFormat2(aStream);
    else
        LogString(foundation::Format("Unsupported classtable version %u", {format}));
}

// The array holds one class value per consecutive glyph: start 10 with values 1, 0, 2 puts glyph
// 10 in class 1, 11 in class 0 and 12 in class 2. Glyphs with value 0 are thus listed explicitly
// in class 0.
void TOTClassDef::ReadFormat1(foundation::TStream& aStream) {
    const uint16_t start = ReadUInt16BE(aStream);
    const int64_t count = ReadUInt16BE(aStream);
    if (!HasBytes(aStream, count, 2))
        throw EOTLFTableReaderException("ClassDef table exceeds its table data");
    TBigEndianBlock block(aStream, count * 2);
    for (int64_t i = 0; i < count; ++i)
        AddSingle(block.UInt16(size_t(i) * 2), GlyphID(start + i));
}

void TOTClassDef::ReadFormat2(foundation::TStream& aStream) {
    const int64_t count = ReadUInt16BE(aStream);
    if (!HasBytes(aStream, count, 6))
        throw EOTLFTableReaderException("ClassDef table exceeds its table data");
    TBigEndianBlock block(aStream, count * 6);
    int64_t total = 0;
    for (int64_t i = 0; i < count; ++i) {
        const size_t at = size_t(i) * 6;
        const int start = block.UInt16(at), end = block.UInt16(at + 2), value = block.UInt16(at + 4);
        if (end < start)
            LogWarning("- TOTClassDef.ReadFormat2 -> vPivot^.Start > vPivot^.EndGlyph");
        else
            total += end - start + 1;
        // A valid table names each glyph once; crafted ranges would expand to billions of ids.
        if (total > cMaxCoverageGlyphs)
            throw EOTLFTableReaderException("ClassDef table lists too many glyphs");
        // The running total is tested before this expansion, so a range that passes the cap is
        // never expanded.
        AddRange(value, start, end);
    }
}

// Covers the span from the lowest to the highest listed glyph and fills gaps with 0. Glyph 5 in
// class 1 and glyph 8 in class 2 give start 5, count 4 and values 1, 0, 0, 2. Returns false, with
// aImage untouched, when no class above 0 has a glyph.
bool TOTClassDef::WriteFormat1(std::string& aImage) const {
    rangelist::TGlyphClassList entries;
    for (int i = 1; i < fClasses.Count(); ++i)
        entries.AddGlyphList(fClasses[i], i);
    if (entries.Count() == 0) return false;
    entries.SortByGlyphId();
    const int first = entries[0].GlyphId, last = entries[entries.Count() - 1].GlyphId;
    // GlyphCount is 16-bit: a span of all 65536 ids cannot be stored.
    if (last - first + 1 > 0xFFFF) return false;
    TMemoryStream image;
    WriteUInt16BE(image, 1);
    WriteUInt16BE(image, uint32_t(first));
    WriteUInt16BE(image, uint32_t(last - first + 1));
    // The entries are sorted, so one walk gives each id its first entry's class.
    int at = 0;
    for (int id = first; id <= last; ++id) {
        while (at < entries.Count() && entries[at].GlyphId < id)
            ++at;
        WriteUInt16BE(image,
                      at < entries.Count() && entries[at].GlyphId == id ? uint32_t(entries[at].ClassId) : 0);
    }
    aImage = image.AsBytes();
    return true;
}

bool TOTClassDef::WriteFormat2(std::string& aImage) {
    fClasses.SortClasses();
    rangelist::TClassRangeList ranges;
    for (int v = 1; v < fClasses.Count(); ++v) {
        if (fClasses[v].empty()) continue;
        ranges.SetClassId(v);
        ranges.Assign(fClasses[v]);
    }
    // Ranges were gathered class by class; glyph order is needed for the overlap test below, which
    // compares each range only with the one before it.
    ranges.SortByRange();
    if (ranges.Count() > 0xFFFF) return false;
    TMemoryStream image;
    WriteUInt16BE(image, 2);
    WriteUInt16BE(image, uint32_t(ranges.Count()));
    int32_t previousEnd = -1;
    for (int i = 0; i < ranges.Count(); ++i) {
        // Ranges 5 to 9 and 9 to 12 fail here as 9 <= 9. The initial -1 lets a first range start
        // at glyph 0.
        if (ranges[i].StartGlyph <= previousEnd) return false; // a glyph listed twice
        previousEnd = ranges[i].EndGlyph;
        WriteUInt16BE(image, uint32_t(ranges[i].StartGlyph));
        WriteUInt16BE(image, uint32_t(ranges[i].EndGlyph));
        WriteUInt16BE(image, uint32_t(ranges[i].Data));
    }
    aImage = image.AsBytes();
    return true;
}

// A glyph listed in two classes above 0 rules out format 2, but format 1 can still be built from
// its first entry. With no glyph above class 0 it is the reverse: format 2 gives a table with zero
// ranges. The stream is not touched until a format has been chosen.
void TOTClassDef::SaveToStream(foundation::TStream& aStream) {
    std::string format1, format2;
    // Class values are 16-bit in both formats.
    const bool valuesFit = fClasses.Count() <= 0x10000;
    const bool has1 = valuesFit && WriteFormat1(format1);
    const bool has2 = valuesFit && WriteFormat2(format2);
    // Glyphs 10 to 12 in one class take 12 bytes in format 1 and 10 in format 2, so format 2 is
    // written. Glyphs 10 and 11 in different classes take 10 against 16, so format 1 is.
    if (has1 && (!has2 || format1.size() < format2.size()))
        aStream.WriteBytes(format1);
    else if (has2)
        aStream.WriteBytes(format2);
    else
        RaiseFontException("TOTClassDef.SaveToStream failed.");
}

} // namespace fontengine
