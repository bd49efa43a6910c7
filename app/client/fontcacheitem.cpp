/*
 * Turns font data into a font usable in this process and takes it out again. TFontCacheItem::Load
 * chooses by type: PostScript fonts are added by path, others from memory, and TrueType and
 * OpenType ones get a unique name first where they allow it. Both directions go through the loader
 * in gLoader, so an item has to be unloaded by the loader that loaded it. Load needs Preview and
 * must therefore run before Clear.
 */
#include "app/client/fontcacheitem.h"

#include "app/preview/lightfont.h"
#include "foundation/threadex.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QString>

namespace app {

namespace {

class TQtFontLoader : public IPrivateFontLoader {
public:
    int AddFontMemResource(const std::string& aBytes) override {
        return QFontDatabase::addApplicationFontFromData(QByteArray(aBytes.data(), qsizetype(aBytes.size())));
    }
    void RemoveFontMemResource(int aHandle) override { QFontDatabase::removeApplicationFont(aHandle); }
    int AddFontResource(const std::string& aPath) override {
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(aPath));
        // Qt's ids start at 0, which callers would take for failure here, so the result is 1 or 0
        // and the id is kept in fPathIds.
        if (id < 0) return 0;
        std::lock_guard<std::mutex> lock(fLock);
        fPathIds.emplace_back(aPath, id);
        return 1;
    }
    void RemoveFontResource(const std::string& aPath) override {
        std::lock_guard<std::mutex> lock(fLock);
        // Qt removes by id, the caller by path. A path added twice has two entries, and each call
        // removes one.
        for (auto it = fPathIds.begin(); it != fPathIds.end(); ++it)
            if (it->first == aPath) {
                QFontDatabase::removeApplicationFont(it->second);
                fPathIds.erase(it);
                return;
            }
    }

private:
    std::mutex fLock;
    std::vector<std::pair<std::string, int>> fPathIds;
};

TQtFontLoader gQtLoader;
std::atomic<IPrivateFontLoader*> gLoader{&gQtLoader};

} // namespace

IPrivateFontLoader& PrivateFontLoader() {
    return *gLoader.load();
}

// Null brings back the Qt loader. The pointer is not owned, so a replacement must live as long as
// it is in use.
IPrivateFontLoader* SetPrivateFontLoader(IPrivateFontLoader* aLoader) {
    return gLoader.exchange(aLoader ? aLoader : &gQtLoader);
}

std::atomic<uint32_t> TFontCacheItem::fUniqueNames{0};

uint32_t TFontCacheItem::NextUniqueNameCounter() {
    // The atomic increment gives workers that load at the same time different numbers.
    return ++fUniqueNames;
}

TFontCacheItem::~TFontCacheItem() {
    // The data can go first: Unload needs only the path or the handle.
    Clear();
    Unload();
}

TFontCacheQueryInfo TFontCacheItem::GetQueryStatus(uint32_t) const {
    TFontCacheQueryInfo info;
    // A queued item's name is its loading job's to change until the job has finished.
    const bool loading = Status == fcisRequested || Status == fcisQueued;
    info.FullNameLoad = loading ? FullFontNameOrg : FullFontNameLoad;
    switch (Status) {
    case fcisRequested:
    case fcisQueued:
        info.Status = cqrNotCachedPending;
        break;
    case fcisReady:
        info.Status = cqrCached;
        break;
    case fcisError:
        info.Status = cqrNotCachedFailure;
        break;
    default:
        info.Status = cqrNotCached;
    }
    return info;
}

bool TFontCacheItem::Load() {
    FullFontNameLoad = FullFontNameOrg;
    if (fLoaded || ResHandle >= 0) return true;
    IPrivateFontLoader& loader = PrivateFontLoader();
    if (FontType == service::ftPostScript) {
        ResPath = Preview ? Preview->ResPath : std::string();
        if (ResPath.empty() || loader.AddFontResource(ResPath) < 1) return false;
        fLoaded = true;
        return true;
    }
    if (!Preview || Preview->ResBlob.empty()) return false;
    const std::string data(reinterpret_cast<const char*>(Preview->ResBlob.data()), Preview->ResBlob.size());
    if (FontType == service::ftTrueType_Obsolete || FontType == service::ftOpenTypeTT ||
        FontType == service::ftOpenTypeCFF) {
        foundation::TMemoryStream stream(data);
        TSimpleTrueTypeFont font;
        font.LoadFromStream(stream);
        if (font.CanChangeFontName()) {
            // Collection 12 with counter value 5 becomes "TMP12R5". The font must then be asked
            // for by FullFontNameLoad, which GetQueryStatus hands out once loading is over.
            const std::string name =
                "TMP" + std::to_string(CollectionId) + "R" + std::to_string(NextUniqueNameCounter());
            font.SetFontName(name);
            FullFontNameLoad = name;
            stream.Clear();
            font.SaveToStream(stream);
            const std::string renamed = stream.AsBytes();
            ResHandle = loader.AddFontMemResource(renamed);
            // One more try after a pause of 100 ms, during which the calling thread is held up.
            if (ResHandle < 0) {
                foundation::TThreadEx::Sleep(100);
                ResHandle = loader.AddFontMemResource(renamed);
            }
        } else {
            ResHandle = loader.AddFontMemResource(data);
        }
    } else {
        ResHandle = loader.AddFontMemResource(data);
    }
    if (ResHandle < 0) return false;
    // The size of the data as received, not as renamed; PostScript fonts return earlier and leave
    // it as it was.
    Memory = uint32_t(data.size());
    fLoaded = true;
    return true;
}

void TFontCacheItem::Unload() {
    // Makes the destructor's call do nothing after an explicit Unload or a failed Load.
    if (!fLoaded) return;
    fLoaded = false;
    Status = fcisQueued;
    if (FontType == service::ftPostScript)
        PrivateFontLoader().RemoveFontResource(ResPath);
    else if (ResHandle >= 0)
        PrivateFontLoader().RemoveFontMemResource(ResHandle);
    // Qt hands a removed font's id to the next font it adds: a kept id would later stand for,
    // and remove, another font.
    ResHandle = -1;
}

} // namespace app
