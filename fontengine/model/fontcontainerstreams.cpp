// The font's project stream (one record holding the whole font: a header of section offsets,
// then each part in its own form) and the record lists the container writes itself, with their
// undo forms. A project stream is outside data: it is read through a window that raises on any
// read cut short, every offset and count is checked, and a load that fails puts the font back
// as it was before it.
#include "fontengine/model/colorglyphs.h"
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/gaspranges.h"
#include "fontengine/model/unknowntables.h"
#include "fontengine/outlines/streamchecks.h"

#include "foundation/strings.h"

#include <cmath>

namespace fontengine {

using foundation::TStream;
namespace sc = streamcheck;

namespace {

// The bytes add up as 4 for the version, 4 for the font id, 4 for the two flags and two filler
// bytes, 64 for sixteen section offsets and 4 for a closing zero. A change to any of these must
// change this size too.
constexpr int64_t cHeaderSize = 80;
constexpr int cSectionCount = 16;
// Header slots of the two optional sections this writer leaves out.
constexpr int cFontNamesSlot = 5, cMasterNoteSlot = 15;
constexpr int32_t cGlyphOutlinesVersion = 8;

// Closes an update bracket without dispatch on the way out, also after an exception.
struct TQuietUpdate {
    // While one is in scope, the font's changes stay inside one bracket. In
    // LoadFromProjectStreamEx it outlives the catch blocks, so putting the old font back happens
    // quietly as well.
    explicit TQuietUpdate(TFontContainer& aFont) : Font(aFont) { Font.BeginUpdate(); }
    ~TQuietUpdate() { Font.EndUpdate(false); }
    TFontContainer& Font;
};

// Aligns the absolute stream position, not the offset within a section: at position 13 it writes
// three zeros and stops at 16.
void PadTo4(TStream& aStream) {
    while (aStream.Position() % 4 != 0)
        WriteByte(aStream, 0);
}

} // namespace

// ---- Record lists ------------------------------------------------------------------------------------

void TFontContainer::SaveCharactersToStream(TStream& aStream) const {
    WriteInt32BE(aStream, fCharacters.Count());
    for (int i = 0; i < fCharacters.Count(); ++i) {
        const TCharacterContainer& entry = fCharacters.Items(i);
        WriteInt32BE(aStream, int32_t(entry.Codepoint()));
        WriteInt32BE(aStream, entry.Glyph() ? entry.Glyph()->GlyphIndex() : -1);
    }
}

namespace {

// Reads the whole list before returning, so callers can change the font knowing that the stream
// was good. Glyph ids are checked against aFont, which means the glyphs must already exist when
// characters are loaded.
std::vector<std::pair<int32_t, int32_t>> ReadCharacterPairs(TStream& aStream, const TFontContainer& aFont) {
    const int32_t count = sc::Int32BE(aStream);
    if (count < 0) RaiseFontExceptionFmt("%d characters", {count});
    // Each pair takes 8 bytes, so a count of 3 needs 24 bytes left. Checking first keeps a huge
    // false count from driving the loop.
    sc::Need(aStream, count, 8);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = ReadInt32BE(aStream);
        const int32_t glyph = ReadInt32BE(aStream);
        if (!aFont.ValidGlyphId(glyph))
            RaiseFontExceptionFmt("A character names glyph %d, which the font does not have", {glyph});
        pairs.emplace_back(code, glyph);
    }
    return pairs;
}

} // namespace

void TFontContainer::LoadChararactersFromStream(TStream& aStream) {
    // The pairs are read before the list is cleared: a stream that raises here leaves the
    // characters untouched.
    const auto pairs = ReadCharacterPairs(aStream, *this);
    fCharacters.Clear();
    for (const auto& [code, glyph] : pairs)
        AddCharacter(code, glyph);
}

