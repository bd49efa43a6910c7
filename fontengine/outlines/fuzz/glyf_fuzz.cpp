// libFuzzer target over the glyf record readers: the input is one record, read as a simple or a
// composite glyph, written back and read again; a composite is decomposed with the record itself
// standing for every member glyph. A simple record is also read deferred and must decode to what
// the eager read gives, with the same warnings, counts and box before the decode, and read with
// bytes after it must read as it does alone wherever those bytes make no difference. A font exception is an
// expected answer to bad data; anything else escaping, or a crash or hang, is a fault.
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include "fontengine/base/warningcollector.h"

#include <cstdlib>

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

// One read of a simple record: what it raised, told, and made.
struct TSimpleRead {
    std::string Raised;
    std::vector<std::string> Warnings;
    int Contours = 0, Points = 0;
    TDoubleRect Box;
};

std::string ContoursText(const TOutlineSimple& aOutline) {
    std::string text;
    for (int c = 0; c < aOutline.ContourCount(); ++c) {
        const TContour& contour = aOutline.Contour(c);
        text += '|';
        for (int p = 0; p < contour.Count(); ++p) {
            const TTrueTypePoint& point = contour.Get(p);
            text += std::to_string(point.Coordinate.X) + ',' + std::to_string(point.Coordinate.Y) +
                    (point.OnCurve ? 'o' : 'f');
        }
    }
    return text;
}

bool SameBox(const TDoubleRect& a, const TDoubleRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The deferred read must be the eager read, seen from outside.
void CompareDeferred(const std::string& aBytes) {
    TOutlineSimple eager, deferred;
    TSimpleRead eagerRead, deferredRead;
    {
        TWarningCapture capture;
        foundation::TMemoryStream input(aBytes);
        try {
            eager.LoadFromStream(input, 0, int64_t(aBytes.size()));
        } catch (const FontException& e) {
            eagerRead.Raised = e.what();
        }
        eagerRead.Warnings = capture.Warnings();
        eagerRead.Contours = eager.ContourCount(), eagerRead.Points = eager.NumberOfPoints();
        eagerRead.Box = eager.PointBoxNow();
    }
    {
        TWarningCapture capture;
        try {
            deferred.LoadFromBytesDeferred(std::make_shared<const std::string>(aBytes), 0,
                                           int64_t(aBytes.size()));
        } catch (const FontException& e) {
            deferredRead.Raised = e.what();
        }
        deferredRead.Contours = deferred.ContourCount(), deferredRead.Points = deferred.NumberOfPoints();
        deferredRead.Box = deferred.PointBoxWithoutDecoding();
        // An outline still to be decoded stores the box of its points; any other the record's.
        const TDoubleRect stored = deferred.DecodePending() ? eagerRead.Box : eager.BoundingBoxPoint();
        if (!SameBox(stored, deferred.BoundingBoxPoint())) std::abort();
        // The decode tells nothing more.
        const std::string text = ContoursText(deferred);
        deferredRead.Warnings = capture.Warnings();
        if (text != ContoursText(eager) || deferred.DecodePending()) std::abort();
    }
    // With bytes after it, a record is read in one pass over both axes rather than byte by byte.
    // Where the record alone gave contours and two different fillings after it read alike, no read
    // reached past its end (a repeat count there would tell): it must then read as it does alone.
    const auto padded = [&](char aFill) {
        TOutlineSimple outline;
        TWarningCapture capture;
        const std::string bytes = aBytes + std::string(2, aFill);
        foundation::TMemoryStream input(bytes);
        std::string text;
        try {
            outline.LoadFromStream(input, 0, int64_t(aBytes.size()));
        } catch (const FontException& e) {
            text = e.what();
        }
        for (const std::string& warning : capture.Warnings())
            text += '\n' + warning;
        const TDoubleRect box = outline.PointBoxNow();
        return text + '\n' + std::to_string(int(outline.HasOverlap())) + ' ' + std::to_string(box.Left) +
               ' ' + std::to_string(box.Top) + ' ' + std::to_string(box.Right) + ' ' +
               std::to_string(box.Bottom) + '\n' + ContoursText(outline);
    };
    if (const std::string zeros = padded('\0'); eagerRead.Contours > 0 && zeros == padded('\xFF')) {
        std::string alone = eagerRead.Raised;
        for (const std::string& warning : eagerRead.Warnings)
            alone += '\n' + warning;
        alone += '\n' + std::to_string(int(eager.HasOverlap())) + ' ' + std::to_string(eagerRead.Box.Left) +
                 ' ' + std::to_string(eagerRead.Box.Top) + ' ' + std::to_string(eagerRead.Box.Right) + ' ' +
                 std::to_string(eagerRead.Box.Bottom) + '\n' + ContoursText(eager);
        if (zeros != alone) std::abort();
    }
    if (eagerRead.Raised != deferredRead.Raised || eagerRead.Warnings != deferredRead.Warnings ||
        eagerRead.Contours != deferredRead.Contours || eagerRead.Points != deferredRead.Points ||
        !SameBox(eagerRead.Box, deferredRead.Box) || eager.HasOverlap() != deferred.HasOverlap() ||
        eager.InstructionStream().AsBytes() != deferred.InstructionStream().AsBytes())
        std::abort();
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
            CompareDeferred(bytes);
            TOutlineSimple simple;
            ReadWriteRead(simple, bytes, false);
        }
    } catch (const FontException&) {
    }
    return 0;
}
