#include "app/fontlist/fontlibrary.h"

#include "foundation/strings.h"
#include "platform/fonts.h"

#include <QFile>
#include <QGlyphRun>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace app {

namespace {

struct TFaceLookup {
    std::mutex Lock;
    std::map<std::string, std::string> Files; // full name and face name -> file
    std::map<std::string, QByteArray> Data;   // file -> bytes, for the faces drawn so far
    std::chrono::steady_clock::time_point Read{};
    bool Valid = false;
};

TFaceLookup& Lookup() {
    static TFaceLookup lookup;
    return lookup;
}

// Reads the platform's faces again at most once a second, so a row that misses does not
// re-enumerate every font on every paint.
void Refresh(TFaceLookup& aLookup, bool aMissed) {
    const auto now = std::chrono::steady_clock::now();
    if (aLookup.Valid && (!aMissed || now - aLookup.Read < std::chrono::seconds(1))) return;
    aLookup.Files.clear();
    const std::vector<platform::TFontFace> faces = platform::EnumFontFaces();
    // A full name wins over a family name: "DejaVu Sans" is the regular face's full name and the
    // family of its bold face.
    for (const platform::TFontFace& face : faces)
        if (!face.Source.empty() && face.Source != "memory") aLookup.Files.emplace(face.FullName, face.Source);
    for (const platform::TFontFace& face : faces)
        if (!face.Source.empty() && face.Source != "memory") aLookup.Files.emplace(face.FaceName, face.Source);
    aLookup.Read = now;
    aLookup.Valid = true;
}

std::string Find(TFaceLookup& aLookup, const std::string& aName) {
    Refresh(aLookup, false);
    auto it = aLookup.Files.find(aName);
    if (it == aLookup.Files.end()) {
        Refresh(aLookup, true);
        it = aLookup.Files.find(aName);
    }
    return it == aLookup.Files.end() ? std::string() : it->second;
}

} // namespace

void TFontHandle::DrawLine(QPainter& aPainter, const QRect& aRect, const QString& aText) const {
    if (!HasRaw()) {
        aPainter.setFont(Font);
        aPainter.drawText(aRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, aText);
        return;
    }
    const QList<quint32> glyphs = Raw.glyphIndexesForString(aText);
    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    QPointF at(0, 0);
    for (const QPointF& advance : advances) {
        positions.push_back(at);
        at += advance;
    }
    QGlyphRun run;
    run.setRawFont(Raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const double baseline = aRect.top() + (aRect.height() + Raw.ascent() - Raw.descent()) / 2.0;
    aPainter.drawGlyphRun(QPointF(aRect.left(), baseline), run);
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
    std::lock_guard<std::mutex> guard(lookup.Lock);
    return Find(lookup, aFaceName);
}

void FlushFontFaceLookup() {
    TFaceLookup& lookup = Lookup();
    std::lock_guard<std::mutex> guard(lookup.Lock);
    lookup.Valid = false;
    lookup.Data.clear();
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

std::unique_ptr<TFontHandle> CreateFontByPointSize(const std::string& aFaceName, int aPoints, int aWeight,
                                                   bool aItalic, int aQuality, int aPixelsPerInch) {
    const std::string face = foundation::Utf16Left(aFaceName, 31);
    const int pixels = int(std::lround(double(aPoints) * aPixelsPerInch / 72.0));
    auto handle = std::make_unique<TFontHandle>();
    handle->Font = QFont(QString::fromStdString(face));
    handle->Font.setPixelSize(pixels > 0 ? pixels : 1);
    if (aWeight > 0) handle->Font.setWeight(QFont::Weight(std::clamp(aWeight, 1, 1000)));
    handle->Font.setItalic(aItalic);
    // Quality 3 asks for no antialiasing; the others keep the toolkit's default.
    if (aQuality == 3) handle->Font.setStyleStrategy(QFont::NoAntialias);
    TFaceLookup& lookup = Lookup();
    std::lock_guard<std::mutex> guard(lookup.Lock);
    const std::string path = Find(lookup, face);
    if (path.empty()) return handle;
    auto data = lookup.Data.find(path);
    if (data == lookup.Data.end()) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return handle;
        // Only the faces on screen need their bytes at hand.
        if (lookup.Data.size() >= 64) lookup.Data.clear();
        data = lookup.Data.emplace(path, file.readAll()).first;
    }
    handle->Raw.loadFromData(data->second, pixels > 0 ? pixels : 1,
                             aQuality == 3 ? QFont::PreferNoHinting : QFont::PreferDefaultHinting);
    return handle;
}

} // namespace app
