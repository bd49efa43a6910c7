// A memory stream made at the first write: most glyphs of a font loaded for reading never copy
// their instructions or SVG document out of the file, and many have none at all.
#pragma once

#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fontengine {

class TLazyMemoryStream {
public:
    // The stream, made now when there was none; it reads from the start once made.
    foundation::TMemoryStream& Stream() {
        if (!fStream) fStream = std::make_unique<foundation::TMemoryStream>();
        return *fStream;
    }
    // The stream to read: an empty one while none was made.
    const foundation::TMemoryStream& View() const { return fStream ? *fStream : None(); }
    int64_t Size() const { return fStream ? fStream->GetSize() : 0; }
    std::string AsBytes() const { return fStream ? fStream->AsBytes() : std::string(); }
    const uint8_t* Memory() const { return View().Memory(); }
    // No bytes and the position at the start. A stream once made stays: a reference to it that
    // was handed out stays good.
    void Clear() {
        if (fStream) fStream->Clear();
    }
    // Writing no bytes needs no stream.
    int64_t Write(const void* aBuffer, int64_t aCount) {
        return aCount > 0 ? Stream().Write(aBuffer, aCount) : 0;
    }
    void WriteBuffer(const void* aBuffer, int64_t aCount) {
        if (aCount > 0) Stream().WriteBuffer(aBuffer, aCount);
    }
    void WriteBytes(std::string_view aBytes) { WriteBuffer(aBytes.data(), int64_t(aBytes.size())); }
    // Without bytes every origin is the start: going there needs no stream.
    int64_t Seek(int64_t aOffset, foundation::TSeekOrigin aOrigin) {
        if (!fStream && aOffset == 0) return 0;
        return Stream().Seek(aOffset, aOrigin);
    }
    void SetPosition(int64_t aPosition) { Seek(aPosition, foundation::soBeginning); }

private:
    static const foundation::TMemoryStream& None() {
        static const foundation::TMemoryStream none;
        return none;
    }
    std::unique_ptr<foundation::TMemoryStream> fStream;
};

// The point of the type: a glyph or outline without bytes carries one pointer.
static_assert(sizeof(TLazyMemoryStream) == sizeof(void*));

} // namespace fontengine
