// An exception of the engine (stream, list index, feature set, lookup) is the expected answer to bad data;
// anything else escaping, a crash, a huge allocation, or a model changed by a failed read is a
// fault. A stream that reads is written again and must read back to equal content. The same bytes
// then go to the undo readers, which must answer with an exception or a model that still writes.
#include "fontengine/layout/model/fuzz/projectstreamfuzzinput.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/stream.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

using namespace fontengine;

namespace {

struct TFuzzFont {
    explicit TFuzzFont(const std::string& aPath) {
        PrepareLayoutImport();
        if (!UnicodeNames) InitializeUnicodeDatabase();
        Font = std::make_unique<TFontContainer>();
        std::ifstream file(aPath, std::ios::binary);
        foundation::TMemoryStream stream(
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        TOpenTypeImporter importer(*Font);
        importer.ImportFromStream(stream, false);
    }
    std::unique_ptr<TFontContainer> Font;
};

std::string Saved(TOpenTypeFeatureSet& aSet) {
    foundation::TMemoryStream stream;
    aSet.SaveToProjectStreamEx(stream);
    return stream.AsBytes();
}

} // namespace

int ProjectStreamFuzzOneInput(const std::string& aFontPath, const uint8_t* aData, size_t aSize) {
    static TFuzzFont font(aFontPath);
    static const std::string before = Saved(*font.Font->FeatureSet());
    TOpenTypeFeatureSet& set = *font.Font->FeatureSet();
    foundation::TMemoryStream in(std::string(reinterpret_cast<const char*>(aData), aSize));
    bool failed = false;
    try {
        set.LoadFromProjectStreamEx(in);
    } catch (const foundation::Exception&) {
        failed = true;
    }
    set.Version = TOpenTypeFeatureSet::cStreamVersion;
    const std::string after = Saved(set);
    if (failed && after != before) std::abort();
    TOpenTypeFeatureSet copy(font.Font.get());
    foundation::TMemoryStream again(after);
    copy.LoadFromProjectStreamEx(again);
    if (!copy.EqualContent(set)) std::abort();
    // The same bytes as undo records: glyph deletion, master edits and axis deletion.
    for (int reader = 0; reader < 3; ++reader) {
        foundation::TMemoryStream undo(std::string(reinterpret_cast<const char*>(aData), aSize));
        try {
            if (reader == 0) set.LoadFromUndoStream(undo);
            if (reader == 1) set.LoadFromUndoStreamMasters(undo);
            if (reader == 2) set.FeatureVariations().LoadFromUndoStreamAxis(undo);
        } catch (const foundation::Exception&) {
        }
        (void)Saved(set);
    }
    // The next input starts from the font's own model.
    foundation::TMemoryStream restore(before);
    set.LoadFromProjectStreamEx(restore);
    return 0;
}
