#include "app/fontlist/fontlibrary.h"

#include "app/preview/facedata.h"
#include "foundation/mainthread.h"
#include "foundation/strings.h"
#include "platform/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace app {

namespace {

using TFaceFiles = std::map<std::string, std::string>;

struct TFaceLookup {
    std::mutex Lock;
    std::condition_variable Read;
    TFaceFiles Files;                       // full name and face name -> file
    std::map<std::string, QByteArray> Data; // file and face -> bytes, for the faces drawn so far
    std::chrono::steady_clock::time_point ReadAt{};
    bool Valid = false;
    // Once the program started the lookup, the faces are read on a thread of their own: the main
    // thread never waits for every installed file to be read.
    bool Background = false;
    bool Reading = false;
    QObject* MainThreadContext = nullptr;
    int NextListener = 1;
    std::map<int, std::function<void()>> Listeners;
};

// Never freed: a background read may still end while the program's statics are destroyed.
TFaceLookup& Lookup() {
    static TFaceLookup* lookup = new TFaceLookup();
    return *lookup;
}

TFaceFiles ReadFaceFiles() {
    TFaceFiles files;
    const std::vector<platform::TFontFace> faces = platform::EnumFontFaces();
    // A full name wins over a family name: "DejaVu Sans" is the regular face's full name and the
    // family of its bold face.
    for (const platform::TFontFace& face : faces)
        if (!face.Source.empty() && face.Source != "memory") files.emplace(face.FullName, face.Source);
    for (const platform::TFontFace& face : faces)
        if (!face.Source.empty() && face.Source != "memory") files.emplace(face.FaceName, face.Source);
    return files;
}

void TellFacesRead() {
    TFaceLookup& lookup = Lookup();
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> guard(lookup.Lock);
        for (const auto& [id, listener] : lookup.Listeners)
            listeners.push_back(listener);
    }
    for (const auto& listener : listeners)
        listener();
}

// Called with the lock held.
void StartBackgroundRead(TFaceLookup& aLookup) {
    if (aLookup.Reading) return;
    aLookup.Reading = true;
    aLookup.ReadAt = std::chrono::steady_clock::now();
    std::thread([&aLookup] {
        TFaceFiles files = ReadFaceFiles();
        bool changed = false;
        QObject* context = nullptr;
        {
            std::lock_guard<std::mutex> guard(aLookup.Lock);
            changed = !aLookup.Valid || files != aLookup.Files;
            aLookup.Files = std::move(files);
            aLookup.Valid = true;
            aLookup.Reading = false;
            context = aLookup.MainThreadContext;
        }
        aLookup.Read.notify_all();
        // What was drawn without its face is drawn again once the faces are known.
        if (changed && context) QMetaObject::invokeMethod(context, &TellFacesRead, Qt::QueuedConnection);
    }).detach();
}

// Reads the platform's faces again at most once a second, so a row that misses does not
// re-enumerate every font on every paint. In the background the caller goes on with what is known;
// aPending says that the faces are still being read for the first time.
void Refresh(TFaceLookup& aLookup, std::unique_lock<std::mutex>& aGuard, bool aMissed, bool* aPending) {
    const auto now = std::chrono::steady_clock::now();
    const bool stale = !aLookup.Valid || (aMissed && now - aLookup.ReadAt >= std::chrono::seconds(1));
    if (aLookup.Background) {
        if (stale) StartBackgroundRead(aLookup);
        if (!aLookup.Valid && !foundation::TMainThread::IsCurrent())
            aLookup.Read.wait(aGuard, [&aLookup] { return aLookup.Valid; });
        if (aPending) *aPending = !aLookup.Valid;
        return;
    }
    if (!stale) return;
    aLookup.Files = ReadFaceFiles();
    aLookup.ReadAt = now;
    aLookup.Valid = true;
}

std::string Find(TFaceLookup& aLookup, std::unique_lock<std::mutex>& aGuard, const std::string& aName,
                 bool* aPending = nullptr) {
    Refresh(aLookup, aGuard, false, aPending);
    auto it = aLookup.Files.find(aName);
    if (it == aLookup.Files.end()) {
        Refresh(aLookup, aGuard, true, aPending);
        it = aLookup.Files.find(aName);
    }
    return it == aLookup.Files.end() ? std::string() : it->second;
}

} // namespace

