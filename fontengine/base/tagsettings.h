// Coloured work-flow tags of glyphs and layers: the font-wide tag definitions and the tag an
// object carries (an index into the definitions, a colour of its own, or none).
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/stream.h"

#include <functional>
#include <memory>
#include <vector>

namespace fontengine {

class TTagEntry {
public:
    TAlphaColor fTagColor = 0;
    std::string fTagDescription;
    int32_t fItemIndex = -1;

    // The index of the default definition of this colour (the last one), -1 when none.
    int DefaultIndex() const;
};

class TTagSettings;
// Told of every change of the tag settings.
using TOnTagSettingsChanged = std::function<void(TTagSettings&)>;

class TTagSettings {
public:
    // The five default definitions.
    TTagSettings();
    TTagEntry& AddTag();
    bool ValidIndex(int aTagIndex) const { return aTagIndex >= 0 && aTagIndex < Count(); }
    TAlphaColor TagColor(int aTagIndex) const {
        return ValidIndex(aTagIndex) ? fEntries[size_t(aTagIndex)].fTagColor : 0;
    }
    // The first entry of the colour, or a new one described "Tag <index>".
    int ForceColor(TAlphaColor aColor);
    void Assign(const TTagSettings& aSettings);
    void RebuildIds();
    int Count() const { return int(fEntries.size()); }
    const TTagEntry& Get(int aIndex) const { return fEntries.at(size_t(aIndex)); }
    // Native little-endian: version 1, count, then per entry the colour and the description.
    void SaveToStream(foundation::TStream& aStream) const;
    // An unknown version leaves no entry at all.
    void LoadFromStream(foundation::TStream& aStream);

    TOnTagSettingsChanged OnChange;

private:
    std::vector<TTagEntry> fEntries;
};

enum TTagType : uint16_t { ttNone = 0, ttCustom = 1, ttIndex = 2 };

class TTagObject;

// Told of every change of the tags it listens to (a glyph, of its own tag and its layers').
class ITagListener {
public:
    virtual void TagChanged(TTagObject& aSender) = 0;

protected:
    ~ITagListener() = default;
};

class TTagObject {
public:
    explicit TTagObject(const TTagSettings* aTags) : fTags(aTags) {}
    TTagType TagType() const { return fTagType; }
    void SetTagType(TTagType aType);
    int TagIndex() const { return fTagType == ttIndex ? int(fTagData) : -1; }
    void SetTagIndex(int aIndex);
    TAlphaColor TagColor() const;
    void SetTagColor(TAlphaColor aColor);
    bool Available() const { return fTagType != ttNone && TagColor() != 0; }
    void Assign(const TTagObject& aSource);
    // Type as uint16, then data as uint32, native order.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);

    // Not owned; null: nobody hears the changes.
    ITagListener* Listener() const { return fListener; }
    void SetListener(ITagListener* aListener) { fListener = aListener; }

private:
    void SetTagData(uint32_t aData);
    void Changed() {
        if (fListener) fListener->TagChanged(*this);
    }

    ITagListener* fListener = nullptr;
    const TTagSettings* fTags;
    TTagType fTagType = ttNone;
    uint32_t fTagData = 0;
};

} // namespace fontengine