// Writes the characters of glyphs marked gsStoreDataForUndo, in the same form as the full list.
// How many there are is known only at the end, so a zero holds the place of the count. With
// entries 1 and 3 marked, it writes 0, entry 3, entry 1, then puts 2 over the zero.
void TFontContainer::SaveCharactersMarkedForDeletion(TStream& aStream) const {
    const int64_t countAt = aStream.Position();
    WriteInt32BE(aStream, 0);
    int32_t count = 0;
    for (int i = fCharacters.Count() - 1; i >= 0; --i) {
        const TCharacterContainer& entry = fCharacters.Items(i);
        if (!entry.Glyph() || !entry.Glyph()->States().Contains(gsStoreDataForUndo)) continue;
        WriteInt32BE(aStream, int32_t(entry.Codepoint()));
        WriteInt32BE(aStream, entry.Glyph()->GlyphIndex());
        ++count;
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(countAt);
    WriteInt32BE(aStream, count);
    // Back to the end of the records, or the next writer would overwrite them.
    aStream.SetPosition(end);
}

// Adds to the characters still in the font instead of replacing them. The records name glyphs by
// index, so the glyphs must be back in their places first; an index the font lacks raises before
// anything is added.
void TFontContainer::LoadChararactersUndo(TStream& aStream) {
    for (const auto& [code, glyph] : ReadCharacterPairs(aStream, *this))
        AddCharacter(code, glyph);
}

// No count is written: the reader takes one name per glyph of the font, in glyph order, so both
// sides must have the same glyph count.
void TFontContainer::SaveGlyphNamesToStream(TStream& aStream) const {
    for (int i = 0; i < Count(); ++i) {
        const std::u16string name = foundation::Utf8ToUtf16(Glyph(i).Name());
        // The limit counts UTF-16 units, not characters: 32767 units pass, and a character outside
        // the basic plane uses two of them.
        if (name.size() > 0x7FFF) RaiseFontException("A glyph name is too long for the stream");
        WriteUTF16BEStringWithLength(aStream, name);
    }
}

void TFontContainer::LoadGlyphNamesFromStream(TStream& aStream) {
    // All names are read before the first is set, so a stream cut short renames no glyph.
    std::vector<std::string> names;
    for (int i = 0; i < Count(); ++i)
        names.push_back(foundation::Utf16ToUtf8(sc::UTF16BEStringWithLength(aStream)));
    for (int i = 0; i < Count(); ++i)
        Glyph(i).SetName(names[size_t(i)]);
}

namespace {

struct TSequenceRead {
    int32_t Base, Selector, Glyph;
};

// Reads 12 bytes per sequence and leaves glyph ids unchecked. Both callers drop a sequence whose
// glyph the font does not have, where the character reader raises instead.
std::vector<TSequenceRead> ReadSequences(TStream& aStream) {
    const int32_t count = sc::Int32BE(aStream);
    if (count < 0) RaiseFontExceptionFmt("%d variation sequences", {count});
    sc::Need(aStream, count, 12);
    std::vector<TSequenceRead> read;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t base = ReadInt32BE(aStream);
        const int32_t selector = ReadInt32BE(aStream);
        read.push_back({base, selector, ReadInt32BE(aStream)});
    }
    return read;
}

} // namespace

