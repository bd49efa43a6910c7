// The stream forms of outlines, composite members, layer metrics, layers and layer sets: the
// editor's project form, the precise form of undo records and copies, and the universal form that
// carries a glyph between fonts. Every reader takes outside bytes: counts and lengths are checked
// against what the stream holds, and what is read is built apart and put in place at the end.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/tagsettings.h"
#include "fontengine/geometry/contour.h"
#include "fontengine/outlines/compositemembers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/layermetrics.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/outlines/streamchecks.h"
#include "fontengine/variations/variationaxes.h"

#include "foundation/strings.h"

#include <cmath>

namespace fontengine {

using foundation::TStream;
namespace sc = streamcheck;

namespace {

// Sizes of a contour's fixed header and of one point, in the plain and in the project form.
constexpr int64_t cContourHeader = 5, cContourPoint = 17;
// The headers are three bytes followed by the point count, which takes 2 bytes in the plain form
// (3 + 2 = 5) and 4 bytes in the project form (3 + 4 = 7). The readers below check with these
// sizes before the contour reads itself, so they have to change together with the contour's own
// stream forms.
constexpr int64_t cProjectContourHeader = 7, cProjectContourPoint = 18;

// Reads one contour in the plain form after checking that its points are all there (the contour's
// own reader quietly reads fewer).
std::unique_ptr<TContour> ReadContour(TStream& aStream) {
    // The check looks ahead and then goes back: it skips the three bytes before the count, reads
    // the count, asks for that many points, and returns to the start, because the contour's reader
    // wants the header again. A count of 4 needs 4 * 17 = 68 bytes after the 5 of the header.
    sc::Need(aStream, cContourHeader);
    const int64_t at = aStream.Position();
    aStream.Seek(3, foundation::soCurrent);
    const int64_t count = ReadUInt16BE(aStream);
    sc::Need(aStream, count, cContourPoint);
    aStream.SetPosition(at);
    auto contour = std::make_unique<TContour>();
    contour->LoadFromStream(aStream);
    return contour;
}

std::unique_ptr<TContour> ReadProjectContour(TStream& aStream, int aVersion) {
    sc::Need(aStream, cProjectContourHeader);
    const int64_t at = aStream.Position();
    aStream.Seek(3, foundation::soCurrent);
    // The count is stored unsigned but taken as signed, so 0xFFFFFFFF becomes -1 and is refused by
    // the next line instead of being multiplied by the point size.
    const int64_t count = int32_t(ReadUInt32BE(aStream));
    if (count < 0) RaiseFontExceptionFmt("Contour with %d number of points", {count});
    sc::Need(aStream, count, cProjectContourPoint);
    aStream.SetPosition(at);
    auto contour = std::make_unique<TContour>();
    contour->LoadFromProjectStream(aStream, aVersion);
    return contour;
}

// The common form of an instruction block: a 32-bit big-endian length, then the bytes. An empty
// stream gives a length of 0 and nothing after it, the same block that TOutlineBase writes for an
// outline without instructions.
void WriteSizedBytes(TStream& aStream, const foundation::TMemoryStream& aBytes) {
    const std::string bytes = aBytes.AsBytes();
    WriteUInt32BE(aStream, uint32_t(bytes.size()));
    aStream.WriteBytes(bytes);
}

// A simple outline with no contours is written with a count of 0 and read back as one: the
// layer then makes it empty. Only a negative count is refused.
void CheckContourCount(int64_t aCount) {
    if (aCount < 0) RaiseFontExceptionFmt("Simple Glyph with %d number of contours", {aCount});
}

// A kind byte that is neither simple nor composite gives an empty outline and no exception, so
// callers always get an object to read the rest of the block with.
std::unique_ptr<TOutlineBase> NewOutlineOfKind(uint8_t aKind, TBaseGlyphLayer* aParent) {
    if (aKind == uint8_t(TGlyphType::gtSimple)) return std::make_unique<TOutlineSimple>(aParent);
    if (aKind == uint8_t(TGlyphType::gtComposite)) return std::make_unique<TOutlineComposite>(aParent);
    return std::make_unique<TOutlineEmpty>(aParent);
}

// The readers use this to replace a simple outline without contours, or a composite without
// members, by an empty outline. Both counts have to be 0, as a composite may have members that
// bring no contours.
bool HasNoShape(const TOutlineBase& aOutline) {
    return aOutline.NumberOfContours() == 0 && aOutline.NumberOfComponentsElements() == 0;
}

} // namespace

// ---- Outline base --------------------------------------------------------------------------------

void TOutlineBase::SaveBoundingBoxesToStream(TStream& aStream) const {
    // The boxes as they are now, so that what is written does not depend on whether someone has
    // read them since the last change.
    (void)BoundingBox();
    WriteDoubleRect(aStream, fBoundingBoxPoint);
    WriteDoubleRect(aStream, fBoundingBoxInk);
    WriteDoubleRect(aStream, fBoundingBoxOn);
    WriteDoubleRect(aStream, fBoundingBoxRevSlanted);
    WriteByte(aStream, uint8_t(fHasOverlap));
    WriteBoolean(aStream, fBoundingBoxesOutdated);
}

// Everything is read into locals before a field is set, so a short block leaves the outline as it
// was. Changed() is not called here: the outdated flag is part of the block and is taken over as
// stored.
void TOutlineBase::LoadBoundingBoxesFromStream(TStream& aStream) {
    // Four boxes of four doubles make 4 * 32 = 128 bytes, and the overlap state and the outdated
    // flag take one byte each: 130 in all. A field added to SaveBoundingBoxesToStream has to be
    // added here too.
    sc::Need(aStream, 130);
    const TDoubleRect point = ReadDoubleRect(aStream), ink = ReadDoubleRect(aStream);
    const TDoubleRect on = ReadDoubleRect(aStream), slanted = ReadDoubleRect(aStream);
    const uint8_t overlap = ReadByte(aStream);
    const bool outdated = ReadByte(aStream) != 0;
    fBoundingBoxPoint = point;
    fBoundingBoxInk = ink;
    fBoundingBoxOn = on;
    fBoundingBoxRevSlanted = slanted;
    // A byte above hoNo matches no overlap state and becomes hoUnknown, so that no value outside
    // the enumeration gets into the field.
    fHasOverlap = overlap <= uint8_t(THasOverlap::hoNo) ? THasOverlap(overlap) : THasOverlap::hoUnknown;
    fBoundingBoxesOutdated = outdated;
}

void TOutlineBase::SaveHintingDataToStream(TStream& aStream) const {
    WriteUInt32BE(aStream, 0);
}

void TOutlineBase::LoadHintingDataFromStream(TStream& aStream) {
    // The block may come from an outline with instructions: it is passed over whole, so that the
    // next reader starts after it.
    const uint32_t count = sc::UInt32BE(aStream);
    // The length comes from the stream, so it is checked before the jump; otherwise a large value
    // would put the position past the end.
    sc::Need(aStream, count);
    aStream.SetPosition(aStream.Position() + count);
}

namespace {

// The block is first read into a stream of its own, and the old instructions are cleared only once
// it is complete. The position goes back to 0 at the end because writing leaves it behind the last
// byte, where the next reader would find nothing.
void ReadHintingBlock(TStream& aStream, foundation::TMemoryStream& aInstructions) {
    foundation::TMemoryStream read;
    sc::SizedStream(aStream, read);
    aInstructions.Clear();
    aInstructions.WriteBytes(read.AsBytes());
    aInstructions.SetPosition(0);
}

} // namespace

void TOutlineSimple::SaveHintingDataToStream(TStream& aStream) const {
    WriteSizedBytes(aStream, fInstructionStream.View());
}

void TOutlineSimple::LoadHintingDataFromStream(TStream& aStream) {
    ReadHintingBlock(aStream, fInstructionStream.Stream());
    Changed();
}

void TOutlineComposite::SaveHintingDataToStream(TStream& aStream) const {
    WriteSizedBytes(aStream, fInstructionStream.View());
}

void TOutlineComposite::LoadHintingDataFromStream(TStream& aStream) {
    ReadHintingBlock(aStream, fInstructionStream.Stream());
    Changed();
}

// Copies by writing aSource in the precise form and reading it back here, so a copy carries
// exactly what that form holds, and a field left out of it is not copied. The outline keeps its
// own parent, since the stream has none. The types must match because each type's reader knows
// only its own form.
void TOutlineBase::CopyFromEx(const TOutlineBase& aSource) {
    if (aSource.GlyphType() != GlyphType())
        RaiseFontException("Can't duplicate glyph because source and dest glyphs are not the same type.");
    // Copying an outline onto itself would change nothing, so the round trip and the change it
    // would report are left out.
    if (&aSource == this) return;
    foundation::TMemoryStream stream;
    aSource.PreciseSaveToStream(stream);
    stream.SetPosition(0);
    PreciseLoadFromStream(stream, cPreciseStreamVersion);
}

// ---- Simple outline --------------------------------------------------------------------------------

void TOutlineSimple::PreciseSaveToStream(TStream& aStream) const {
    // The count field has 16 bits: a larger outline is refused rather than cut short.
    if (Decoded().Count() > 0x7FFF)
        RaiseFontExceptionFmt("Simple Glyph with %d number of contours", {Decoded().Count()});
    // The count check above comes before this first write, so a refused outline leaves no
    // half-written block. The limit is 0x7FFF because the count is read back signed: 0x8000
    // contours would return as -32768 and be refused by CheckContourCount.
    SaveBoundingBoxesToStream(aStream);
    WriteInt16BE(aStream, Decoded().Count());
    for (int i = 0; i < Decoded().Count(); ++i)
        Decoded().Get(i).SaveToStream(aStream);
    WriteSizedBytes(aStream, fInstructionStream.View());
}

// Reads two layouts. From version 7 on, the full box block comes first, then the count, the
// contours and instructions with a 32-bit length. Before that, the count comes first, then a
// single box, the contours and instructions with a 16-bit length. In both, the outline is changed
// only after the last byte has been read.
void TOutlineSimple::PreciseLoadFromStream(TStream& aStream, int aVersion) {
    TOutlineContours contours;
    foundation::TMemoryStream instructions;
    TDoubleRect box;
    if (aVersion >= 7) {
        // The box block goes to a scratch outline until the rest has been read.
        TOutlineSimple boxes;
        boxes.LoadBoundingBoxesFromStream(aStream);
        const int count = sc::Int16BE(aStream);
        CheckContourCount(count);
        for (int i = 0; i < count; ++i) {
            auto contour = ReadContour(aStream);
            // A contour without points carries nothing.
            if (contour->Count() > 0) contours.Add(std::move(contour));
        }
        sc::SizedStream(aStream, instructions);
        // From here on nothing more is read from the stream. Going through Decoded() means that a
        // record still pending is decoded before the list is cleared, so its points cannot turn up
        // later in place of the loaded ones.
        Decoded().Clear();
        Decoded().AddContours(contours);
        fInstructionStream.Clear();
        fInstructionStream.WriteBytes(instructions.AsBytes());
        fInstructionStream.SetPosition(0);
        // The boxes, overlap state and outdated flag go in after the contours. Clearing and
        // filling the list reports through ContoursChanged to Changed(), so values set earlier
        // could be lost. For the same reason the end of this branch calls TellLayer() and not
        // Changed(): the stored state should stand.
        fBoundingBoxPoint = boxes.fBoundingBoxPoint;
        fBoundingBoxInk = boxes.fBoundingBoxInk;
        fBoundingBoxOn = boxes.fBoundingBoxOn;
        fBoundingBoxRevSlanted = boxes.fBoundingBoxRevSlanted;
        fHasOverlap = boxes.fHasOverlap;
        fBoundingBoxesOutdated = boxes.fBoundingBoxesOutdated;
        TellLayer();
        return;
    }
    const int count = sc::Int16BE(aStream);
    CheckContourCount(count);
    box = sc::Rect(aStream);
    for (int i = 0; i < count; ++i)
        contours.Add(ReadContour(aStream));
    // This length has only 16 bits, so SizedStream, which serves the newer form, cannot read it.
    const uint16_t length = sc::UInt16BE(aStream);
    const std::string bytes = sc::Bytes(aStream, length);
    Decoded().Clear();
    Decoded().AddContours(contours);
    fInstructionStream.Clear();
    fInstructionStream.WriteBytes(bytes);
    fInstructionStream.SetPosition(0);
    Changed();
    fBoundingBoxPoint = box;
}

void TOutlineSimple::SaveToProjectStream(TStream& aStream) const {
    WriteDoubleRect(aStream, BoundingBox());
    WriteUInt32BE(aStream, uint32_t(Decoded().Count()));
    for (int i = 0; i < Decoded().Count(); ++i)
        Decoded().Get(i).SaveToProjectStream(aStream);
    // The instructions are read after the contours on purpose: Decoded() above has by then decoded
    // a pending record, and decoding also copies that record's instructions into the stream viewed
    // here.
    WriteSizedBytes(aStream, fInstructionStream.View());
    WriteByte(aStream, uint8_t(fHasOverlap));
}

void TOutlineSimple::LoadFromProjectStream(TStream& aStream, uint32_t aVersion) {
    const TDoubleRect box = sc::Rect(aStream);
    // Taken as signed so that a count with the top bit set comes out negative and is refused. It
    // is held in 64 bits, which leaves room for the product with the header size in the check that
    // follows.
    const int64_t count = int32_t(sc::UInt32BE(aStream));
    CheckContourCount(count);
    // Every contour takes at least its header: a count beyond that is refused before anything
    // is made for it.
    sc::Need(aStream, count, cProjectContourHeader);
    TOutlineContours contours;
    // The version is capped before it becomes an int: 0xFFFFFFFF would turn into -1 and look like
    // a very old version, while 1000 still counts as a recent one.
    for (int64_t i = 0; i < count; ++i)
        contours.Add(ReadProjectContour(aStream, int(std::min<uint32_t>(aVersion, 1000))));
    foundation::TMemoryStream instructions;
    sc::SizedStream(aStream, instructions);
    THasOverlap overlap = THasOverlap::hoUnknown;
    // The overlap byte exists only from version 4 on. For older streams the state stays unknown,
    // and no byte is taken, as it would belong to whatever follows the outline.
    if (aVersion > 3) {
        const uint8_t value = sc::Byte(aStream);
        overlap = value <= uint8_t(THasOverlap::hoNo) ? THasOverlap(value) : THasOverlap::hoUnknown;
    }
    Decoded().Clear();
    Decoded().AddContours(contours);
    fInstructionStream.Clear();
    fInstructionStream.WriteBytes(instructions.AsBytes());
    fInstructionStream.SetPosition(0);
    fHasOverlap = overlap;
    Changed();
    fBoundingBoxPoint = box;
}

void TOutlineSimple::SaveToUniversalStream(TStream& aStream) const {
    SaveToProjectStream(aStream);
}

void TOutlineSimple::LoadFromUniversalStream(TStream& aStream, double aScale) {
    // Version 4 is the lowest one that reads the overlap byte, which SaveToProjectStream always
    // writes. With 3 that byte would stay unread, and whoever reads on from here would start one
    // byte early.
    LoadFromProjectStream(aStream, 4);
    // A factor within 0.0001 of 1 counts as no scaling, which keeps the coordinates exactly as
    // stored: 1.00005 changes nothing, while 2.048 (a 1000-unit glyph going into a 2048-unit font)
    // scales every contour about the origin.
    if (std::fabs(aScale - 1) > 1e-4) {
        Decoded().Transform(0, 0, aScale, aScale, 0, 0, false);
        Changed();
    }
}

// ---- Composite members -------------------------------------------------------------------------------

void TCompositeMember::SaveToStream(TStream& aStream) const {
    // A member takes 62 bytes: 2 for the glyph index, 5 single bytes, 6 doubles (48), 2 match
    // points (4) and 3 closing flags. The readers multiply cStreamSize by the member count to
    // check a whole list at once, so the constant has to follow a change made here.
    WriteUInt16BE(aStream, uint32_t(GlyphIndexOrg));
    WriteBoolean(aStream, AreXYValues);
    WriteBoolean(aStream, Is2By2());
    WriteByte(aStream, 0);
    WriteBoolean(aStream, UseRound);
    WriteBoolean(aStream, UseMetrics);
    WriteDouble(aStream, xScale);
    WriteDouble(aStream, yScale);
    WriteDouble(aStream, scale01);
    WriteDouble(aStream, scale10);
    WriteDouble(aStream, offsetX);
    WriteDouble(aStream, offsetY);
    WriteUInt16BE(aStream, Match1);
    WriteUInt16BE(aStream, Match2);
    WriteBoolean(aStream, OverlapCompound);
    WriteBoolean(aStream, ScaledComponentOffset);
    WriteBoolean(aStream, UnscaledComponentOffset);
}

// Reads into a fresh member and assigns it whole, so a field that the stream does not carry ends
// up with a new member's default and not with what this member held before.
void TCompositeMember::LoadFromStream(TStream& aStream) {
    sc::Need(aStream, cStreamSize);
    TCompositeMember m;
    m.GlyphIndexOrg = ReadUInt16BE(aStream);
    m.AreXYValues = ReadBoolean(aStream);
    ReadByte(aStream); // 2x2: follows from the transform
    ReadByte(aStream); // reserved
    m.UseRound = ReadBoolean(aStream);
    m.UseMetrics = ReadBoolean(aStream);
    m.xScale = ReadDouble(aStream);
    m.yScale = ReadDouble(aStream);
    m.scale01 = ReadDouble(aStream);
    m.scale10 = ReadDouble(aStream);
    m.offsetX = ReadDouble(aStream);
    m.offsetY = ReadDouble(aStream);
    // All 16 bits: the model keeps match points past 255.
    m.Match1 = ReadUInt16BE(aStream);
    m.Match2 = ReadUInt16BE(aStream);
    m.OverlapCompound = ReadBoolean(aStream);
    m.ScaledComponentOffset = ReadBoolean(aStream);
    m.UnscaledComponentOffset = ReadBoolean(aStream);
    *this = m;
}

// Two members are equal when their stream forms match byte for byte. There is no tolerance, so an
// offset of 100 differs from 100.0001, and a field that SaveToStream does not write plays no part.
// A field added to the stream form is compared from then on.
bool TCompositeMember::Equals(const TCompositeMember& aOther) const {
    foundation::TMemoryStream a, b;
    SaveToStream(a);
    aOther.SaveToStream(b);
    return a.AsBytes() == b.AsBytes();
}

// ---- Composite outline ---------------------------------------------------------------------------------

namespace {

// The glyph a composite's layer belongs to, and its font; null outside a font.
IGlyphLayerHost* OwningGlyph(const TOutlineBase& aOutline) {
    return aOutline.Parent() ? aOutline.Parent()->Host() : nullptr;
}

} // namespace

void TOutlineComposite::PreciseSaveToStream(TStream& aStream) const {
    // Both counts are written with 16 bits below, so anything above 65535 is refused before the
    // first byte goes out. The project form has 32-bit counts and needs no such check.
    if (fMembers.Count() > 0xFFFF || fInstructionStream.AsBytes().size() > 0xFFFF)
        RaiseFontException("Composite glyph too large for the precise stream");
    // The -1 stands where a simple outline of the older layout has its contour count, as in a glyf
    // record, where a negative count marks a composite. The reader refuses any other value, which
    // catches a block of the wrong kind at once.
    WriteInt16BE(aStream, -1);
    WriteDoubleRect(aStream, BoundingBox());
    WriteUInt16BE(aStream, uint32_t(fMembers.Count()));
    for (int i = 0; i < fMembers.Count(); ++i)
        fMembers.Get(i).SaveToStream(aStream);
    const std::string bytes = fInstructionStream.AsBytes();
    WriteUInt16BE(aStream, uint32_t(bytes.size()));
    aStream.WriteBytes(bytes);
}

void TOutlineComposite::PreciseLoadFromStream(TStream& aStream, int /*aVersion*/) {
    const int marker = sc::Int16BE(aStream);
    if (marker != -1) RaiseFontExceptionFmt("Composite Glyph with %d number of contours", {marker});
    const TDoubleRect box = sc::Rect(aStream);
    const int count = sc::UInt16BE(aStream);
    sc::Need(aStream, count, TCompositeMember::cStreamSize);
    TCompositeGlyph members;
    // Null for an outline without a layer, or with a layer outside a font. The index check in the
    // loop is then left out, since there is no font to ask.
    const IGlyphLayerHost* glyph = OwningGlyph(*this);
    for (int i = 0; i < count; ++i) {
        TCompositeMember& member = members.Add();
        member.LoadFromStream(aStream);
        // Members connect to the glyphs of the font by index: one past the font is refused.
        if (glyph && !glyph->FontGlyph(member.GlyphIndexOrg))
            RaiseFontExceptionFmt("Composite member refers to glyph %d, which the font does not have",
                                  {member.GlyphIndexOrg});
    }
    const uint16_t length = sc::UInt16BE(aStream);
    const std::string bytes = sc::Bytes(aStream, length);
    fMembers.Assign(members);
    fInstructionStream.Clear();
    fInstructionStream.WriteBytes(bytes);
    fInstructionStream.SetPosition(0);
    // The first member's flag decides for the whole composite; the flag on later members is not
    // looked at. Without members the overlap state stays as it was.
    if (fMembers.Count() > 0)
        fHasOverlap = fMembers.Get(0).OverlapCompound ? THasOverlap::hoYes : THasOverlap::hoNo;
    Changed();
    fBoundingBoxPoint = box;
}

void TOutlineComposite::SaveToProjectStream(TStream& aStream) const {
    WriteDoubleRect(aStream, BoundingBox());
    WriteUInt32BE(aStream, uint32_t(fMembers.Count()));
    for (int i = 0; i < fMembers.Count(); ++i)
        fMembers.Get(i).SaveToStream(aStream);
    WriteSizedBytes(aStream, fInstructionStream.View());
}

void TOutlineComposite::LoadFromProjectStream(TStream& aStream, uint32_t /*aVersion*/) {
    const TDoubleRect box = sc::Rect(aStream);
    // Kept unsigned in 64 bits: 0xFFFFFFFF is then a count of over four thousand million, which
    // fails the size check below, and the loop never starts.
    const int64_t count = sc::UInt32BE(aStream);
    sc::Need(aStream, count, TCompositeMember::cStreamSize);
    TCompositeGlyph members;
    for (int64_t i = 0; i < count; ++i)
        members.Add().LoadFromStream(aStream);
    foundation::TMemoryStream instructions;
    sc::SizedStream(aStream, instructions);
    fMembers.Assign(members);
    fInstructionStream.Clear();
    fInstructionStream.WriteBytes(instructions.AsBytes());
    fInstructionStream.SetPosition(0);
    if (fMembers.Count() > 0)
        fHasOverlap = fMembers.Get(0).OverlapCompound ? THasOverlap::hoYes : THasOverlap::hoNo;
    Changed();
    fBoundingBoxPoint = box;
}

void TOutlineComposite::SaveToStreamWoff(TStream& aStream) const {
    const bool instructions = !fInstructionStream.AsBytes().empty();
    for (int i = 0; i < fMembers.Count(); ++i) {
        const bool last = i + 1 == fMembers.Count();
        // In a glyf record each component but the last announces another one, and the last tells
        // whether instructions follow. Three members with instructions get more, more,
        // instructions; a single member without them gets 0. The instruction bytes themselves are
        // not written by this method.
        const uint16_t flags = !last ? cMoreComponents : (instructions ? cWeHaveInstructions : 0);
        fMembers.Get(i).SaveToGlyfRecord(aStream, flags);
    }
}

// Members are written by glyph name, because a glyph index means nothing in another font.
// AreXYValues, UseMetrics and the match points are not part of this form, so after reading they
// have a new member's defaults.
void TOutlineComposite::SaveToUniversalStream(TStream& aStream) const {
    const IGlyphLayerHost* glyph = OwningGlyph(*this);
    WriteInteger(aStream, fMembers.Count());
    for (int i = 0; i < fMembers.Count(); ++i) {
        const TCompositeMember& m = fMembers.Get(i);
        std::string name;
        // The name stays empty when there is no font or the font has no such glyph. The member is
        // still written, so the count above stays right.
        if (const IGlyphLayerHost* member = glyph ? glyph->FontGlyph(m.GlyphIndexOrg) : nullptr)
            name = member->HostGlyphName();
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(name));
        WriteDouble(aStream, m.xScale);
        WriteDouble(aStream, m.yScale);
        WriteDouble(aStream, m.scale01);
        WriteDouble(aStream, m.scale10);
        WriteDouble(aStream, m.offsetX);
        WriteDouble(aStream, m.offsetY);
        WriteBoolean(aStream, m.UseRound);
        WriteBoolean(aStream, m.OverlapCompound);
        WriteBoolean(aStream, m.ScaledComponentOffset);
        WriteBoolean(aStream, m.UnscaledComponentOffset);
    }
    WriteSizedBytes(aStream, fInstructionStream.View());
}

