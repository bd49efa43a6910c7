// Text for other applications: a plain text as a minimal Rich Text Format document that names one
// font, and the clipboard copy of a text both as that document and as Unicode text, so that a
// character or a sample pasted into a word processor keeps the previewed typeface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QClipboard;
class QMimeData;

namespace app {

// A font's style as a set: bit 0 bold, bit 1 italic.
using TFontStyles = uint8_t;
inline constexpr TFontStyles fsBold = 0x01;
inline constexpr TFontStyles fsItalic = 0x02;

// The clipboard format's registered name, and the MIME type that carries it.
inline constexpr const char* kRtfFormatName = "Rich Text Format";
inline constexpr const char* kRtfMimeType = "text/rtf";

struct TRtfFontInfoItem {
    int32_t fFontInfoId = 0;
    uint8_t fCharset = 1;
};

class TRtfFontInfoList {
public:
    // The last entry of that character set, appended (numbered by the count) when there is none.
    TRtfFontInfoItem& ForceFont(uint8_t aCharset);
    // The font table's entries, each naming aFontName.
    std::string ToRtfCode(const std::string& aFontName) const;
    size_t Count() const { return fItems.size(); }
    const TRtfFontInfoItem& Get(size_t aIndex) const { return *fItems.at(aIndex); }

private:
    std::vector<std::unique_ptr<TRtfFontInfoItem>> fItems;
};

struct TRtfTextBlock {
    int32_t fFontInfoId = -1; // -1: no font switch
    std::string fText;        // already escaped
    bool fNewLine = false;    // a paragraph break, without text
};

class TRtfTextBlocks {
public:
    TRtfTextBlock& Add();
    // The body: each run repeats the style and gives the size in half-points.
    std::string ToRtfCode(TFontStyles aFontStyle, int aFontSize) const;
    size_t Count() const { return fItems.size(); }
    const TRtfTextBlock& Get(size_t aIndex) const { return *fItems.at(aIndex); }

private:
    std::vector<std::unique_ptr<TRtfTextBlock>> fItems;
};

// One UTF-16 code unit as RTF text: \uN\'3f above 255 (N signed 16-bit), \ { } after a backslash,
// \'xx for controls and 127..255, the character itself otherwise.
std::string RtfEscapeChar(char16_t aChar);

// The document for a UTF-8 text; it is plain ASCII. aParagraphAfterLast adds a paragraph break
// after the last line too.
std::string BuildRtfText(const std::string& aText, const std::string& aFontName, TFontStyles aFontStyle,
                         int aFontSize, bool aSymbol, bool aParagraphAfterLast);

// Puts aByteCount bytes under a format (a MIME type) into the clipboard data being built.
void SetClipboardBuffer(QMimeData& aData, const char* aFormat, const void* aBuffer, size_t aByteCount);

// Replaces the clipboard's content by the text as Unicode text and, when asked, as the RTF
// document. aClipboard null: the application's clipboard.
void CopyTextToClipboard(const std::string& aText, bool aIncludeRtf, const std::string& aFontName,
                         TFontStyles aFontStyle, bool aSymbol, int aFontSize,
                         QClipboard* aClipboard = nullptr);

} // namespace app
