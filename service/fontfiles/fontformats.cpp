/*
 * Brings a font's bytes from a file, a stream, memory or an image into a buffer the font holds,
 * then hands a reader over them to the format's own DoLoadFromStream. Each path that reaches the
 * format stores the buffer and the load flags first, because tables keep views into those bytes.
 * Buffers pile up in the font and are not dropped by Clear. The second half describes the formats
 * as static class records, which the registry searches in a fixed order by content or by key.
 */
#include "service/fontfiles/fontformats.h"

#include "service/fontfiles/fontimage.h"
#include "service/fontfiles/memoryfile.h"
#include "service/fontfiles/postscript.h"
#include "service/fontfiles/sfntfont.h"
#include "service/fontfiles/ttcollection.h"

#include <cstring>

namespace service {

TFontFormat::TFontFormat() : fIntegrity(std::make_unique<TFontIntegrity>()) {}

TFontFormat::~TFontFormat() = default;

// Empties the findings only. The buffers stay, so views into them remain valid, and so do the load
// flags.
void TFontFormat::Clear() {
    fIntegrity->Clear();
}

void TFontFormat::LoadFromFile(const std::string& aFileName, int aIndex, TFontFormatLoadFlags aFlags) {
    TMemoryFile file;
    // Leaves before the flags or buffers are touched, so an earlier load's state is kept.
    if (!file.LoadFromFile(aFileName)) return;
    const uint32_t size = file.Size();
    // The array deleter is named because a shared_ptr to a single const uint8_t would otherwise
    // release the array with plain delete.
    fFileBuffers.emplace_back(file.ReleaseMemory().release(), std::default_delete<uint8_t[]>());
    foundation::TByteReader stream(fFileBuffers.back().get(), size);
    fLoadFlags = aFlags;
    DoLoadFromStream(stream, aIndex, aFlags);
}

void TFontFormat::LoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) {
    // The font reads its own copy, so that the views its tables keep outlive the caller's bytes.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[aStream.Size() ? aStream.Size() : 1]);
    // Skipped for an empty stream, whose memory pointer may be null; memcpy does not allow null
    // even for zero bytes.
    if (aStream.Size()) std::memcpy(copy.get(), aStream.Memory(), aStream.Size());
    foundation::TByteReader own(copy.get(), aStream.Size());
    // The whole memory is copied, not just the rest, so offsets counted from the start still hold
    // and reading begins where the caller stood.
    own.Seek(aStream.Position());
    fFileBuffers.emplace_back(copy.release(), std::default_delete<uint8_t[]>());
    fLoadFlags = aFlags;
    DoLoadFromStream(own, aIndex, aFlags);
    // Moves the caller's reader to where the format stopped; not reached if the load throws.
    aStream.Seek(own.Position());
}

// Reads from the start whatever the stream's position. Both branches end in the TByteReader
// overload, which makes the font's own copy.
void TFontFormat::LoadFromStream(foundation::TStream& aStream, int aIndex, TFontFormatLoadFlags aFlags) {
    if (auto* memory = dynamic_cast<foundation::TMemoryStream*>(&aStream)) {
        memory->SetPosition(0);
        LoadFromMemory(memory->Memory(), size_t(memory->Size()), aIndex, aFlags);
        return;
    }
    foundation::TMemoryStream copy;
    aStream.SetPosition(0);
    char buffer[0x10000];
    for (;;) {
        // Copied in blocks: the stream's own size is not trusted for one allocation.
        int64_t n = aStream.Read(buffer, sizeof buffer);
        // Zero or a negative count ends the copying, and the bytes gathered so far are loaded.
        if (n <= 0) break;
        copy.WriteBuffer(buffer, n);
        // Sizes and offsets are 32-bit in font files. The check follows each block, so the copy
        // passes the limit by at most 65536 bytes before the load is given up.
        if (copy.Size() > int64_t(0xFFFFFFFF)) return;
    }
    // The copy is a TMemoryStream, so this call takes the branch above and recurses no further.
    LoadFromStream(copy, aIndex, aFlags);
}

void TFontFormat::LoadFromMemory(const void* aMemory, size_t aSize, int aFileIndex,
                                 TFontFormatLoadFlags aFlags) {
    foundation::TByteReader stream(aMemory, aSize);
    LoadFromStream(stream, aFileIndex, aFlags);
}

void TFontFormat::LoadFromSharedMemory(std::shared_ptr<const uint8_t> aBytes, size_t aSize, int aFileIndex,
                                       TFontFormatLoadFlags aFlags) {
    // Must come before the move below, after which aBytes is null.
    foundation::TByteReader stream(aBytes.get(), aSize);
    fFileBuffers.push_back(std::move(aBytes));
    fLoadFlags = aFlags;
    DoLoadFromStream(stream, aFileIndex, aFlags);
}

void TFontFormat::LoadFromImage(const TFontImage& aImage, int aFileIndex, TFontFormatLoadFlags aFlags) {
    // Resets the pointer on every way out, exceptions included: the checksums belong to the image,
    // which may be gone once the load ends.
    struct TKnown {
        const TKnownChecksums*& Field;
        ~TKnown() { Field = nullptr; }
    } known{fKnownChecksums};
    fKnownChecksums = &aImage.Checksums();
    LoadFromSharedMemory(aImage.Bytes(), aImage.Size(), aFileIndex, aFlags);
}

const TFontFormatClass& TRasterFont::Class() {
    // Built once, on the first call. Its address is therefore fixed, and TFontImage compares
    // formats by that address.
    static const TFontFormatClass cls{
        "TRasterFont", "|",
        [](const foundation::TByteReader& s) {
            // The size test comes first so that a file of one byte or none is not read past its
            // end.
            return s.Size() >= 2 && s.Memory()[0] == 'M' && s.Memory()[1] == 'Z';
        },
        [](const std::string& e) { return e == ".fon"; },
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TRasterFont>(); }};
    return cls;
}

// Recognises nothing and is absent from Classes(), so a search never returns it; it has to be
// created on purpose.
const TFontFormatClass& TInvalidFont::Class() {
    static const TFontFormatClass cls{
        "TInvalidFont", "", [](const foundation::TByteReader&) { return false; },
        [](const std::string&) { return false; },
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TInvalidFont>(); }};
    return cls;
}

const std::vector<const TFontFormatClass*>& TFontFormats::Classes() {
    // Registration order decides between formats whose tests could both hold.
    static const std::vector<const TFontFormatClass*> classes{
        &TTrueTypeFont::Class(),       &TPostScriptFont::Class(), &TOpenTypeFont::Class(),
        &TTrueTypeCollection::Class(), &TRasterFont::Class(),     &TPostScriptProgramFont::Class()};
    return classes;
}

const TFontFormatClass* TFontFormats::FindSuitableFormat(const foundation::TByteReader& aStream) {
    // Only the content counts here; the file extension is not consulted.
    for (const TFontFormatClass* c : Classes())
        if (c->CanLoadFromStream(aStream)) return c;
    return nullptr;
}

const TFontFormatClass* TFontFormats::FindClass(const std::string& aKey) {
    for (const TFontFormatClass* c : Classes())
        if (foundation::SameText(c->Key, aKey)) return c;
    return nullptr;
}

std::string FontRegistryName(const std::string& aFontName) {
    // "Sample" becomes "Sample (TrueType)"; a name that already has the suffix gets it again.
    return aFontName + " (TrueType)";
}

} // namespace service