// Looks each member up by name in the font pasted into and keeps those that can be used there.
// Members that cannot be used are read in full all the same, because the next one starts right
// after them. Outside a font no name can be found, so a scratch layer's composite keeps no members
// but still has all its bytes checked.
void TOutlineComposite::LoadFromUniversalStream(TStream& aStream, double aScale) {
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("Composite Glyph with %d members", {count});
    // A member takes at least its name count, transform and flags.
    sc::Need(aStream, count, 4 + 48 + 4);
    const IGlyphLayerHost* glyph = OwningGlyph(*this);
    TCompositeGlyph members;
    bool skipped = false;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));
        // The name has a variable length, so the fixed part is checked again after it: six doubles
        // and four flags, 48 + 4 = 52 bytes.
        sc::Need(aStream, 52);
        TCompositeMember m;
        m.xScale = ReadDouble(aStream);
        m.yScale = ReadDouble(aStream);
        m.scale01 = ReadDouble(aStream);
        m.scale10 = ReadDouble(aStream);
        // Only the offsets are scaled, as they are distances in font units: 100 at a scale of
        // 2.048 becomes 204.8. The other four values are plain factors. The glyph they apply to is
        // the one found in this font, already in its units, so scaling them as well would resize
        // it twice.
        m.offsetX = ReadDouble(aStream) * aScale;
        m.offsetY = ReadDouble(aStream) * aScale;
        m.UseRound = ReadBoolean(aStream);
        m.OverlapCompound = ReadBoolean(aStream);
        m.ScaledComponentOffset = ReadBoolean(aStream);
        m.UnscaledComponentOffset = ReadBoolean(aStream);
        const IGlyphLayerHost* member = glyph ? glyph->FontGlyphByName(name) : nullptr;
        // Besides missing glyphs, two cases are left out because they would make a composite
        // contain itself: the member is the glyph being loaded, or its layers already use that
        // glyph. If B uses A, pasting a composite with member B into A would close the circle.
        if (member && member->HostGlyph() != glyph->HostGlyph() &&
            !member->HostLayers().UsesGlyph(glyph->HostGlyphIndex())) {
            m.GlyphIndexOrg = member->HostGlyphIndex();
            members.Add() = m;
        } else {
            skipped = true;
        }
    }
    foundation::TMemoryStream instructions;
    sc::SizedStream(aStream, instructions);
    fMembers.Assign(members);
    fInstructionStream.Clear();
    fInstructionStream.WriteBytes(instructions.AsBytes());
    fInstructionStream.SetPosition(0);
    // The colour tag shows that the composite is incomplete, since no exception reports the
    // members left out.
    if (skipped && Parent()) Parent()->TagObject().SetTagColor(0xFFFF0000);
    Changed();
}

