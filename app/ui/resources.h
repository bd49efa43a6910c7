// The resource module: the data the program carries inside itself (the Unicode data files, the
// icon lists, the "loading" pictures) and the shared rich-text style. It is created first at
// start-up; creating it fills the global Unicode data objects.
#pragma once

#include "app/ui/vqcresourcegroupinline.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QLabel;

namespace app {

// The stored "Data" of one of the module's components as the build packed it ("rgUnicode",
// "rgIcons", "riLoader", "riLoader32", "riLoader48", "riLoader64"); empty when unknown.
std::string_view EmbeddedResourceData(std::string_view aComponent);

// Icon size for a display scale in percent: menus 16, 24 or 32 pixels, toolbars 24, 32 or 48.
int ScaledIconSize(int aScalePercent, bool aForMenu);
// Size of the "loading" picture for a display scale: 32, 48 or 64 pixels.
int AnimatedLoaderSize(int aScalePercent);

enum class TRichTextFamily { Default, Serif, Monospace };

struct TRichTextStyle {
    std::string FontName; // empty: the family's default face
    TRichTextFamily Family = TRichTextFamily::Default;
    int Size = 10; // points
    bool Bold = false, Italic = false, Underline = false;
    uint32_t Color = 0x000000; // $00BBGGRR
};

// The rich-text style shared by the markup dialogs: eight numbered text styles and the link
// look. Colours are $00BBGGRR values.
struct TRichViewStyle {
    std::array<TRichTextStyle, 8> TextStyles;
    int HyperlinkCursor = 101;
    uint32_t Color = 0x00FFFFFF;
    uint32_t HoverColor = 0x000069DD;
};
TRichViewStyle DefaultRichViewStyle();

// One icon list: the same images by index at one pixel size.
class TImageList {
public:
    explicit TImageList(int aSize) : fSize(aSize) {}
    int Size() const { return fSize; }
    int Count() const { return int(fImages.size()); }
    const QImage& Image(int aIndex) const;
    // Needs a running application (pixmaps); the disabled look comes from the icon's own mode.
    QIcon Icon(int aIndex) const;
    QPixmap Pixmap(int aIndex) const { return QPixmap::fromImage(Image(aIndex)); }
    void Add(QImage aImage) { fImages.push_back(std::move(aImage)); }

private:
    int fSize;
    std::vector<QImage> fImages;
    QImage fEmpty;
};

class IDpiAwareImages {
public:
    virtual ~IDpiAwareImages() = default;
    virtual TImageList& GetScaledIcons(int aScalePercent, bool aForMenu) = 0;
};

class TResourceModule : public IDpiAwareImages {
public:
    // DataModuleCreate: reads the packed components, loads the Unicode data and the icon lists.
    TResourceModule();
    // DataModuleDestroy: frees the global Unicode data objects.
    ~TResourceModule() override;
    TResourceModule(const TResourceModule&) = delete;
    TResourceModule& operator=(const TResourceModule&) = delete;

    TImageList& GetScaledIcons(int aScalePercent, bool aForMenu) override;
    // Index of an image by its name in the icon table (case-insensitive); -1 when unknown.
    int ImageIndex(std::string_view aName) const;
    const std::vector<std::string>& ImageNames() const { return fImageNames; }

    void AssignAnimatedLoader(QLabel* aImage, int aScalePercent);
    void AnimateLoader(QLabel* aImage, bool aAnimate);

    TvqcResourceGroupInline rgUnicode;
    TvqcResourceGroupInline rgIcons;
    TvqcResourceInline riLoader, riLoader32, riLoader48, riLoader64;
    TRichViewStyle rvStyleGlobal;
    TImageList ilIcons16{16}, ilIcons24{24}, ilIcons32{32}, ilIcons48{48};

private:
    void LoadUnicodeData();
    void LoadIcons();

    std::vector<std::string> fImageNames;
};

// The one instance, set while it lives.
extern TResourceModule* ResourceModule;

} // namespace app
