// The in-memory form of an OpenType Class Definition table: for each class value the glyph ids of
// that class.
#pragma once

#include "fontengine/layout/model/rangelist.h"
#include "foundation/exceptions.h"
#include "foundation/listsupport.h"
#include "foundation/stream.h"

#include <deque>

namespace fontengine {

class TAbstractFeatureSetObject;

class TOTGlyphClass : public TGlyphIdList {
public:
    using TGlyphIdList::TGlyphIdList;
    void Assign(const TOTGlyphClass& aObject) { assign(aObject.begin(), aObject.end()); }
    void SortClass() { SortByGlyphIndex(); }
};

class TOTGlyphClassList {
public:
    void Assign(const TOTGlyphClassList& aObject);
    void SortClasses();
    int Count() const { return int(fItems.size()); }
    // Inline: the pair and context readers ask for a class per class pair.
    TOTGlyphClass& operator[](int aIndex) {
        if (aIndex < 0 || aIndex >= Count()) foundation::RaiseListIndexError(aIndex);
        return fItems[size_t(aIndex)];
    }
    const TOTGlyphClass& operator[](int aIndex) const {
        return const_cast<TOTGlyphClassList&>(*this)[aIndex];
    }
    TOTGlyphClass& Add();
    void Clear() { fItems.clear(); }

private:
    // One block of classes rather than one allocation each: a class value far above the others
    // makes every class below it. References stay valid as classes are added.
    std::deque<TOTGlyphClass> fItems;
};

class TOTClassDef : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOTClassDef);
    TOTClassDef() { Clear(); }

    TOTGlyphClassList& Classes() { return fClasses; }
    int ClassCount() const { return fClasses.Count(); }
    // The classes and the glyph entries of all of them: what reading the table built.
    int64_t Size() const;

    void Clear();
    void ClearFull() { fClasses.Clear(); }
    // Raises the list index error for a class value that does not exist.
    TOTGlyphClass& GetClass(int aIndex) { return fClasses[aIndex]; }
    // The lowest class value that lists the glyph, -1 when none does.
    int ClassOf(int aGlyphId) const;
    // Makes the classes up to aClassId; charged against the reading's work limit while one is set.
    void ForceClass(int aClassId);
    void AddSingle(int aClassId, int aGlyphId);
    void ForceValue(int aClassId, int aValue) { AddSingle(aClassId, aValue); }
    void AddRange(int aClassId, int aStart, int aEnd);
    // Appends a class holding the glyph indices of a TGlyphClass.
    void AddFromGlyphClass(const TAbstractFeatureSetObject* aClass);
    void MoveToClass(int aGlyphId, int aOldClass, int aNewClass);
    void Assign(const TOTClassDef& aClassDef) { fClasses.Assign(aClassDef.fClasses); }

    // The work reading may take: each class it makes and each glyph its ranges list costs one.
    // A valid table lists each of the font's glyphs at most once, in one class each, so twice the
    // glyph count bounds it; for an unknown font (aGlyphCount 0) the most glyphs a font can have,
    // or the table's bytes when they allow more. GDEF reads its class definitions in the second
    // form: ids past the font are read there.
    static int64_t WorkLimit(int64_t aTableSize, int aGlyphCount);

    // An unsupported format leaves class 0 alone. Raises EOTLFTableReaderException on a body that
    // the stream does not hold, that lists more glyphs than a font can have, or that asks for
    // more work than aWorkLimit (by default WorkLimit of the stream's size, any font); the limit
    // stays on for classes forced after the reading.
    void LoadFromStream(foundation::TStream& aStream, int64_t aWorkLimit = -1);
    // The shorter of the formats that can be built; format 2 on a tie. Sorts the classes.
    void SaveToStream(foundation::TStream& aStream);

private:
    void ReadFormat1(foundation::TStream& aStream);
    void ReadFormat2(foundation::TStream& aStream);
    bool WriteFormat1(std::string& aImage) const;
    bool WriteFormat2(std::string& aImage);
    void Spend(int64_t aUnits);

    TOTGlyphClassList fClasses;
    // Work left for the classes being read; negative for a class definition built in code.
    int64_t fWorkLeft = -1;
};

} // namespace fontengine