// ---- Layer metrics ------------------------------------------------------------------------------------

void TOutlineMetrics::SaveExpressionBlock(TStream& aStream) const {
    for (const std::string& expression : fExpressions.LayerExpressions)
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(expression));
    for (TExpressionTarget target : fExpressions.Targets)
        WriteByte(aStream, uint8_t(target));
}

// Fills local arrays first and changes the metrics only when the six expressions and six target
// bytes are all there. The order is the writer's: the strings together, then the targets together.
void TOutlineMetrics::LoadExpressionBlock(TStream& aStream) {
    std::array<std::string, 6> expressions;
    for (std::string& expression : expressions)
        expression = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));
    sc::Need(aStream, 6);
    std::array<TExpressionTarget, 6> targets{};
    for (TExpressionTarget& target : targets) {
        const uint8_t value = ReadByte(aStream);
        // A reset request, or anything unknown, stands for the plain value.
        target = value <= etValue ? TExpressionTarget(value) : etValue;
    }
    fExpressions.LayerExpressions = expressions;
    fExpressions.Targets = targets;
}

void TOutlineMetrics::SaveToStreamInk14(TStream& aStream) const {
    // Doubles: interpolated masters carry fractions that Singles would round away.
    WriteDouble(aStream, fHorizontalOffset);
    WriteDouble(aStream, fAW);
    WriteDouble(aStream, fVerticalOffset);
    WriteDouble(aStream, fAH);
    SaveExpressionBlock(aStream);
    WriteDouble(aStream, fLSB);
    WriteDouble(aStream, fRSB);
}

