/*
 * Builds the font catalogue as static pages: Generate sorts the fonts into 28 groups, fills three
 * templates by text replacement and writes the index, then the numbered pages of each non-empty
 * group. FontItems supplies the body of a page; it asks the export source for one font at a time,
 * waits for the answer, draws the preview picture and returns the filled items. The group index is
 * the shared key from which titles, letters, file names and links are derived, so pages and links
 * agree only while they go through the same helpers. Cancelling is cooperative: the loops poll
 * Terminated, and DoExecute turns a stop into an abort once Generate has returned.
 */
#include "app/export/htmlgenerator.h"

#include "app/client/fontgrabber.h"
#include "app/export/placeholders.h"
#include "app/fontlist/fontlibrary.h"
#include "app/ui/colorhelpers.h"
#include "foundation/exceptionhandler.h"
#include "foundation/readerwriter.h"
#include "foundation/strings.h"

#include <QPainter>

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

namespace app {

namespace fs = std::filesystem;
using foundation::SafeFormat;

// Only the first byte decides. A name that begins with an accented or non-Latin letter starts with
// a UTF-8 byte outside ASCII, matches none of the ranges and lands in group 27; "arial" and
// "Arial" both give 1.
int FontGroupIndex(const std::string& aFamilyName) {
    if (aFamilyName.empty()) return 27;
    const char c = aFamilyName[0];
    if (c >= '0' && c <= '9') return 0;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    return 27;
}

// This word becomes part of file names, so it stays lower-case ASCII; the "#" and "?" of
// FontGroupLetter would cut a link short, as they begin a fragment and a query in a URL. Group 3
// gives "c", group 27 "un".
std::string FontGroupWord(int aGroup) {
    if (aGroup == 0) return "no";
    if (aGroup >= 1 && aGroup <= 26) return std::string(1, char('a' + aGroup - 1));
    return "un";
}

std::string FontGroupLetter(int aGroup) {
    if (aGroup == 0) return "#";
    if (aGroup >= 1 && aGroup <= 26) return std::string(1, char('A' + aGroup - 1));
    return "?";
}

std::string FontGroupTitle(int aGroup) {
    if (aGroup == 0) return "Fonts starting with a digit";
    if (aGroup >= 1 && aGroup <= 26) return "Fonts starting with letter " + FontGroupLetter(aGroup);
    return "Other fonts";
}

std::string FontPageFileName(int aGroup, int aPage) {
    return "fonts-" + FontGroupWord(aGroup) + "-" + std::to_string(aPage) + ".html";
}

// Shows the current group as plain highlighted text, an empty group as a bare letter and the
// others as links to their first page. With -1 no group matches, so the main page links each group
// that has fonts.
std::string NavAlphabet(const std::array<int, kFontGroupCount>& aCounts, int aCurrent) {
    std::string result;
    for (int group = 0; group < kFontGroupCount; ++group) {
        // The "?" entry is left out when it has no fonts, while empty letters stay visible.
        // Leaving the loop is enough because 27 is the last index.
        if (group == 27 && aCounts[27] == 0) break;
        if (group > 0) result += " ";
        const std::string letter = HTMLEscape(FontGroupLetter(group));
        if (group == aCurrent)
            result += SafeFormat("<span class=\"hot\">%s</span>", {letter});
        else if (aCounts[group] == 0)
            result += letter;
        else
            result += "<a href=\"./" + FontPageFileName(group, 1) + "\" title=\"" +
                      (aCounts[group] == 1 ? std::string("1 font") : SafeFormat("%d fonts", {aCounts[group]})) +
                      "\">" + letter + "</a>";
    }
    return result;
}

// Links the pages less than ten away from the current one, plus the first and last. Page 15 of 40
// gives Prev, "1...", 6 to 24 with 15 highlighted, "... 40" and Next.
std::string NavSubPages(int aGroup, int aPage, int aPages) {
    const int c = aPage, p = aPages;
    auto link = [aGroup](int aNumber) { return "<a href=\"./" + FontPageFileName(aGroup, aNumber) + "\">"; };
    std::string result;
    if (c > 1) result += link(c - 1) + "Prev</a> ";
    if (c > 11) result += link(1) + "1</a>... ";
    // The two exact cases close a gap of nothing: on page 11 the window starts at 2, so page 1
    // joins it as an ordinary number and the dots are not used, which begin at page 12. Page 30 of
    // 40 treats page 40 the same way.
    for (int i = 1; i <= p; ++i) {
        if (i == c)
            result += SafeFormat("<span class=\"hot\">%d</span> ", {i});
        else if (std::abs(i - c) < 10 || (i == 1 && c == 11) || (i == p && c == p - 10))
            result += link(i) + std::to_string(i) + "</a> ";
    }
    if (c < p - 10) result += "... " + link(p) + std::to_string(p) + "</a>";
    if (c < p) result += " " + link(c + 1) + "Next</a>";
    return result;
}

std::string TUniqueImageNames::Next(const std::string& aFullFontName) {
    std::string name;
    // Works on the first 32 UTF-16 units and keeps only ASCII letters, digits and blanks, so the
    // result suits both a file name and a link: "Arial Bold-2" becomes "arial_bold2".
    for (char16_t unit : foundation::Utf8ToUtf16(foundation::Utf16Left(aFullFontName, 32))) {
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9'))
            name += char(unit);
        else if (unit >= u'A' && unit <= u'Z')
            name += char(unit - u'A' + u'a');
        else if (unit == u' ')
            name += '_';
    }
    // A name written wholly in another script loses all its characters above and would leave a
    // file called just ".png".
    if (name.empty()) name = "font";
    auto used = fUsed.find(name);
    if (used != fUsed.end()) {
        const int counter = used->second++;
        name += std::to_string(counter);
    }
    fUsed.emplace(name, 1);
    return name + ".png";
}

std::string FontTypeIconPath(int32_t aFontType, char aVariation) {
    std::string icon;
    switch (aFontType) {
    case 1: icon = "ft-tt"; break;
    case 2: icon = "ft-ot-ttf"; break;
    case 3: icon = "ft-ot-cff"; break;
    case 4:
    case 6:
    case 7: icon = "ft-ttc"; break;
    case 5: icon = "ft-ps"; break;
    default: icon = "ft-unknown";
    }
    if (aVariation == 'Y') icon += "-var";
    return "images/" + icon + ".png";
}

// The byte-order mark alone selects the decoding; a UTF-8 template saved without one is read as
// ANSI, and its non-ASCII characters come out wrong.
std::string ReadTemplateText(const fs::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    if (!in) throw foundation::Exception("Cannot open the template \"" + aPath.string() + "\".");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string raw = bytes.str();
    std::string text;
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = raw.substr(3);
    } else if (raw.size() >= 2 && (uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE)) {
        text = foundation::Utf16LEBytesToUtf8(raw.data() + 2, raw.size() - 2);
    } else if (raw.size() >= 2 && (uint8_t(raw[0]) == 0xFE && uint8_t(raw[1]) == 0xFF)) {
        // Swaps the bytes of each pair so the little-endian decoder can serve big-endian text too.
        // The loop starts behind the mark, and an odd last byte is left as it is.
        for (size_t i = 2; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
        text = foundation::Utf16LEBytesToUtf8(raw.data() + 2, raw.size() - 2);
    } else {
        text = foundation::AnsiToUtf8(raw);
    }
    // Whole lines, each ended by CR LF.
    std::string result;
    std::string line;
    std::istringstream lines(text);
    // Splits at LF only and drops the CR before it. A lone CR stays inside its line until
    // WriteCatalogueFile turns it into CR LF; an empty file gives an empty text.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result += line + "\r\n";
    }
    return result;
}

