// libFuzzer target over the glyf record readers: the input is one record, read as a simple or a
// composite glyph, written back and read again; a composite is decomposed with the record itself
// standing for every member glyph. A font exception is an expected answer to bad data; anything
// else escaping, or a crash or hang, is a fault.
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

using namespace fontengine;

namespace {

template <class T> void ReadWriteRead(T& aOutline, const std::string& aBytes, bool aComposite) {
    foundation::TMemoryStream input(aBytes);
    aOutline.LoadFromStream(input, 0, int64_t(aBytes.size()));
    foundation::TMemoryStream written;
    if constexpr (std::is_same_v<T, TOutlineComposite>)
        aOutline.SaveToStreamTTF(written, true, false);
    else
        aOutline.SaveToStreamTTF(written, true);
    T copy;
    written.SetPosition(0);
    if (!aComposite || written.Size() > 0) copy.LoadFromStream(written, 0, written.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    try {
        if (aSize >= 2 && aData[0] == 0xFF && aData[1] == 0xFF) {
            TOutlineComposite composite;
            ReadWriteRead(composite, bytes, true);
            TOutlineSimple square;
            square.AddContour(std::make_unique<TContour>());
            square.Contour(0).AddNewPoint(0, 0, true);
            const TGlyphOutlineSource source = [&](int32_t aIndex) -> const TOutlineBase* {
                return aIndex % 2 ? static_cast<const TOutlineBase*>(&square) : &composite;
            };
            composite.FixAllNotAreXYValues(source);
            TOutlineContours contours;
            composite.ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false, source);
        } else {
            TOutlineSimple simple;
            ReadWriteRead(simple, bytes, false);
        }
    } catch (const FontException&) {
    }
    return 0;
}
