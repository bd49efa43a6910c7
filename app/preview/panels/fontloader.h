// Reads one font file's bytes into the in-memory font model on a thread of its own, so that the
// sample panel can shape and draw with the program's own engine without blocking the window. The
// panel makes one loader per selected font and adopts the finished font in the main thread.
#pragma once

#include "fontengine/model/fontcontainer.h"
#include "foundation/stream.h"
#include "foundation/threadex.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

class TFontLoader : public foundation::TThreadEx {
public:
    using TNotifyEvent = std::function<void(TFontLoader* aSender)>;
    static constexpr int64_t cCopyBlockSize = 1048576;

    // Created suspended; make it with TThreadEx::Create<TFontLoader>().
    TFontLoader();
    ~TFontLoader() override;
    const char* ClassName() const override { return "TFontLoader"; }

    // Copies the whole of aStream, from its start whatever its position. Once, before Start.
    void InitStream(foundation::TStream& aStream);

    // None after a failed import. Belongs to the loader while OwnsFont is set.
    fontengine::TFontContainer* FontContainer() const { return fFontContainer.get(); }
    // The adopter clears OwnsFont and takes the container.
    std::unique_ptr<fontengine::TFontContainer> TakeFontContainer();
    bool OwnsFont() const { return fOwnsFont; }
    // What the importer said when it refused the font; empty after a load. Read once the load ended.
    const std::string& Failure() const { return fFailure; }
    void SetOwnsFont(bool aValue) { fOwnsFont = aValue; }
    // Runs in the main thread when the load has ended; set and cleared in the main thread only.
    TNotifyEvent OnLoaded;

    void BeforeDestruction() override;

protected:
    void Execute() override;

private:
    void LoadFont(fontengine::TFontContainer& aFontContainer);
    void DoLoaded();

    foundation::TMemoryStream fMemoryStream;
    std::unique_ptr<fontengine::TFontContainer> fFontContainer;
    bool fOwnsFont = true;
    std::string fFailure;
};

} // namespace app