// Reads into a copy of these metrics and assigns it at the end, so a short stream changes nothing.
// Starting from a copy also means that values an older version lacks, such as the expressions
// before version 6, keep what they were. The result tells whether side bearings were in the
// stream; if not, the caller has to work them out.
bool TOutlineMetrics::LoadFromStreamInk14(TStream& aStream, int aVersion) {
    TOutlineMetrics read(fParent);
    read = *this;
    const bool sideBearings = aVersion >= cStoredSideBearingsVersion;
    if (sideBearings) {
        sc::Need(aStream, 32);
        read.fHorizontalOffset = ReadDouble(aStream);
        read.fAW = ReadDouble(aStream);
        read.fVerticalOffset = ReadDouble(aStream);
        read.fAH = ReadDouble(aStream);
    } else {
        // Older versions hold the same four values as 4-byte singles, 16 bytes in place of 32.
        sc::Need(aStream, 16);
        read.fHorizontalOffset = ReadSingle(aStream);
        read.fAW = ReadSingle(aStream);
        read.fVerticalOffset = ReadSingle(aStream);
        read.fAH = ReadSingle(aStream);
    }
    if (aVersion > 5) read.LoadExpressionBlock(aStream);
    if (sideBearings) {
        read.fLSB = sc::Double(aStream);
        read.fRSB = sc::Double(aStream);
    }
    *this = read;
    return sideBearings;
}