QGlyphRun TFontHandle::GlyphRun(const QList<quint32>& aGlyphs, qreal* aWidth) const {
    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(aGlyphs);
    QList<QPointF> positions;
    QPointF at(0, 0);
    for (const QPointF& advance : advances) {
        positions.push_back(at);
        at += advance;
    }
    QGlyphRun run;
    run.setRawFont(Raw);
    run.setGlyphIndexes(aGlyphs);
    run.setPositions(positions);
    if (aWidth) *aWidth = at.x();
    return run;
}

void TFontHandle::DrawLine(QPainter& aPainter, const QRect& aRect, const QString& aText) const {
    if (Refused) return;
    if (!HasRaw()) {
        aPainter.setFont(Font);
        aPainter.drawText(aRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, aText);
        return;
    }
    const QGlyphRun run = GlyphRun(Raw.glyphIndexesForString(aText));
    const double baseline = aRect.top() + (aRect.height() + Ascent() - Descent()) / 2.0;
    DrawRun(aPainter, QPointF(aRect.left(), baseline), run);
}

void TFontHandle::DrawRun(QPainter& aPainter, const QPointF& aOrigin, const QGlyphRun& aRun) const {
    if (Colour)
        Colour->DrawRun(aPainter, aOrigin, aRun);
    else
        aPainter.drawGlyphRun(aOrigin, aRun);
}

double TFontHandle::Ascent() const {
    double ascent = 0, descent = 0;
    const bool own = Colour && Colour->IsBitmap() && Colour->LineMetrics(Raw.pixelSize(), ascent, descent);
    return own ? ascent : Raw.ascent();
}

double TFontHandle::Descent() const {
    double ascent = 0, descent = 0;
    const bool own = Colour && Colour->IsBitmap() && Colour->LineMetrics(Raw.pixelSize(), ascent, descent);
    return own ? descent : Raw.descent();
}

bool TFontHandle::HasAllGlyphs(const QString& aText) const {
    if (HasRaw()) {
        for (quint32 glyph : Raw.glyphIndexesForString(aText))
            if (glyph == 0) return false;
        return true;
    }
    return true;
}

std::string FindFontFile(const std::string& aFaceName) {
    TFaceLookup& lookup = Lookup();
    std::unique_lock<std::mutex> guard(lookup.Lock);
    return Find(lookup, guard, aFaceName);
}

void FlushFontFaceLookup() {
    TFaceLookup& lookup = Lookup();
    std::lock_guard<std::mutex> guard(lookup.Lock);
    // In the background the faces known so far stay in use until they are read again.
    if (lookup.Background)
        StartBackgroundRead(lookup);
    else
        lookup.Valid = false;
    lookup.Data.clear();
}

void StartFontFaceLookup() {
    TFaceLookup& lookup = Lookup();
    std::lock_guard<std::mutex> guard(lookup.Lock);
    if (lookup.Background) return;
    lookup.Background = true;
    if (!lookup.MainThreadContext && QCoreApplication::instance()) {
        lookup.MainThreadContext = new QObject();
        lookup.MainThreadContext->moveToThread(QCoreApplication::instance()->thread());
    }
    if (!lookup.Valid) StartBackgroundRead(lookup);
}

int AddFontFacesReadListener(std::function<void()> aListener) {
    TFaceLookup& lookup = Lookup();
    std::lock_guard<std::mutex> guard(lookup.Lock);
    const int id = lookup.NextListener++;
    lookup.Listeners.emplace(id, std::move(aListener));
    return id;
}

void RemoveFontFacesReadListener(int aId) {
    TFaceLookup& lookup = Lookup();
    std::lock_guard<std::mutex> guard(lookup.Lock);
    lookup.Listeners.erase(aId);
}

bool GetFontFileData(const std::string& aFaceName, std::string& aData) {
    const std::string path = FindFontFile(aFaceName);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    aData = bytes.str();
    return true;
}

