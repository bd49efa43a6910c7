// The rendered preview line of each font, kept as a bitmap so that a row already drawn costs one
// copy; least recently used entries go first once the bitmaps pass 64 MiB.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace app {

class TCachedFontPreview {
public:
    explicit TCachedFontPreview(int32_t aFontId) : fFontId(aFontId) {}
    int32_t FontId() const { return fFontId; }
    QImage& Bitmap() { return fBitmap; }
    bool Outdated() const { return fOutdated; }
    const std::string& Text() const { return fText; }
    QColor Color() const { return fColor; }

    // Outdated when the id is negative, the text or colour differ, the bitmap is narrower or its
    // height differs; then it takes the new values and the exact size. Wider stays valid.
    void Prepare(const std::string& aText, QColor aColor, int aWidth, int aHeight);
    // Fills the bitmap with the colour and marks the entry current.
    void InitBitmap();
    // Copies the bitmap's area of the rectangle's size into it; false (nothing drawn) when outdated.
    bool Draw(QPainter& aPainter, const QRect& aRect) const;
    int64_t Size() const { return int64_t(fBitmap.width()) * fBitmap.height() * 4; }

private:
    QImage fBitmap;
    bool fOutdated = true;
    std::string fText;
    QColor fColor;
    int32_t fFontId;
};

class TFontPreviewCache {
public:
    static constexpr int64_t kLimit = 67108864;

    // The entry of the font, moved to the most recent end and prepared for the text, colour and
    // size; a new entry is added after the size check.
    TCachedFontPreview& Force(int32_t aFontId, const std::string& aText, QColor aColor, int aWidth, int aHeight);
    void Clear();
    size_t Count() const { return fEntries.size(); }
    int64_t MeasuredSize() const;
    // Least recently used first.
    std::list<std::unique_ptr<TCachedFontPreview>>& Entries() { return fEntries; }

private:
    // Over the limit, the least recently used tenth goes (nothing with fewer than 10 entries).
    void CheckSize();

    std::list<std::unique_ptr<TCachedFontPreview>> fEntries;
    std::unordered_map<int32_t, std::list<std::unique_ptr<TCachedFontPreview>>::iterator> fIndex;
};

} // namespace app