// ---- Layers -------------------------------------------------------------------------------------------

void TBaseGlyphLayer::SaveOutlineToStream(TStream& aStream) const {
    const TGlyphType type = fMain.Outline() ? fMain.Outline()->GlyphType() : TGlyphType::gtEmpty;
    WriteByte(aStream, uint8_t(type));
    if (fMain.Outline()) fMain.Outline()->PreciseSaveToStream(aStream);
}

namespace {

std::unique_ptr<TOutlineBase> ReadOutlineBlock(TStream& aStream, int aVersion, TBaseGlyphLayer* aParent) {
    auto outline = NewOutlineOfKind(sc::Byte(aStream), aParent);
    outline->PreciseLoadFromStream(aStream, aVersion);
    // Saved blocks may hold a simple outline with a count of 0, or a composite without members.
    // Replacing them here lets the layers that load through this function meet a single form of
    // "no shape".
    if (HasNoShape(*outline) && outline->GlyphType() != TGlyphType::gtEmpty)
        outline = std::make_unique<TOutlineEmpty>(aParent);
    return outline;
}

} // namespace

void TBaseGlyphLayer::LoadOutlineFromStream(TStream& aStream, int aVersion) {
    ReplaceOutline(ReadOutlineBlock(aStream, aVersion, this));
}

void TBaseGlyphLayer::LoadOutlineFromProjectStreamInk13(TStream& aStream, int aVersion) {
    const uint16_t kind = sc::UInt16BE(aStream);
    // The kind is compared with all its 16 bits before it is cut to a byte. Cut first, 257 would
    // become 1 and could pass for a valid kind.
    const uint8_t type = kind == uint16_t(TGlyphType::gtSimple) || kind == uint16_t(TGlyphType::gtComposite)
                             ? uint8_t(kind)
                             : uint8_t(TGlyphType::gtEmpty);
    std::unique_ptr<TOutlineBase> outline = NewOutlineOfKind(type, this);
    outline->LoadFromProjectStream(aStream, uint32_t(std::max(aVersion, 0)));
    int32_t lsb = 0, aw = 0;
    // Versions 0 and 1 keep a left side bearing and an advance width after the outline. They are
    // read before the layer is touched, so a stream that ends here leaves the old outline in
    // place.
    if (aVersion <= 1) {
        lsb = sc::Int32BE(aStream);
        aw = sc::Int32BE(aStream);
    }
    ReplaceOutline(std::move(outline));
    // A selection refers to the old outline's contours and points, which are gone once the outline
    // has been replaced.
    Selection().ClearSelections();
    if (aVersion <= 1) InitMetricsInk13(lsb, aw);
}

void TBaseGlyphLayer::SaveToStreamInk14(TStream& aStream) const {
    TagObject().SaveToStream(aStream);
    SaveOutlineToStream(aStream);
    fMain.Metrics().SaveToStreamInk14(aStream);
}

// The tag, outline and metrics are read into temporaries and put in place together, so a bad
// stream leaves the layer as it was. The metrics start as a copy of the layer's own for the sake
// of older versions, which do not store every value.
void TBaseGlyphLayer::LoadFromStreamInk14(TStream& aStream, int aVersion) {
    sc::Need(aStream, 6);
    TTagObject tag(nullptr);
    tag.LoadFromStream(aStream);
    auto outline = ReadOutlineBlock(aStream, aVersion, this);
    TOutlineMetrics metrics(this);
    metrics = fMain.Metrics();
    const bool sideBearings = metrics.LoadFromStreamInk14(aStream, aVersion);
    TagObject().Assign(tag);
    ReplaceOutline(std::move(outline));
    if (!sideBearings) {
        // Older forms derive the side bearings from the outline's ink box.
        const TDoubleRect ink = fMain.Outline()->BoundingBoxInk();
        // The ink box must be the new outline's, so this runs after ReplaceOutline. With an origin
        // of 10, an advance of 600 and ink from 60 to 550, the left bearing is 60 - 10 = 50 and
        // the right one 10 + 600 - 550 = 60.
        const double origin = metrics.HorizontalOffset();
        metrics.SetStoredValues(origin, metrics.AW(), ink.Left - origin, origin + metrics.AW() - ink.Right,
                                metrics.VerticalOffset(), metrics.AH());
    }
    fMain.Metrics() = metrics;
}