int ScreenPixelsPerInchY() {
    static int ppi = 0;
    if (ppi > 0) return ppi;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ppi = screen ? std::max(1, int(std::lround(screen->logicalDotsPerInchY()))) : 96;
    return ppi;
}

namespace {

std::unique_ptr<TFontHandle> MakeFontByHeight(const std::string& aFaceName, int aHeight, int aWeight,
                                              bool aItalic, int aQuality) {
    auto handle = std::make_unique<TFontHandle>();
    handle->FaceName = foundation::Utf16Left(aFaceName, 31);
    handle->Height = aHeight;
    const int pixels = std::max(1, std::abs(aHeight));
    handle->Font = QFont(QString::fromStdString(handle->FaceName));
    handle->Font.setPixelSize(pixels);
    if (aWeight > 0) handle->Font.setWeight(QFont::Weight(std::clamp(aWeight, 1, 1000)));
    handle->Font.setItalic(aItalic);
    // Quality 3 asks for no antialiasing; the others keep the toolkit's default.
    if (aQuality == 3) handle->Font.setStyleStrategy(QFont::NoAntialias);
    const QFont::HintingPreference hinting =
        aQuality == 3 ? QFont::PreferNoHinting : QFont::PreferDefaultHinting;
    // A face the font cache loaded is drawn from its own bytes, in the weight and slant it has:
    // asking the toolkit for another would make it embolden or slant the face.
    TPrivateFace own;
    if (FindPrivateFace(handle->FaceName, own)) {
        handle->Font.setWeight(QFont::Weight(own.Weight));
        handle->Font.setItalic(own.Italic);
        handle->Raw.loadFromData(own.Data, pixels, hinting);
        if (handle->HasRaw()) handle->Colour = TColourGlyphs::Read(own.Data);
        return handle;
    }
    TFaceLookup& lookup = Lookup();
    std::unique_lock<std::mutex> guard(lookup.Lock);
    const std::string path = Find(lookup, guard, handle->FaceName, &handle->Pending);
    if (path.empty()) return handle;
    // A collection or a variable font holds more than the face asked for: its bytes are that
    // face's alone, or none when it cannot be made.
    const std::string key = path + '\n' + handle->FaceName;
    auto data = lookup.Data.find(key);
    if (data == lookup.Data.end()) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return handle;
        // Only the faces on screen need their bytes at hand; a collection's members each hold
        // the shared outlines, so the bytes kept are bounded as well as their count.
        qsizetype kept = 0;
        for (const auto& [name, bytes] : lookup.Data)
            kept += bytes.size();
        if (lookup.Data.size() >= 64 || kept > (qsizetype(256) << 20)) lookup.Data.clear();
        QByteArray bytes = file.readAll();
        // A file of one face is that face, whatever name found it.
        const std::string raw(bytes.constData(), size_t(bytes.size()));
        if (HoldsSeveralFaces(raw)) {
            TExtractedFace face;
            if (ExtractFace(raw, handle->FaceName, std::string(), face) == TFaceExtractResult::ferOk)
                bytes = QByteArray(face.Data.data(), qsizetype(face.Data.size()));
            else
                bytes.clear();
        }
        data = lookup.Data.emplace(key, bytes).first;
    }
    if (data->second.isEmpty()) {
        handle->Refused = true;
        return handle;
    }
    handle->Raw.loadFromData(data->second, pixels, hinting);
    if (handle->HasRaw()) handle->Colour = TColourGlyphs::Read(data->second);
    return handle;
}

// Answers per family name, dropped when the toolkit says its fonts changed (an application font
// added or removed, the system's fonts changed). Without an application nothing is kept.
struct TFamilyAnswers {
    std::mutex Lock;
    QPointer<QGuiApplication> Watched;
    uint64_t Generation = 0;
    QHash<QString, bool> Has, Lists;

    void ClearLocked() {
        ++Generation;
        Has.clear();
        Lists.clear();
    }

