// The base of every sfnt table object, and the raw-bytes table for data the model keeps but does
// not interpret.
#pragma once

#include "fontengine/base/streamhelpers.h"
#include "foundation/exceptions.h"

#include <memory>

namespace fontengine {

class TFontTable : public foundation::TObjectEx {
public:
    explicit TFontTable(const TTag& aTableTag) : fTableTag(aTableTag) {}
    FOUNDATION_CLASS(TFontTable, FontException);

    const TTag& TableTag() const { return fTableTag; }
    // Reads from a stream holding exactly the table's bytes, positioned at its start.
    virtual void LoadFromStream(TStream& aStream) = 0;
    // Appends the table's bytes at the stream's position.
    virtual void SaveToStream(TStream& aStream) const = 0;
    virtual bool IsEmpty() const { return false; }

    // A copy through this table's own writer and reader.
    void Assign(const TFontTable& aSource);
    // Equal when both write the same bytes.
    bool Equals(const TFontTable& aOther) const;

    // Set when the table's bytes were too short or inconsistent to read; what could not be read
    // keeps its default.
    bool Unreadable() const { return fUnreadable; }

protected:
    // Whether aNeeded bytes remain; otherwise warns and marks the table unreadable.
    bool CheckLength(TStream& aStream, int64_t aNeeded);
    void MarkUnreadable(const std::string& aReason);
    // Table classes made for one tag refuse any other.
    void CheckTag(const char* aExpected) const;

private:
    TTag fTableTag;
    bool fUnreadable = false;
};

// Creates a table class with its tag: the class reference of the table factory.
using TFontTableClass = std::unique_ptr<TFontTable> (*)(const TTag& aTableTag);
template <class T> std::unique_ptr<TFontTable> CreateTableOf(const TTag& aTableTag) {
    return std::make_unique<T>(aTableTag);
}

class TStreamTable : public TFontTable {
public:
    using TFontTable::TFontTable;
    FOUNDATION_CLASS(TStreamTable);

    // Takes the whole content of aStream, whatever its position.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    void Clear() { fStream.Clear(); }
    // aCount bytes from aStream's position; 0 copies the whole of aStream from its start.
    void CopyFrom(TStream& aStream, int64_t aCount);
    TMemoryStream& MemoryStream() { return fStream; }
    const TMemoryStream& MemoryStream() const { return fStream; }

private:
    TMemoryStream fStream;
};

} // namespace fontengine