void TGlyphLayerNew::SaveMaskToStream(TStream& aStream) const {
    if (const TOutlineBase* mask = MaskOrNull()) {
        WriteByte(aStream, uint8_t(mask->GlyphType()));
        mask->PreciseSaveToStream(aStream);
    } else {
        // The empty mask the layer would make, without making it: a writer changes nothing.
        const TOutlineEmpty empty(const_cast<TGlyphLayerNew*>(this));
        WriteByte(aStream, uint8_t(empty.GlyphType()));
        empty.PreciseSaveToStream(aStream);
    }
}

// Unlike the main outline, a mask is read with the current precise version and not with one passed
// in, and a mask without shape keeps the type it was saved with.
void TGlyphLayerNew::LoadMaskFromStream(TStream& aStream) {
    auto mask = NewOutlineOfKind(sc::Byte(aStream), this);
    mask->PreciseLoadFromStream(aStream, cPreciseStreamVersion);
    MaskData().PutOutline(std::move(mask));
}

// ---- Universal block of a layer -----------------------------------------------------------------

namespace {

void WriteUniversalOutline(TStream& aStream, const TOutlineBase* aOutline) {
    WriteByte(aStream, uint8_t(aOutline ? aOutline->GlyphType() : TGlyphType::gtEmpty));
    if (aOutline) aOutline->SaveToUniversalStream(aStream);
}

std::unique_ptr<TOutlineBase> ReadUniversalOutline(TStream& aStream, TBaseGlyphLayer* aParent, double aScale,
                                                   bool aSameFont) {
    auto outline = NewOutlineOfKind(sc::Byte(aStream), aParent);
    outline->LoadFromUniversalStream(aStream, aScale);
    if (HasNoShape(*outline) && outline->GlyphType() != TGlyphType::gtEmpty)
        outline = std::make_unique<TOutlineEmpty>(aParent);
    // TrueType instructions call functions and use control values that belong to their font, so
    // they are of no use in another one and are dropped. They are read first even so, because they
    // lie between the outline and what follows.
    if (!aSameFont) {
        if (auto* simple = dynamic_cast<TOutlineSimple*>(outline.get())) simple->InstructionStream().Clear();
        if (auto* composite = dynamic_cast<TOutlineComposite*>(outline.get()))
            composite->InstructionStream().Clear();
    }
    return outline;
}

} // namespace

// The block starts with five 32-bit offsets, counted from its own start: tag, outline, decomposed
// outline, mask, metrics. They are written as zeros first and filled in at the end, when the
// positions are known. As the table takes 5 * 4 = 20 bytes, the tag's offset is always 20.
void TGlyphLayerNew::SaveToUniversalStream(TStream& aStream) const {
    const int64_t start = aStream.Position();
    for (int i = 0; i < 5; ++i)
        WriteInteger(aStream, 0);
    std::array<int32_t, 5> offsets{};
    offsets[0] = int32_t(aStream.Position() - start);
    TagObject().SaveToStream(aStream);
    offsets[1] = int32_t(aStream.Position() - start);
    WriteUniversalOutline(aStream, Outline());
    // For an outline that is not a composite the third offset points to the ordinary outline, so a
    // reader that asks for the decomposed form finds one without a special case.
    offsets[2] = offsets[1];
    if (const TOutlineComposite* composite = GetOutlineComposite()) {
        offsets[2] = int32_t(aStream.Position() - start);
        const std::unique_ptr<TOutlineBase> decomposed = composite->Decompose();
        WriteUniversalOutline(aStream, decomposed.get());
    }
    offsets[3] = int32_t(aStream.Position() - start);
    if (const TOutlineBase* mask = MaskOrNull()) {
        WriteUniversalOutline(aStream, mask);
    } else {
        const TOutlineEmpty empty(const_cast<TGlyphLayerNew*>(this));
        WriteUniversalOutline(aStream, &empty);
    }
    offsets[4] = int32_t(aStream.Position() - start);
    // The side values as the outline gives them, then the expressions.
    const TOutlineMetrics& m = Metrics();
    const TDoubleRect ink = Outline() ? Outline()->BoundingBoxInk() : TDoubleRect{};
    WriteDouble(aStream, m.LSB());
    WriteDouble(aStream, m.RSB());
    WriteDouble(aStream, m.AW());
    // Bottom is the higher y value here. With a vertical offset of 880, an advance height of 1000
    // and ink from -20 (Top) to 700 (Bottom), this value is 880 - 700 = 180 and the next one 1000
    // - 880 - 20 = 100; together with the ink height of 720 they make up the 1000.
    WriteDouble(aStream, m.VerticalOffset() - ink.Bottom);
    WriteDouble(aStream, m.AH() - m.VerticalOffset() + ink.Top);
    WriteDouble(aStream, m.AH());
    m.SaveExpressionBlock(aStream);
    const int64_t end = aStream.Position();
    // Goes back to fill in the table and then returns to the end, so that whatever is written next
    // follows the block and does not overwrite it.
    aStream.SetPosition(start);
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    aStream.SetPosition(end);
}