// Accepts CR LF, a lone CR and a lone LF, also mixed, since values put into the templates may
// carry line breaks of their own. An existing file is replaced, so callers ask MayWrite first.
void WriteCatalogueFile(const fs::path& aPath, const std::string& aText) {
    std::string out = "\xEF\xBB\xBF";
    // One sixteenth extra leaves room for added CRs without regrowing; it is only a hint, and more
    // line breaks merely cost a reallocation.
    out.reserve(aText.size() + aText.size() / 16 + 3);
    for (size_t i = 0; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c == '\r') {
            out += "\r\n";
            // Consumes the LF of a CR LF pair; otherwise the next pass would write a second line
            // break for it.
            if (i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    std::ofstream file(aPath, std::ios::binary | std::ios::trunc);
    if (file) file.write(out.data(), std::streamsize(out.size()));
    if (!file) throw foundation::Exception("Cannot write the file \"" + aPath.string() + "\".");
}

QImage DrawFontPreview(const THTMLExportOptions& aOptions, const std::string& aFace, int32_t aWeight,
                       bool aItalic, const std::string& aText) {
    // At least one pixel each way, because a QImage of zero or negative size is null and cannot be
    // painted on.
    const int width = std::max(1, aOptions.PreviewImageDimensionWidth);
    const int height = std::max(1, aOptions.PreviewImageDimensionHeight);
    QImage image(width, height, QImage::Format_ARGB32);
    QColor background = ToQColor(aOptions.PreviewImageBackground);
    const QColor foreground = ToQColor(aOptions.PreviewImageForeground);
    // A transparent picture keeps the colour's alpha at 0, so the text's smoothed edges blend with
    // whatever page it is shown on.
    if (aOptions.PreviewImageTransparent) background.setAlpha(0);
    image.fill(background);

    // The text area's top edge rises by a fifth of the size (halves round to even, the default
    // rounding); its bottom stays.
    const int lift = int(std::nearbyint(0.2 * aOptions.PreviewImageFontSize));
    // With the defaults of 740 by 80, size 36 and margin 12, lift is 7 and the area is x 14, y -6,
    // width 724, height 85. It ends at 79 as it would without the lift, so only the vertical
    // centre moves up.
    const QRect area(2 + aOptions.PreviewImageLeftMargin, 1 - lift, width - 4 - aOptions.PreviewImageLeftMargin,
                     height - 2 + lift);
    // The size is a character height in pixels.
    std::unique_ptr<TFontHandle> font =
        CreateFontByPixelHeight(aFace, std::max(1, aOptions.PreviewImageFontSize), aWeight, aItalic, 4);
    const QString text = QString::fromStdString(aText);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(foreground);
    // The area may begin above the picture, so the clip is set to the picture itself and not to
    // the area.
    painter.setClipRect(QRect(0, 0, width, height));
    font->DrawLine(painter, area, text);
    return image;
}

// The options are copied, but the font list and the source are held by reference and must outlive
// the thread. Appending an empty element gives both folders a trailing separator.
THTMLGenerator::THTMLGenerator(const TBasicFontList& aFonts, const THTMLExportOptions& aOptions,
                               IExportSource& aSource, TIdsToStrings aIdsToStrings)
    : TProgressThreadEx("THTMLGenerator", true), fFonts(aFonts), fOptions(aOptions), fSource(aSource),
      fIdsToStrings(std::move(aIdsToStrings)), fFolderInput(fs::path(aOptions.FolderInput) / ""),
      fFolderOutput(fs::path(aOptions.FolderOutput) / "") {}

THTMLGenerator::~THTMLGenerator() = default;

// With overwriting off, only a missing file may be written. A lookup that fails counts as missing,
// so the write is tried and reports its own error.
bool THTMLGenerator::MayWrite(const fs::path& aPath) const {
    std::error_code ec;
    return fOptions.OverwriteFiles || !fs::exists(aPath, ec);
}

namespace {

// Ignores case, so a template may spell a placeholder in either case.
std::string ReplaceAll(const std::string& aText, const char* aPlaceholder, const std::string& aValue) {
    return foundation::Replace(aText, aPlaceholder, aValue, foundation::rfReplaceAll | foundation::rfIgnoreCase);
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d-%m-%Y %H:%M:%S", &local);
    return buffer;
}

} // namespace

// Errors end here and are stored with the font's id: one font that cannot be drawn or saved loses
// its picture, but its item and the rest of the export go on.
void THTMLGenerator::SaveFontPreview(service::TFontSummary& aSummary, const TFontCacheQueryInfo& aCached,
                                     const fs::path& aPath) {
    try {
        const service::TFontInformation* info = aSummary.FontInfo();
        if (!info) throw foundation::Exception("The font has no information.");
        // The cache's load name stands for exactly that face, a named instance included; a font
        // the cache could not load is drawn by its own name, which finds it only where it is
        // installed as such.
        const std::string face = aCached.FullNameLoad.empty() ? info->fFullFontName : aCached.FullNameLoad;
        const std::string text = ExpandFontPlaceholders(fOptions.PreviewImageText, aSummary, false, fIdsToStrings);
        const QImage image = DrawFontPreview(fOptions, face, info->fWeight, info->fItalic == 'Y', text);
        if (!image.save(QString::fromStdString(aPath.string()), "PNG"))
            throw foundation::Exception("Cannot write the picture \"" + aPath.string() + "\".");
    } catch (const std::exception& e) {
        foundation::TExceptionHandler::StoreException("Exception in THTMLGenerator.SaveFontPreview for font " +
                                                      std::to_string(aSummary.FontId) + ": " + e.what());
    }
}

// Returns the items joined in list order and raises aProcessed for each font handled, also for one
// that came back without a summary, because Generate uses that count for progress and to know when
// it is done.
std::string THTMLGenerator::FontItems(const std::vector<const TBasicFontInfo*>& aFonts,
                                      const std::string& aItemTemplate, size_t& aProcessed) {
    std::string items;
    for (const TBasicFontInfo* font : aFonts) {
        if (Terminated()) break;
        // The source takes a list, so each font is copied into a list of one. Only one font's data
        // is requested at a time.
        TBasicFontList one;
        one.push_back(std::make_unique<TBasicFontInfo>(*font));
        const int32_t collectId = fSource.Collect(one);
        TFontGrabInfo* grabbed = nullptr;
        while (!(grabbed = fSource.FindAvailable(font->FontId())) && !Terminated()) Sleep(10);
        if (grabbed && grabbed->fSummary) {
            service::TFontSummary& summary = *grabbed->fSummary;
            // The name is taken even if the picture will not be written. Names depend on the order
            // of calls, so skipping one here would shift the numbers of later fonts with the same
            // name away from the files already on disk.
            const std::string picture = TheUniqueFiles.Next(summary.FontInfo() ? summary.FontInfo()->fFullFontName
                                                                               : font->FullFontName());
            const fs::path picturePath = fFolderOutput / "images" / "fonts" / picture;
            if (MayWrite(picturePath)) SaveFontPreview(summary, grabbed->fCachedInfo, picturePath);
            std::string item = ExpandFontPlaceholders(aItemTemplate, summary, true, fIdsToStrings);
            const service::TFontInformation* info = summary.FontInfo();
            item = ReplaceAll(item, "{FONT_TYPE_REL}",
                              FontTypeIconPath(info ? int32_t(info->fFontType) : 0, info ? info->fVariation : 'N'));
            // The picture's name without its four characters ".png".
            item = ReplaceAll(item, "{WEB_EXPORT_FONT_ID}", picture.substr(0, picture.size() - 4));
            item = ReplaceAll(item, "{FONT_PREVIEW_REL}", "images/fonts/" + picture);
            item = ReplaceAll(item, "{FONT_PREVIEW_WIDTH}", std::to_string(fOptions.PreviewImageDimensionWidth));
            item = ReplaceAll(item, "{FONT_PREVIEW_HEIGHT}", std::to_string(fOptions.PreviewImageDimensionHeight));
            items += item;
        }
        ++aProcessed;
        // Comes last because the summary and cached information above belong to the grabbed entry.
        // It also runs after a stop during the wait, so the request is not left behind.
        fSource.Flush(collectId);
    }
    return items;
}

void THTMLGenerator::Generate() {
    const std::string title = "Exporting pages";
    UpdateProgress(title, 0);
    // Must precede the copying, as copy_file does not create folders and "images" has to exist. A
    // failure here raises and ends the export.
    fs::create_directories(fFolderOutput / "images" / "fonts");
    for (const char* file : {"screen.css", "print.css", "favicon.ico", "images/ft-ot-cff.png",
                             "images/ft-ot-cff-var.png", "images/ft-ot-ttf.png", "images/ft-ot-ttf-var.png",
                             "images/ft-ps.png", "images/ft-tt.png", "images/ft-ttc.png", "images/ft-ttc-var.png"}) {
        // The error is dropped on purpose of the call form: a template that lacks one of these
        // files, or a target kept by skip_existing, does not stop the export.
        std::error_code ec;
        fs::copy_file(fFolderInput / file, fFolderOutput / file,
                      fOptions.OverwriteFiles ? fs::copy_options::overwrite_existing : fs::copy_options::skip_existing,
                      ec);
    }
    // Zero or a negative limit means no paging; the large number puts a whole group on one page.
    const size_t perPage = fOptions.MaxFontsPerPage < 1 ? 999999999 : size_t(fOptions.MaxFontsPerPage);
    std::array<std::vector<const TBasicFontInfo*>, kFontGroupCount> groups;
    std::array<int, kFontGroupCount> counts{};
    // The groups hold pointers into fFonts and keep its order, so the caller's sorting by family
    // name is also the order on the pages.
    for (const auto& font : fFonts) {
        const int group = FontGroupIndex(font->FamilyName());
        groups[size_t(group)].push_back(font.get());
        ++counts[size_t(group)];
    }
    // All three templates are read before the first page is written, so a missing one raises
    // before any page exists.
    const std::string mainTemplate = ReadTemplateText(fFolderInput / "mainpage.htf");
    const std::string pageTemplate = ReadTemplateText(fFolderInput / "fontpage.htf");
    const std::string itemTemplate = ReadTemplateText(fFolderInput / "fontitem.htf");
    const std::string fontCount = std::to_string(fFonts.size());

    std::string main = ReplaceAll(mainTemplate, "{TITLE}", "Fonts");
    main = ReplaceAll(main, "{FONT_COUNT}", fontCount);
    main = ReplaceAll(main, "{NAV_ALPHABET}", NavAlphabet(counts, -1));
    main = ReplaceAll(main, "{GEN_DATE_TIME}", NowText());
    const fs::path mainPage = fFolderOutput / "index.html";
    if (!Terminated() && MayWrite(mainPage)) WriteCatalogueFile(mainPage, main);

    size_t processed = 0;
    for (int group = 0; group < kFontGroupCount && !Terminated() && processed < fFonts.size(); ++group) {
        const auto& fonts = groups[size_t(group)];
        if (fonts.empty()) continue;
        // Rounds up: at 50 per page, 50 fonts give 1 page, 51 give 2 and 120 give 3. Empty groups
        // were skipped above, so size minus one cannot wrap.
        const int pages = int((fonts.size() - 1) / perPage + 1);
        for (int page = 1; page <= pages && !Terminated(); ++page) {
            // Page 3 of 120 fonts at 50 per page starts at 100; the end is capped at 120, so the
            // last slice holds 20.
            const size_t first = size_t(page - 1) * perPage;
            const std::vector<const TBasicFontInfo*> slice(
                fonts.begin() + std::ptrdiff_t(first), fonts.begin() + std::ptrdiff_t(std::min(fonts.size(), first + perPage)));
            // Runs even if the page file will be kept, since it also writes the pictures and
            // advances the count.
            const std::string items = FontItems(slice, itemTemplate, processed);
            std::string text = ReplaceAll(pageTemplate, "{TITLE}", FontGroupTitle(group));
            // Filled before the placeholders below, so those also work inside the item template,
            // while TITLE has already been replaced and does not.
            text = ReplaceAll(text, "{FONT_LIST}", items);
            text = ReplaceAll(text, "{FONT_COUNT}", fontCount);
            text = ReplaceAll(text, "{CUR_SUB_COL}", FontGroupLetter(group));
            text = ReplaceAll(text, "{NAV_ALPHABET}", NavAlphabet(counts, group));
            text = ReplaceAll(text, "{NAV_SUB_PAGES}", NavSubPages(group, page, pages));
            // NUL is not allowed in HTML text, so one carried in by a font's strings becomes a
            // blank.
            for (char& c : text)
                if (c == '\0') c = ' ';
            const fs::path file = fFolderOutput / FontPageFileName(group, page);
            if (MayWrite(file)) WriteCatalogueFile(file, text);
            // Here the list has at least one font, so the division is defined; 50 of 120 fonts
            // show 41 percent.
            UpdateProgress(title, int32_t(processed * 100 / fFonts.size()));
        }
    }
    // The callback runs on the thread that runs Generate. It gets the index path even when an
    // older index was kept.
    if (!Terminated() && fOptions.OpenMainPage && OpenMainPage) OpenMainPage(mainPage.string());
}

// Generate returns normally when stopped, so the abort is raised here; files written by then stay
// in the output folder.
void THTMLGenerator::DoExecute() {
    Generate();
    if (Terminated()) RaiseAborted();
}

} // namespace app
