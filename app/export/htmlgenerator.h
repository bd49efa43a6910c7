// The HTML catalogue: a main page, pages of fonts grouped by the first character of their family
// names, a preview picture of each font and a template's style sheets and icons, written on a
// thread of its own under the progress dialog.
#pragma once

#include "app/fontlist/basicfontinfo.h"
#include "app/fontlist/fontcachetypes.h"
#include "app/fontlist/nodedata.h"
#include "app/ui/resourceexporter.h"
#include "foundation/progressthread.h"
#include "service/payloads/fontsummary.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace app {

class TLettrixFontGrabber;

inline constexpr int kFontGroupCount = 28;

// 0 for a digit, 1 to 26 for a letter of either case, 27 for anything else and an empty name.
int FontGroupIndex(const std::string& aFamilyName);
// "no", "a" ... "z", "un": the word in the group's page file names.
std::string FontGroupWord(int aGroup);
// "#", "A" ... "Z", "?".
std::string FontGroupLetter(int aGroup);
std::string FontGroupTitle(int aGroup);
// "fonts-<word>-<page>.html"
std::string FontPageFileName(int aGroup, int aPage);

// The letter links of every page; aCurrent -1 for the main page.
std::string NavAlphabet(const std::array<int, kFontGroupCount>& aCounts, int aCurrent);
// The page links of page aPage (from 1) of aPages of a group.
std::string NavSubPages(int aGroup, int aPage, int aPages);

// Picture names from full font names, each used once: arial_bold, arial_bold1, ...
class TUniqueImageNames {
public:
    // The name with ".png".
    std::string Next(const std::string& aFullFontName);

private:
    std::map<std::string, int> fUsed;
};

// "images/<icon>.png" of the font type's icon.
std::string FontTypeIconPath(int32_t aFontType, char aVariation);

// A template's text: UTF-16 or UTF-8 with a byte-order mark, else Windows-1252; lines joined by
// CR LF with a final line break. Raises when the file cannot be read.
std::string ReadTemplateText(const std::filesystem::path& aPath);
// UTF-8 with a byte-order mark, every line ended by CR LF.
void WriteCatalogueFile(const std::filesystem::path& aPath, const std::string& aText);

struct THTMLExportOptions {
    std::string FolderInput, FolderOutput;
    int32_t MaxFontsPerPage = 50;
    bool OverwriteFiles = true, OpenMainPage = true;
    int32_t PreviewImageDimensionWidth = 740, PreviewImageDimensionHeight = 80;
    std::string PreviewImageText = "{Font_Name}";
    int32_t PreviewImageFontSize = 36, PreviewImageLeftMargin = 12;
    bool PreviewImageTransparent = true;
    uint32_t PreviewImageForeground = 0, PreviewImageBackground = 0xFFFFFF; // 0x00BBGGRR
};

// One preview picture: aText on one line in the face at aOptions' size, vertically centred.
QImage DrawFontPreview(const THTMLExportOptions& aOptions, const std::string& aFace, int32_t aWeight,
                       bool aItalic, const std::string& aText);

class THTMLGenerator : public foundation::TProgressThreadEx {
public:
    // aFonts (sorted by family name) stays the caller's. Created suspended.
    THTMLGenerator(const TBasicFontList& aFonts, const THTMLExportOptions& aOptions, IExportSource& aSource,
                   TIdsToStrings aIdsToStrings = {});
    ~THTMLGenerator() override;
    const char* ClassName() const override { return "THTMLGenerator"; }

    void Generate();
    // Opens the main page when the export is done; unset, nothing is opened.
    std::function<void(const std::string& aPath)> OpenMainPage;

protected:
    void DoExecute() override;

private:
    std::string FontItems(const std::vector<const TBasicFontInfo*>& aFonts, const std::string& aItemTemplate,
                          size_t& aProcessed);
    void SaveFontPreview(service::TFontSummary& aSummary, const TFontCacheQueryInfo& aCached,
                         const std::filesystem::path& aPath);
    bool MayWrite(const std::filesystem::path& aPath) const;

    const TBasicFontList& fFonts;
    THTMLExportOptions fOptions;
    IExportSource& fSource;
    TIdsToStrings fIdsToStrings;
    std::filesystem::path fFolderInput, fFolderOutput;
    TUniqueImageNames TheUniqueFiles;
};

} // namespace app