// Works in two halves. First the parts asked for are read into temporaries, whatever their order
// in the stream; then they are put into the layer. The flags choose which parts: the outline or
// its decomposed form, the mask, the tag, single metrics, the expressions.
void TGlyphLayerNew::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                             TGlyphPropertyFlags aGlyphPropertyFlags,
                                             TMetricsPropertyFlags aMetricsPropertyFlags) {
    const auto has = [&](TGlyphPropertyFlag aFlag) {
        return (aGlyphPropertyFlags & GlyphPropertyBit(aFlag)) != 0;
    };
    const auto metric = [&](TMetricsPropertyFlag aFlag) {
        return (aMetricsPropertyFlags & MetricsPropertyBit(aFlag)) != 0;
    };
    const int64_t start = aStream.Position();
    std::array<int32_t, 5> offsets{};
    for (int32_t& offset : offsets) {
        offset = sc::Int32(aStream);
        // No part can start inside the 20-byte offset table, and none past the end. The sum is
        // done in 64 bits, so a large offset cannot wrap round and pass.
        if (offset < 20 || start + offset > aStream.Size())
            RaiseFontException("A layer block's offsets point outside the stream");
    }
    IGlyphLayerHost* glyph = Host();
    std::unique_ptr<TTagObject> tag;
    if (has(gpNoteTagExport)) {
        sc::SeekTo(aStream, start + offsets[0]);
        sc::Need(aStream, 6);
        tag = std::make_unique<TTagObject>(nullptr);
        tag->LoadFromStream(aStream);
    }
    std::unique_ptr<TOutlineBase> outline, mask;
    if (has(gpOutline)) {
        sc::SeekTo(aStream, start + offsets[has(gpOutlineDecomposed) ? 2 : 1]);
        outline = ReadUniversalOutline(aStream, this, aScale, aSameFont);
    }
    if (has(gpMask) && offsets[3] > 0) {
        sc::SeekTo(aStream, start + offsets[3]);
        mask = ReadUniversalOutline(aStream, this, aScale, aSameFont);
    }
    // The metrics are read even when no flag asks for them: they are the last part of the block,
    // and only reading them shows where it ends.
    sc::SeekTo(aStream, start + offsets[4]);
    std::array<double, 6> values{};
    // The six values are scaled to this font's units and rounded to whole ones: 50 at a scale of
    // 2.048 is 102.4 and becomes 102.
    for (double& value : values)
        value = RoundHalfUp(sc::Double(aStream) * aScale);
    TOutlineMetrics read(this);
    read = Metrics();
    read.LoadExpressionBlock(aStream);
    const int64_t end = aStream.Position();

    if (tag) {
        // An index tag names a colour of the other font's settings: here it becomes this font's
        // tag of that colour.
        if (tag->TagType() == ttIndex && glyph)
            TagObject().SetTagIndex(glyph->FontTags().ForceColor(tag->TagColor()));
        else
            TagObject().Assign(*tag);
    }
    if (outline) ReplaceOutline(std::move(outline));
    if (mask) MaskData().PutOutline(std::move(mask));
    // The names follow the order in which SaveToUniversalStream writes the six values; swapping
    // two of them there has to be matched here.
    const auto [lsb, rsb, aw, tsb, bsb, ah] = values;
    // Done after the outline has been replaced, so the bearings are set against the new shape. A
    // layer without a glyph, such as a scratch layer, skips this whole part.
    if (has(gpMetrics) && glyph) {
        TLayerMetricsAccess access(*this, *glyph);
        if (metric(mpAW)) {
            if (metric(mpLSB)) {
                access.SetLSBValueInk14(lsb);
                access.InitAW(aw);
            } else {
                access.InitAW(aw);
            }
        } else if (metric(mpLSB)) {
            access.SetLSBValueInk14(lsb);
        }
        if (metric(mpRSB)) access.SetRSBValueInk14(rsb);
        if (metric(mpAH)) access.InitAH(ah);
        if (metric(mpTSB)) access.SetTSBValueInk14(tsb);
        if (metric(mpBSB)) access.SetBSBValueInk14(bsb);
        for (TMetricsPropertyFlag flag : {mpLSB, mpRSB, mpAW, mpTSB, mpBSB, mpAH})
            if (metric(flag)) Metrics().Expressions().Targets[flag] = etValue;
    }
    // Comes after the loop that sets targets to the plain value: when metrics and expressions are
    // both asked for, the loaded targets are the ones that stay.
    if (has(gpExpressions)) Metrics().Expressions() = read.Expressions();
    aStream.SetPosition(end);
}

// ---- Layer sets -----------------------------------------------------------------------------------------

namespace {

// The position is looked up by address in the master's own list, and -1 stands for a layer without
// a master. ItemIndex() is used only when the master has no list or is not found in it.
int32_t MasterIndexOf(const TGlyphLayerMaster& aLayer) {
    if (!aLayer.Master()) return -1;
    const TFontMasters* masters = aLayer.Master()->Owner();
    if (masters)
        for (int i = 0; i < masters->Count(); ++i)
            if (&masters->Get(i) == aLayer.Master()) return i;
    return aLayer.Master()->ItemIndex();
}

// The font master a stream names by position; -1 is a layer without master.
TFontMaster* MasterByIndex(const IGlyphLayerHost* aGlyph, int32_t aIndex) {
    if (aIndex == -1) return nullptr;
    if (!aGlyph || aIndex < 0 || aIndex >= aGlyph->FontMasterList().Count())
        RaiseFontExceptionFmt("A layer names master %d, which the font does not have", {aIndex});
    return &aGlyph->FontMasterList().Get(aIndex);
}

} // namespace

// Neither a count nor the masters are written, just the outlines one after another. The block can
// therefore be read back only into a layer set with the same number of layers in the same order.
void TGlyphLayers::OutlinesSaveToStream(TStream& aStream) const {
    for (auto& layer : List())
        layer->SaveOutlineToStream(aStream);
}

void TGlyphLayers::OutlinesLoadFromStream(TStream& aStream) {
    std::vector<std::unique_ptr<TOutlineBase>> outlines;
    // All the outlines are read before the first layer changes, so an error in the last one leaves
    // the whole set as it was.
    for (auto& layer : List())
        outlines.push_back(ReadOutlineBlock(aStream, 8, layer.get()));
    for (size_t i = 0; i < List().size(); ++i)
        List()[i]->ReplaceOutline(std::move(outlines[i]));
    InvalidateInstance();
}

void TGlyphLayers::SaveToStreamInk14(TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (auto& layer : List()) {
        WriteInteger(aStream, MasterIndexOf(*layer));
        layer->SaveToStreamInk14(aStream);
    }
}

void TGlyphLayers::LoadGlyphFromStreamInk14(TStream& aStream, int aVersion) {
    const int32_t count = sc::Int32(aStream);
    // A negative count is refused here, before it can reach the size check below, which asks for
    // at least 4 + 6 + 1 + 16 = 27 bytes a layer; 100 layers then need 2700 bytes.
    if (count < 0) RaiseFontExceptionFmt("A glyph with %d layers", {count});
    // A layer takes at least its master index, tag, kind byte and metrics.
    sc::Need(aStream, count, 4 + 6 + 1 + 16);
    TGlyphLayerList layers;
    for (int32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<TGlyphLayerMaster>(MasterByIndex(fHost, sc::Int32(aStream)));
        // The owner is set before the layer loads, as its composite outlines ask the host for the
        // glyphs their members name.
        layer->fOwner = this;
        layer->LoadFromStreamInk14(aStream, aVersion);
        layers.push_back(std::move(layer));
    }
    InvalidateInstance();
    List() = std::move(layers);
    ForgetDefaultMaster();
}