    bool Answer(QHash<QString, bool>& aAnswers, const QString& aFamily, bool (*aAsk)(const QString&)) {
        uint64_t generation = 0;
        {
            std::lock_guard guard(Lock);
            auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            if (app != Watched.data()) {
                // A new application: its fonts are not the last one's.
                ClearLocked();
                Watched = app;
                if (app)
                    QObject::connect(
                        app, &QGuiApplication::fontDatabaseChanged, app,
                        [this] {
                            std::lock_guard inner(Lock);
                            ClearLocked();
                        },
                        Qt::DirectConnection);
            }
            if (!app) return aAsk(aFamily);
            auto it = aAnswers.constFind(aFamily);
            if (it != aAnswers.constEnd()) return it.value();
            generation = Generation;
        }
        // Asked outside the lock, as the toolkit takes its own; an answer that a change overtook
        // is not kept.
        const bool answer = aAsk(aFamily);
        std::lock_guard guard(Lock);
        if (Generation == generation) aAnswers.insert(aFamily, answer);
        return answer;
    }
};

TFamilyAnswers& FamilyAnswers() {
    static TFamilyAnswers* answers = new TFamilyAnswers; // outlives the application's signal
    return *answers;
}

} // namespace

bool ToolkitHasFamily(const QString& aFamily) {
    TFamilyAnswers& answers = FamilyAnswers();
    return answers.Answer(answers.Has, aFamily,
                          [](const QString& aName) { return QFontDatabase::hasFamily(aName); });
}

bool ToolkitListsFamily(const QString& aFamily) {
    TFamilyAnswers& answers = FamilyAnswers();
    return answers.Answer(answers.Lists, aFamily,
                          [](const QString& aName) { return QFontDatabase::families().contains(aName); });
}

namespace {

// A face not read yet, not found or refused is drawn with a stand-in: naming the application's
// own family for it draws the same and spares the toolkit its search for a stand-in among all
// installed families, for every measure and drawing (minutes with 50,000 of them).
void NameAStandIn(TFontHandle& aHandle) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        ToolkitHasFamily(aHandle.Font.family()))
        return;
    aHandle.Font.setFamily(QGuiApplication::font().family());
}

std::unique_ptr<TFontHandle> CreateFontByHeight(const std::string& aFaceName, int aHeight, int aWeight,
                                                bool aItalic, int aQuality) {
    std::unique_ptr<TFontHandle> handle = MakeFontByHeight(aFaceName, aHeight, aWeight, aItalic, aQuality);
    if (handle->HasRaw())
        UseToolkitFamily(*handle);
    else
        NameAStandIn(*handle);
    return handle;
}

} // namespace

void UseToolkitFamily(TFontHandle& aHandle) {
    // The list of families is read, never what the toolkit would draw the name with: that is
    // the search this avoids.
    if (!aHandle.HasRaw() || ToolkitHasFamily(aHandle.Font.family())) return;
    const QString family = aHandle.Raw.familyName();
    if (family.isEmpty() || !ToolkitHasFamily(family)) return;
    aHandle.Font.setFamily(family);
    aHandle.Font.setStyleName(aHandle.Raw.styleName());
}

std::unique_ptr<TFontHandle> CreateFontByPointSize(const std::string& aFaceName, int aPoints, int aWeight,
                                                   bool aItalic, int aQuality, int aPixelsPerInch) {
    const int ppi = aPixelsPerInch > 0 ? aPixelsPerInch : ScreenPixelsPerInchY();
    return CreateFontByHeight(aFaceName, -int(std::lround(double(aPoints) * ppi / 72.0)), aWeight, aItalic,
                              aQuality);
}

std::unique_ptr<TFontHandle> CreateFontByPixelHeight(const std::string& aFaceName, int aPixels, int aWeight,
                                                     bool aItalic, int aQuality) {
    return CreateFontByHeight(aFaceName, -aPixels, aWeight, aItalic, aQuality);
}

std::string StripTrueTypeSuffix(const std::string& aName) {
    static const std::string suffix = " (truetype)";
    if (aName.size() < suffix.size()) return aName;
    const size_t start = aName.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(aName[start + i])) != suffix[i]) return aName;
    return aName.substr(0, start);
}

} // namespace app
