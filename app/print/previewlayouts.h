// The four page layouts: font information (one font a page), font listing and compact font
// listing (several fonts a page), and the character set (each font's whole character grid, counted
// into pages on a thread of its own).
#pragma once

#include "app/print/previewfonts.h"
#include "foundation/threadex.h"

#include <mutex>

namespace app {

class TPreviewFontsLinear : public TPreviewFonts {
public:
    using TPreviewFonts::TPreviewFonts;
    int NumberOfFontsPerPage() const { return fNumberOfFontsPerPage; }
    void PaintPage(int aPage) override;

protected:
    int GetNumberOfPages() override;
    void GetFontsOfPage(int aPage, std::vector<const TBasicFontInfo*>& aList) override;
    virtual void PaintPageContent(int aPage) = 0;
    // Sets the count; no room for one entry leaves no pages.
    void SetFontsPerPage(int aCount);

    int fNumberOfFontsPerPage = 0;
};

class TPreviewFontsFontInformation : public TPreviewFontsLinear {
public:
    TPreviewFontsFontInformation(TBasicFontList& aFonts, TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                                 TLettrixSettings* aSettings);
    void CalculateNumberOfPages() override;

    std::string TextSingleLine, TextParagraph;

protected:
    std::string GetPageTitle() override;
    void PaintPageContent(int aPage) override;
};

// Font sizes clamped to 5..128 points.
int ClampListingFontSize(int aSize);

class TPreviewFontsFontListing : public TPreviewFontsLinear {
public:
    TPreviewFontsFontListing(TBasicFontList& aFonts, TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                             TLettrixSettings* aSettings);
    void CalculateNumberOfPages() override;
    // The entry's height in hundredths of a millimetre, scaled to the font size.
    int EntryHeight() const;

    int FontSize;
    std::string TextSingleLine1, TextSingleLine2;

protected:
    std::string GetPageTitle() override;
    void PaintPageContent(int aPage) override;
};

class TPreviewFontsFontListingCompact : public TPreviewFontsLinear {
public:
    TPreviewFontsFontListingCompact(TBasicFontList& aFonts, TPrintPreview& aPrintPreview,
                                    TLettrixFontGrabber* aGrabber, TLettrixSettings* aSettings);
    void CalculateNumberOfPages() override;
    // Of a page's n fonts, how many go into the left column.
    static int LeftColumnCount(int aFonts) { return (aFonts + 1) / 2; }

    int FontSize;
    std::string TextSingleLine;

protected:
    std::string GetPageTitle() override;
    void PaintPageContent(int aPage) override;
};

// One page of a font's character grid; LastRow below FirstRow means no rows.
struct TPageCharacterGrid {
    int Index = 0;
    int64_t FirstRow = 0;
    int64_t LastRow = -1;
};

class TCalcNumberOfPagesThread;

class TPreviewFontsCharacterGrid : public TPreviewFonts {
public:
    static constexpr size_t kMaxFonts = 10;
    // Keeps the first ten fonts of the list and removes the rest from it.
    TPreviewFontsCharacterGrid(TBasicFontList& aFonts, TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                               TLettrixSettings* aSettings);
    ~TPreviewFontsCharacterGrid() override;
    void CalculateNumberOfPages() override;
    void PaintPage(int aPage) override;

    int NumberOfColumns() const { return fNumberOfColumns; }
    // Lengths in the component's units.
    int MinColumnWidth = 0, HeaderHeight = 0, RowHeight = 0;
    // The pages counted so far.
    std::vector<TPageCharacterGrid> Pages();

protected:
    std::string GetPageTitle() override;
    int GetNumberOfPages() override;
    void GetFontsOfPage(int aPage, std::vector<const TBasicFontInfo*>& aList) override;

private:
    friend class TCalcNumberOfPagesThread;
    void StopThread();

    std::mutex fPageLock;
    std::vector<TPageCharacterGrid> fPageList;
    int fNumberOfColumns = 0;
    foundation::TThreadExPtr<TCalcNumberOfPagesThread> TheThread;
};

// Counts the character set's pages font by font, appending them to the layout's page list.
class TCalcNumberOfPagesThread : public foundation::TThreadEx {
public:
    TCalcNumberOfPagesThread(TPreviewFontsCharacterGrid& aLayout, int aNumberOfColumns, int aGridHeight);
    const char* ClassName() const override { return "TCalcNumberOfPagesThread"; }
    std::function<void(TCalcNumberOfPagesThread*, int)> OnNumberOfPagesChange;
    std::function<void(TCalcNumberOfPagesThread*)> OnFinished;
    // The split of one font's rows: a row takes aRowHeight, plus aHeaderHeight when it begins a
    // block; a page holds rows up to aGridHeight.
    static std::vector<TPageCharacterGrid> SplitRows(const fontengine::TFontCharacterMappings& aMappings, int aIndex,
                                                     int aColumns, int aGridHeight, int aHeaderHeight,
                                                     int aRowHeight);

protected:
    void Execute() override;

private:
    void Report(int aCount);
    TPreviewFontsCharacterGrid& fLayout;
    int fNumberOfColumns, fGridHeight, fHeaderHeight, fRowHeight;
    fontengine::TFontCharacterMappings TheFontCharacterMappings;
};

// The layout for a printing choice.
std::unique_ptr<TPreviewFonts> CreatePreviewFonts(TPrintOptions aOptions, TBasicFontList& aFonts,
                                                  TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                                                  TLettrixSettings* aSettings);

} // namespace app
