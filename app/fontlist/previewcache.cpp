/*
 * Keeps preview bitmaps in a list ordered by use, with a map from font id to list position so that
 * a lookup needs no walk. Force finds or adds an entry, moves it to the back and lets Prepare
 * decide whether its pixels still hold. An outdated entry has to pass through InitBitmap before
 * Draw copies anything from it.
 */
#include "app/fontlist/previewcache.h"

namespace app {

void TCachedFontPreview::Prepare(const std::string& aText, QColor aColor, int aWidth, int aHeight) {
    aWidth = aWidth < 0 ? 0 : aWidth;
    aHeight = aHeight < 0 ? 0 : aHeight;
    // A 300x20 bitmap still serves a request for 200x20, but 400x20 or 300x24 makes it outdated.
    if (fFontId < 0 || aText != fText || aColor != fColor || fBitmap.width() < aWidth || fBitmap.height() != aHeight)
        fOutdated = true;
    if (!fOutdated) return;
    fText = aText;
    fColor = aColor;
    if (fBitmap.width() != aWidth || fBitmap.height() != aHeight)
        fBitmap = QImage(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
}

void TCachedFontPreview::InitBitmap() {
    if (!fBitmap.isNull()) fBitmap.fill(fColor);
    fOutdated = false;
}

bool TCachedFontPreview::Draw(QPainter& aPainter, const QRect& aRect) const {
    if (fOutdated) return false;
    aPainter.drawImage(aRect.topLeft(), fBitmap, QRect(0, 0, aRect.width(), aRect.height()));
    return true;
}

int64_t TFontPreviewCache::MeasuredSize() const {
    int64_t size = 0;
    for (const auto& entry : fEntries)
        size += entry->Size();
    return size;
}

void TFontPreviewCache::CheckSize() {
    if (MeasuredSize() <= kLimit) return;
    const size_t drop = fEntries.size() / 10;
    for (size_t i = 0; i < drop; ++i) {
        // The index entry goes first, as the id is read from the element that pop_front destroys.
        fIndex.erase(fEntries.front()->FontId());
        fEntries.pop_front();
    }
}

TCachedFontPreview& TFontPreviewCache::Force(int32_t aFontId, const std::string& aText, QColor aColor, int aWidth,
                                             int aHeight) {
    auto found = fIndex.find(aFontId);
    if (found != fIndex.end()) {
        // Splicing relinks the node in place, so the iterator held in fIndex stays valid.
        fEntries.splice(fEntries.end(), fEntries, found->second);
    } else {
        // Checking before the insertion means the new entry can't be the one dropped.
        CheckSize();
        fEntries.push_back(std::make_unique<TCachedFontPreview>(aFontId));
        fIndex[aFontId] = std::prev(fEntries.end());
    }
    TCachedFontPreview& entry = *fEntries.back();
    entry.Prepare(aText, aColor, aWidth, aHeight);
    return entry;
}

void TFontPreviewCache::Clear() {
    fEntries.clear();
    fIndex.clear();
}

} // namespace app
