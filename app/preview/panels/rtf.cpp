/*
 * Turns a plain UTF-8 text into a small RTF document and puts it on the clipboard beside the text
 * itself. BuildRtfText splits the text at its line breaks, escapes each UTF-16 unit into runs, and
 * asks the font list for the entries those runs refer to. The font table stands before the body in
 * the document but is generated after the blocks, since filling them is what creates its entries.
 */
#include "app/preview/panels/rtf.h"

#include "foundation/strings.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QMimeData>

#include <cstdio>

namespace app {

namespace {

// The font name comes from the font file: escaped like body text, and without the characters
// that end an entry (";") or that no name holds (controls), so it cannot change the document.
std::string EscapeFontName(const std::string& aName) {
    std::string result;
    for (char16_t c : foundation::Utf8ToUtf16(aName)) {
        if (c == u';' || c < 32 || (c >= 127 && c < 160)) continue;
        result += RtfEscapeChar(c);
    }
    return result;
}

std::vector<std::u16string> SplitLines(const std::u16string& aText) {
    // Starting with one line makes an empty text one empty line; a text ending in a break gets an
    // empty last line.
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < aText.size(); ++i) {
        const char16_t c = aText[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF is one break: "a\r\nb" gives two lines, while "a\r\rb" gives three.
            if (c == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

} // namespace

TRtfFontInfoItem& TRtfFontInfoList::ForceFont(uint8_t aCharset) {
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if ((*it)->fCharset == aCharset) return **it;
    auto item = std::make_unique<TRtfFontInfoItem>();
    // The id equals the item's index, as entries are only appended. The first one is 0, the font
    // that \deff0 in the document header names.
    item->fFontInfoId = int32_t(fItems.size());
    item->fCharset = aCharset;
    fItems.push_back(std::move(item));
    return *fItems.back();
}

std::string TRtfFontInfoList::ToRtfCode(const std::string& aFontName) const {
    const std::string name = EscapeFontName(aFontName);
    std::string result;
    for (const auto& item : fItems)
        result += "{\\f" + std::to_string(item->fFontInfoId) + "\\fnil\\fcharset" +
                  std::to_string(item->fCharset) + " " + name + ";}";
    return result;
}

TRtfTextBlock& TRtfTextBlocks::Add() {
    // Each block lives on the heap, so a reference returned here stays valid when the vector
    // grows.
    fItems.push_back(std::make_unique<TRtfTextBlock>());
    return *fItems.back();
}

std::string TRtfTextBlocks::ToRtfCode(TFontStyles aFontStyle, int aFontSize) const {
    std::string prefix;
    if (aFontStyle & fsBold) prefix += "\\b";
    if (aFontStyle & fsItalic) prefix += "\\i";
    // RTF counts font sizes in half-points: 12 becomes \fs24.
    const std::string size = std::to_string(aFontSize * 2);
    std::string result;
    for (const auto& block : fItems) {
        // Tested before the text, because a break has no text and the next case would skip it.
        if (block->fNewLine) {
            result += "\\par\r\n";
        } else if (block->fText.empty()) {
            continue;
        } else if (block->fFontInfoId < 0) {
            result += prefix + "\\fs" + size + " " + block->fText;
        } else {
            // Bold text "Hi" in font 0 at size 12 becomes \b\f0\fs24 Hi; the space ends the
            // control word and is not part of the text.
            result +=
                prefix + "\\f" + std::to_string(block->fFontInfoId) + "\\fs" + size + " " + block->fText;
        }
    }
    return result;
}

std::string RtfEscapeChar(char16_t aChar) {
    if (aChar > 255) return "\\u" + std::to_string(int16_t(aChar)) + "\\'3f";
    if (aChar == u'\\' || aChar == u'{' || aChar == u'}') return std::string{'\\', char(aChar)};
    if (aChar < 32 || aChar >= 127) {
        char hex[8];
        // The value is at most 255 here, so the result is four characters and a zero, within the
        // buffer: U+00E9 gives \'e9.
        std::snprintf(hex, sizeof hex, "\\'%.2x", unsigned(aChar));
        return hex;
    }
    return std::string(1, char(aChar));
}

std::string BuildRtfText(const std::string& aText, const std::string& aFontName, TFontStyles aFontStyle,
                         int aFontSize, bool aSymbol, bool aParagraphAfterLast) {
    TRtfFontInfoList fonts;
    TRtfTextBlocks blocks;
    const std::vector<std::u16string> lines = SplitLines(foundation::Utf8ToUtf16(aText));
    const int32_t symbolFont = aSymbol ? fonts.ForceFont(2).fFontInfoId : -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (aSymbol) {
            TRtfTextBlock& block = blocks.Add();
            block.fFontInfoId = symbolFont;
            for (char16_t c : lines[i])
                block.fText += RtfEscapeChar(c);
        } else {
            TRtfTextBlock* block = nullptr;
            for (char16_t c : lines[i]) {
                // The block is made at the first character, so an empty line adds no run, only its
                // break.
                if (!block) {
                    block = &blocks.Add();
                    block->fFontInfoId = fonts.ForceFont(0).fFontInfoId;
                }
                block->fText += RtfEscapeChar(c);
            }
        }
        // Breaks stand between lines: "a\nb" gives run, break, run, and one more break when
        // aParagraphAfterLast is set.
        if (i + 1 < lines.size() || aParagraphAfterLast) blocks.Add().fNewLine = true;
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl" + fonts.ToRtfCode(aFontName) + "}\r\n\\pard" +
           blocks.ToRtfCode(aFontStyle, aFontSize) + "}";
}

void SetClipboardBuffer(QMimeData& aData, const char* aFormat, const void* aBuffer, size_t aByteCount) {
    // This QByteArray constructor copies the bytes, so the caller's buffer may go as soon as the
    // call returns.
    aData.setData(aFormat, QByteArray(static_cast<const char*>(aBuffer), qsizetype(aByteCount)));
}

void CopyTextToClipboard(const std::string& aText, bool aIncludeRtf, const std::string& aFontName,
                         TFontStyles aFontStyle, bool aSymbol, int aFontSize, QClipboard* aClipboard) {
    QClipboard* clipboard = aClipboard ? aClipboard : QApplication::clipboard();
    auto data = std::make_unique<QMimeData>();
    if (aIncludeRtf) {
        // The platform's clipboard counts the bytes itself, so the document goes without the
        // terminating zero a length-less clipboard needs.
        const std::string rtf = BuildRtfText(aText, aFontName, aFontStyle, aFontSize, aSymbol, false);
        SetClipboardBuffer(*data, kRtfMimeType, rtf.data(), rtf.size());
    }
    data->setText(QString::fromStdString(aText));
    // The clipboard takes ownership of the data, hence the release.
    clipboard->setMimeData(data.release());
}

} // namespace app
