#include "app/preview/panels/fontloader.h"

#include "fontengine/importer/opentypeimporter.h"
#include "foundation/garbagecollector.h"
#include "foundation/updateguard.h"

#include <vector>

namespace app {

using fontengine::TFontContainer;

TFontLoader::TFontLoader() : TThreadEx("TFontLoader", true, true) {
    // The layout tables are read only when the lookup kinds are known.
    fontengine::PrepareLayoutImport();
}

TFontLoader::~TFontLoader() = default;

void TFontLoader::BeforeDestruction() {
    // The thread has ended here: a container nobody adopted goes with the loader.
    if (!fOwnsFont) fFontContainer.release();
    fFontContainer.reset();
    TThreadEx::BeforeDestruction();
}

std::unique_ptr<TFontContainer> TFontLoader::TakeFontContainer() {
    fOwnsFont = false;
    return std::move(fFontContainer);
}

void TFontLoader::InitStream(foundation::TStream& aStream) {
    fMemoryStream.Clear();
    const int64_t size = aStream.Size();
    aStream.SetPosition(0);
    std::vector<char> block(size_t(std::min<int64_t>(std::max<int64_t>(size, 0), cCopyBlockSize)));
    for (int64_t done = 0; done < size;) {
        const int64_t read = aStream.Read(block.data(), std::min<int64_t>(cCopyBlockSize, size - done));
        if (read <= 0) break;
        fMemoryStream.WriteBuffer(block.data(), read);
        done += read;
    }
}

void TFontLoader::LoadFont(TFontContainer& aFontContainer) {
    {
        foundation::TUpdateGuard update(aFontContainer);
        fontengine::TOpenTypeImporter importer(aFontContainer);
        importer.IsReadOnly = true;
        importer.FixGlyphNames = fontengine::fgnNever;
        // A loader told to stop (the user moved on, the program quits) ends within a glyph or a
        // layout record, however long the font would take.
        importer.StopRequested = [this] { return Terminated(); };
        importer.ImportFromStream(fMemoryStream, false);
    }
}

void TFontLoader::Execute() {
    auto container = std::make_unique<TFontContainer>();
    try {
        fMemoryStream.SetPosition(0);
        LoadFont(*container);
        fFontContainer = std::move(container);
    } catch (const std::exception& e) {
        // A font the importer refuses is a load without a container, never a failure of the thread.
        fFailure = e.what();
        foundation::TGarbageCollector::Collect(std::move(container));
        fFontContainer.reset();
    } catch (...) {
        fFailure = "unknown error";
        foundation::TGarbageCollector::Collect(std::move(container));
        fFontContainer.reset();
    }
    if (!Terminated()) Synchronize([this] { DoLoaded(); }, "DoLoaded");
}

void TFontLoader::DoLoaded() {
    if (OnLoaded) OnLoaded(this);
}

} // namespace app