// Same scheme as SaveCharactersMarkedForDeletion: a zero count first, then the sequences of marked
// glyphs, then the real count written over the zero.
void TFontContainer::SaveUVSMarkedForDeletion(TStream& aStream) const {
    const int64_t countAt = aStream.Position();
    WriteInt32BE(aStream, 0);
    int32_t count = 0;
    for (int i = 0; i < fUniVarSequences.Count(); ++i) {
        const TUniVarSequence& s = fUniVarSequences.Items(i);
        if (!s.Glyph || !s.Glyph->States().Contains(gsStoreDataForUndo)) continue;
        WriteInt32BE(aStream, s.Base);
        WriteInt32BE(aStream, s.Selector);
        WriteInt32BE(aStream, s.Glyph->GlyphIndex());
        ++count;
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(countAt);
    WriteInt32BE(aStream, count);
    aStream.SetPosition(end);
}

void TFontContainer::LoadUVSFromStream(TStream& aStream) {
    // Read in full before the clear, so a damaged list leaves the present sequences alone.
    const auto read = ReadSequences(aStream);
    fUniVarSequences.Clear();
    for (const TSequenceRead& s : read)
        if (ValidGlyphId(s.Glyph)) fUniVarSequences.AddSequence(s.Base, s.Selector, &Glyph(s.Glyph));
}

// Differs from LoadUVSFromStream in not clearing: the sequences are added to those that remain.
void TFontContainer::LoadUVSUndo(TStream& aStream) {
    for (const TSequenceRead& s : ReadSequences(aStream))
        if (ValidGlyphId(s.Glyph)) fUniVarSequences.AddSequence(s.Base, s.Selector, &Glyph(s.Glyph));
}

// Without a feature set or a linked hook nothing is written, not even a count.
void TFontContainer::SaveOTLFMarkedForDeletion(TStream& aStream) {
    if (fFeatureSet && FeatureSetLink().SaveToUndoStream)
        FeatureSetLink().SaveToUndoStream(*fFeatureSet, aStream);
}

void TFontContainer::LoadKerningPairsUndo(TStream& aStream) {
    if (fFeatureSet && FeatureSetLink().LoadFromUndoStream) {
        // The hook gets the checked window, not the raw stream, so a read cut short inside it
        // raises.
        sc::TCheckedReadStream in(aStream);
        FeatureSetLink().LoadFromUndoStream(*fFeatureSet, in);
    }
}

// ---- Glyph outlines section ------------------------------------------------------------------------

void TFontContainer::SaveGlyphOutlinesToProjectStream(TStream& aStream) {
    // Offsets in this section count from here, so the section can sit anywhere in a larger stream.
    const int64_t start = aStream.Position();
    const int n = Count();
    WriteInteger(aStream, cGlyphOutlinesVersion);
    WriteInteger(aStream, n);
    const int64_t listAt = aStream.Position();
    // One slot more than there are glyphs, for the list's own count. With 3 glyphs, 8 bytes of
    // version and count and 16 bytes of list put the first record at offset 24.
    for (int i = 0; i <= n; ++i)
        WriteInteger(aStream, 0);
    std::vector<int32_t> ends;
    for (int i = 0; i < n; ++i) {
        // Progress runs from 0 and stays below 100 before rounding: 3 glyphs report 0, 33 and 67.
        // A font without glyphs does not enter the loop, so n is never zero in the division.
        DoProgress(int(std::lround(double(i) / n * 100)));
        Glyph(i).SaveGlyphToStreamInk14(aStream);
        PadTo4(aStream);
        // Taken after the padding, so each entry is the end of one record and also the start of
        // the next.
        ends.push_back(int32_t(aStream.Position() - start));
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(listAt);
    WriteInteger(aStream, n);
    for (int32_t e : ends)
        WriteInteger(aStream, e);
    aStream.SetPosition(end);
}

// Reads what SaveGlyphOutlinesToProjectStream writes. fProjectVersion must already hold the
// version of the stream being read, because the glyph records are decoded by it.
void TFontContainer::LoadGlyphOutlinesFromStreamInk14(TStream& aStream) {
    // Called on a font emptied for the load: the caller puts the font back when this raises.
    const int64_t start = aStream.Position();
    const int32_t version = sc::Int32(aStream);
    const int32_t n = sc::Int32(aStream);
    if (n < 0) RaiseFontExceptionFmt("%d glyphs", {n});
    const int32_t listCount = sc::Int32(aStream);
    // One offset per glyph: the glyph count is bounded by the bytes the offsets take.
    if (listCount != n) RaiseFontExceptionFmt("%d glyph offsets for %d glyphs", {listCount, n});
    // Every glyph record takes at least its 12-byte header.
    sc::Need(aStream, listCount, 4 + 12);
    std::vector<int32_t> ends;
    for (int32_t i = 0; i < listCount; ++i) {
        const int32_t e = ReadInteger(aStream);
        // An end equal to the stream size is allowed, since the last record may finish the stream.
        if (e < 0 || start + e > aStream.Size())
            RaiseFontException("A glyph offset points outside the stream");
        ends.push_back(e);
    }
    TQuietUpdate update(*this);
    SetGlyphCount(n);
    for (TGlyphContainer* glyph : *this)
        glyph->DoStateChange({gsLoading}, {});
    for (int32_t i = 0; i < n; ++i) {
        // The records take the project's form version; the section's own version only says how the
        // section is laid out.
        (void)version;
        Glyph(i).LoadGlyphFromStreamInk14(aStream, fProjectVersion);
        // Goes to the stored end whatever the glyph's reader consumed, which skips the padding and
        // keeps one record from shifting the next.
        sc::SeekTo(aStream, start + ends[size_t(i)]);
    }
    // Done after the last glyph because a composite may use a glyph with a higher index than its
    // own.
    InitCompositeConnections();
}

// ---- Project stream ----------------------------------------------------------------------------------

void TFontContainer::ResetForProjectStream() {
    ClearAll();
    SetGlyphCount(0);
    // The layer instance can point at a master, as it does after a load, so it lets go before the
    // masters are cleared.
    fLayerInstance.SetLayer(nullptr);
    fFontMasters.ClearFull();
    fVariationAxes.Clear();
    fVarInstances.Clear();
    // Style attributes are emptied by assigning a fresh set built on the same axis list, which has
    // just been cleared.
    TStyleAttributes empty(&fVariationAxes);
    fStyleAttributes.Assign(empty);
}

// Puts the font back by loading the snapshot as an ordinary project stream. The failed load may
// have left an older fProjectVersion, while the snapshot is in the current form. The nested load
// takes a snapshot of its own, and emptying the font first means that it saves an empty font, not
// a half-loaded one.
void TFontContainer::RestoreFromSnapshot(foundation::TMemoryStream& aSnapshot) {
    fProjectVersion = cProjectStreamVersion;
    ResetForProjectStream();
    aSnapshot.SetPosition(0);
    LoadFromProjectStreamEx(aSnapshot);
}

// Reserves the header with zeros, writes the sections while noting where each starts, then returns
// to fill the header in. Offsets count from p, so the project may follow other data in the stream.
void TFontContainer::SaveToProjectStreamEx(TStream& aStream) {
    const int64_t p = aStream.Position();
    for (int i = 0; i < cHeaderSize / 4; ++i)
        WriteInteger(aStream, 0);
    // Slots that are not marked stay 0, which the loader takes as absent for the two optional
    // sections. A written section cannot have offset 0, since the header comes before it.
    std::array<int32_t, cSectionCount> offsets{};
    auto mark = [&](int aSlot) { offsets[size_t(aSlot)] = int32_t(aStream.Position() - p); };
    mark(0);
    fVariationAxes.SaveToProjectStream(aStream);
    mark(1);
    fFontMasters.SaveToProjectStream(aStream);
    mark(2);
    fVarInstances.SaveToProjectStream(aStream);
    mark(3);
    fStyleAttributes.SaveToProjectStream(aStream);
    mark(4);
    fGlobalMetrics.SaveToStream(aStream);
    mark(6);
    SavePalettesToStream(aStream);
    mark(7);
    fTags.SaveToStream(aStream);
    mark(8);
    SaveGlyphOutlinesToProjectStream(aStream);
    mark(9);
    SaveCharactersToStream(aStream);
    // Marked even when no hook writes anything; slots 10 and 11 then hold the same offset.
    mark(10);
    if (fFeatureSet && FeatureSetLink().SaveToProjectStream)
        FeatureSetLink().SaveToProjectStream(*fFeatureSet, aStream);
    mark(11);
    fUniVarSequences.SaveToStream(aStream);
    mark(12);
    fGaspRanges.SaveToStream(aStream);
    mark(13);
    fUnknownTables.SaveToStream(aStream);
    mark(14);
    fHintingTables.SaveToStream(aStream);
    const int64_t end = aStream.Position();
    aStream.SetPosition(p);
    WriteInteger(aStream, cProjectStreamVersion);
    WriteCardinal(aStream, fFontId);
    WriteBoolean(aStream, fIsSymbol);
    WriteBoolean(aStream, fIncludesVertical);
    WriteByte(aStream, 0);
    WriteByte(aStream, 0);
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    WriteInteger(aStream, 0);
    // Leaves the stream after the last section, not after the header.
    aStream.SetPosition(end);
}

// Checks the header, saves the present font to a snapshot, empties the font and reads each section
// at its offset. A failure inside the try block restores the snapshot before the exception goes
// on.
void TFontContainer::LoadFromProjectStreamEx(TStream& aRawStream) {
    sc::TCheckedReadStream in(aRawStream);
    const int64_t p = in.Position();
    sc::Need(in, cHeaderSize);
    const int32_t version = ReadInteger(in);
    if (version < 1 || version > cProjectStreamVersion)
        RaiseFontExceptionFmt("Unsupported project stream version %d", {version});
    const uint32_t fontId = ReadCardinal(in);
    const bool isSymbol = ReadBoolean(in);
    const bool includesVertical = ReadBoolean(in);
    ReadByte(in);
    ReadByte(in);
    std::array<int32_t, cSectionCount> offsets{};
    for (int32_t& offset : offsets) {
        offset = ReadInteger(in);
        if (offset < 0 || p + offset > in.Size())
            RaiseFontException("A section offset points outside the stream");
    }
    // What the font holds now, so that a stream failing half-way changes nothing.
    foundation::TMemoryStream snapshot;
    // Comes after all header checks, so a stream refused by its header costs no snapshot and
    // leaves the font as it is.
    SaveToProjectStreamEx(snapshot);
    TQuietUpdate update(*this);
    auto section = [&](int aSlot) { sc::SeekTo(in, p + offsets[size_t(aSlot)]); };
    try {
        ResetForProjectStream();
        // Set before the glyph section, whose records are decoded by this version.
        fProjectVersion = version;
        section(0);
        fVariationAxes.LoadFromProjectStream(in);
        section(1);
        fFontMasters.LoadFromProjectStream(in);
        section(2);
        fVarInstances.LoadFromProjectStream(in);
        section(3);
        fStyleAttributes.LoadFromProjectStream(in);
        section(4);
        fGlobalMetrics.LoadFromStream(in, version);
        if (offsets[cFontNamesSlot] > 0) {
            // Older projects keep the names apart from the global metrics.
            section(cFontNamesSlot);
            LoadFontNamesFromStream(in);
        }
        section(6);
        LoadPalettesFromStream(in);
        section(7);
        fTags.LoadFromStream(in);
        section(8);
        if (version <= cLastInk13ProjectVersion)
            LoadGlyphsFromProjectStreamInk13(in);
        else
            LoadGlyphOutlinesFromStreamInk14(in);
        section(9);
        // Must follow the glyphs: a character naming a glyph not yet made raises, and a variation
        // sequence naming one would be dropped without notice.
        LoadChararactersFromStream(in);
        section(10);
        if (fFeatureSet && FeatureSetLink().LoadFromProjectStream)
            FeatureSetLink().LoadFromProjectStream(*fFeatureSet, in);
        section(11);
        LoadUVSFromStream(in);
        section(12);
        fGaspRanges.LoadFromStream(in);
        section(13);
        fUnknownTables.LoadFromStream(in);
        section(14);
        fHintingTables.LoadFromStream(in);
        if (offsets[cMasterNoteSlot] > 0) {
            section(cMasterNoteSlot);
            const std::string note = foundation::Utf16ToUtf8(sc::UnicodeString(in));
            if (fFontMasters.DefaultMaster()) fFontMasters.DefaultMaster()->SetNote(note);
        }
        // The header values wait in locals until every section has been read. The version then
        // becomes the current one, since the loaded font is now held and saved in the current
        // form.
        fFontId = fontId;
        fIsSymbol = isSymbol;
        fIncludesVertical = includesVertical;
        fProjectVersion = cProjectStreamVersion;
    } catch (const FontException&) {
        RestoreFromSnapshot(snapshot);
        throw;
    } catch (const foundation::Exception& e) {
        // The parts' own readers raise their own errors on bad data (the stream's on a bad count,
        // the layout model's on a bad record): to the caller it is the model's exception like any
        // other damage.
        RestoreFromSnapshot(snapshot);
        RaiseFontException(std::string("The project stream is damaged: ") + e.what());
    } catch (...) {
        RestoreFromSnapshot(snapshot);
        throw;
    }
    // The reset left the layer instance without a layer; it now gets the default master. A font
    // restored from a snapshot passes here too, in its nested load.
    if (TFontMaster* master = fFontMasters.DefaultMaster()) {
        fLayerInstance.SetLayer(master);
        master->SetSelected(true);
    }
    if (fVarInstances.Count() > 0) {
        TVarInstance* selected = nullptr;
        const TVarCoordinates coordinates = DefaultCoordinates();
        // Selects the first instance that sits at the default coordinates, or the first of the
        // list if none does. With instances at 300, 400 and 700 on one axis and a default of 400,
        // the second is selected.
        for (int i = 0; i < fVarInstances.Count() && !selected; ++i)
            if (fVarInstances.Get(i).fCoordinates.Equals(coordinates)) selected = &fVarInstances.Get(i);
        (selected ? selected : &fVarInstances.Get(0))->fSelected = true;
    }
}

} // namespace fontengine