// Keeps the layers whose masters are about to be deleted, each with its position in the full list,
// so that undo can put it back in the same place. The count is known only after the loop and is
// written over the 0 at the start.
void TGlyphLayers::SaveToUndoStreamMasters(TStream& aStream) const {
    const int64_t countAt = aStream.Position();
    WriteInteger(aStream, 0);
    int32_t count = 0;
    for (int i = 0; i < Count(); ++i) {
        const TGlyphLayerMaster& layer = *List()[size_t(i)];
        if (!layer.Master() || !layer.Master()->MarkedForDeletion()) continue;
        WriteInteger(aStream, i);
        WriteInteger(aStream, MasterIndexOf(layer));
        layer.SaveToStreamInk14(aStream);
        ++count;
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(countAt);
    WriteInteger(aStream, count);
    aStream.SetPosition(end);
}

// The entries name their masters by index, so the masters must be back in the font's list, in
// their old places, before this runs; otherwise MasterByIndex refuses the index or finds another
// master.
void TGlyphLayers::LoadFromUndoStreamMasters(TStream& aStream) {
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("A glyph with %d layers", {count});
    sc::Need(aStream, count, 4 + 4 + 6 + 1 + 16);
    std::vector<std::pair<int32_t, std::unique_ptr<TGlyphLayerMaster>>> read;
    // The size grows with each entry, as each insertion makes room for the next. From A B C D with
    // B and D saved, A C is left: B goes to 1 (at most 2), giving A B C, then D to 3 (now at most
    // 3), giving A B C D.
    int32_t size = Count();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = sc::Int32(aStream);
        // Each entry goes in where it was, so it can lie at most at the end of the list so far.
        if (position < 0 || position > size)
            RaiseFontExceptionFmt("A layer position %d outside the glyph's %d layers", {position, size});
        auto layer = std::make_unique<TGlyphLayerMaster>(MasterByIndex(fHost, sc::Int32(aStream)));
        layer->fOwner = this;
        layer->LoadFromStreamInk14(aStream, cProjectStreamVersion);
        read.emplace_back(position, std::move(layer));
        ++size;
    }
    // Inserted in the order saved, which is by rising position, so a later insertion never moves a
    // layer that has already been put back.
    for (auto& [position, layer] : read)
        List().insert(List().begin() + position, std::move(layer));
    InvalidateInstance();
    ForgetDefaultMaster();
}

// Layout: the layer count, one 32-bit offset for each layer, then each layer's location and block.
// Offsets count from the start of the count field, so with two layers the first entry lies at 4 +
// 2 * 4 = 12. A master is described by its axis values and name, because its index has no meaning
// in another font.
void TGlyphLayers::SaveToUniversalStream(TStream& aStream) const {
    const int64_t start = aStream.Position();
    WriteInteger(aStream, Count());
    for (int i = 0; i < Count(); ++i)
        WriteInteger(aStream, 0);
    std::vector<int32_t> offsets;
    for (const auto& layer : List()) {
        offsets.push_back(int32_t(aStream.Position() - start));
        TDSLocation location;
        if (const TFontMaster* master = layer->Master(); master && fHost) {
            const TVariationAxes& axes = fHost->FontAxes();
            // Stops at the shorter of the two lists, so a master with fewer coordinates than the
            // font has axes is written with the values it has.
            for (int a = 0; a < axes.Count() && a < int(master->fCoordinates.size()); ++a)
                location.AddAxisValue(axes.Get(a).AxisTag, master->fCoordinates[size_t(a)]);
            location.SetName(master->GetName());
        }
        location.SaveToStream(aStream);
        layer->SaveToUniversalStream(aStream);
    }
    const int64_t end = aStream.Position();
    // The offset table starts right after the 4 bytes of the count, which stays as written.
    aStream.SetPosition(start + 4);
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    aStream.SetPosition(end);
}

// Runs over the entries twice: once into scratch layers to find errors, then into the layers of
// the glyph. Masters are matched by location, so an entry finds its place whatever the order of
// the masters in this font.
void TGlyphLayers::LoadFromUniversalStream(TStream& aRawStream, bool aSameFont, double aScale,
                                           TGlyphPropertyFlags aGlyphPropertyFlags,
                                           TMetricsPropertyFlags aMetricsPropertyFlags) {
    if (!fHost) RaiseFontException("A layer set outside a font cannot be pasted into");
    sc::TCheckedReadStream in(aRawStream);
    const int64_t start = in.Position();
    const int32_t count = sc::Int32(in);
    if (count < 0) RaiseFontExceptionFmt("A glyph with %d layers", {count});
    sc::Need(in, count, 4);
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = ReadInteger(in);
        if (offset < 4 || start + offset > in.Size())
            RaiseFontException("A layer offset points outside the stream");
        offsets.push_back(offset);
    }
    // First every entry is read into a scratch layer, so that a bad one is found before anything
    // changes; then the entries go to their masters' layers.
    std::vector<std::pair<std::unique_ptr<TDSLocation>, int64_t>> entries;
    int64_t end = in.Position();
    for (int32_t offset : offsets) {
        sc::SeekTo(in, start + offset);
        auto location = std::make_unique<TDSLocation>();
        try {
            location->LoadFromStream(in);
        } catch (const foundation::EStreamError&) {
            sc::Short();
        }
        const int64_t blockAt = in.Position();
        // Outside the glyph's list: the scratch layer reads every byte but touches no font.
        TGlyphLayerMaster scratch(nullptr);
        // The load below reads the layer's metrics and may replace its outline, so the scratch
        // layer gets an empty one to start with.
        scratch.CreateOutlineEmpty();
        scratch.LoadFromUniversalStream(in, aSameFont, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
        // The offsets need not rise, so the furthest end is kept. The stream is left there at the
        // close, after the last byte that belongs to the set.
        end = std::max(end, in.Position());
        entries.emplace_back(std::move(location), blockAt);
    }
    const bool outline = aGlyphPropertyFlags & GlyphPropertyBit(gpOutline);
    TFontMasters& masters = fHost->FontMasterList();
    // lsCustom serves as the mark for "loaded from the stream": it is taken off every layer here
    // and put on again for those that get an entry. When outlines are loaded, layers still without
    // it at the end are removed.
    for (auto& layer : List())
        layer->DoStateChange(0, LayerStateBit(lsCustom));
    for (auto& [location, blockAt] : entries) {
        TFontMaster& master = masters.ForceByLocation(*location, false);
        // A layer is made for a master only when outlines are asked for. With metrics or tags
        // alone, an entry whose master has no layer in this glyph is passed over, as there is no
        // shape for it to go with.
        TGlyphLayerMaster* layer = outline ? &ForceMaster(&master) : FindByMaster(&master);
        if (!layer) continue;
        if (!layer->Outline()) layer->CreateOutlineEmpty();
        layer->DoStateChange(LayerStateBit(lsCustom), 0);
        in.SetPosition(blockAt);
        layer->LoadFromUniversalStream(in, aSameFont, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
    }
    // Runs from the back, so that erasing a layer does not shift those still to be looked at.
    // Without gpOutline nothing is removed, because the glyph keeps its own shapes.
    if (outline)
        for (int i = Count() - 1; i >= 0; --i)
            if (!(List()[size_t(i)]->States() & LayerStateBit(lsCustom))) List().erase(List().begin() + i);
    // Layers may have been added, removed or changed, so what was derived from the old set, the
    // instance and the default master, is given up.
    InvalidateInstance();
    ForgetDefaultMaster();
    in.SetPosition(end);
}

} // namespace fontengine
