/*
 * Finds the packed data by component name, unpacks it into Unicode tables, icon lists and loader
 * pictures, and hands these out by display scale. The constructor of the module does the loading:
 * it reads the packed groups first, because both load steps extract their entries from them, and
 * publishes the global pointer last. After that the icon lists are only looked up, by an index
 * that means the same picture at each pixel size. The loader pictures stay packed as bytes until a
 * label asks for one.
 */
#include "app/ui/resources.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/performancemanager.h"
#include "foundation/strings.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMovie>

#include <sstream>

// Defined by the generated unit that packs the components' stored data.
extern "C" {
extern const char app_ui_res_rgUnicode[], app_ui_res_rgUnicode_end[];
extern const char app_ui_res_rgIcons[], app_ui_res_rgIcons_end[];
extern const char app_ui_res_riLoader32[], app_ui_res_riLoader32_end[];
extern const char app_ui_res_riLoader48[], app_ui_res_riLoader48_end[];
extern const char app_ui_res_riLoader64[], app_ui_res_riLoader64_end[];
}

namespace app {

TResourceModule* ResourceModule = nullptr;

// Compares names exactly, including case. The length comes from the distance between the begin and
// end symbols, so the data may contain zero bytes. The view points at static program data and
// stays valid for the whole run.
std::string_view EmbeddedResourceData(std::string_view aComponent) {
    struct TPacked {
        const char* Name;
        const char* Begin;
        const char* End;
    };
    const TPacked packed[] = {
        {"rgUnicode", app_ui_res_rgUnicode, app_ui_res_rgUnicode_end},
        {"rgIcons", app_ui_res_rgIcons, app_ui_res_rgIcons_end},
        // The plain loader is the smallest picture.
        {"riLoader", app_ui_res_riLoader32, app_ui_res_riLoader32_end},
        {"riLoader32", app_ui_res_riLoader32, app_ui_res_riLoader32_end},
        {"riLoader48", app_ui_res_riLoader48, app_ui_res_riLoader48_end},
        {"riLoader64", app_ui_res_riLoader64, app_ui_res_riLoader64_end},
    };
    for (const auto& p : packed)
        if (aComponent == p.Name) return std::string_view(p.Begin, size_t(p.End - p.Begin));
    return {};
}

// The steps lie at 125 and 175 percent for both uses, with menus one size smaller. At 150 percent
// a menu gets 24 and a toolbar 32; at 175 they get 32 and 48.
int ScaledIconSize(int aScalePercent, bool aForMenu) {
    if (aForMenu) return aScalePercent >= 175 ? 32 : aScalePercent < 125 ? 16 : 24;
    return aScalePercent >= 175 ? 48 : aScalePercent >= 125 ? 32 : 24;
}

// The steps differ from those of the icons: below 150 percent gives 32, 150 to 199 gives 48, and
// 200 upwards gives 64.
int AnimatedLoaderSize(int aScalePercent) {
    return aScalePercent >= 200 ? 64 : aScalePercent < 150 ? 32 : 48;
}

TRichViewStyle DefaultRichViewStyle() {
    using F = TRichTextFamily;
    // The low byte is red and the high byte blue, so navy is 0x800000 here and becomes #000080 in
    // HTML.
    constexpr uint32_t black = 0x000000, navy = 0x800000, maroon = 0x000080, blue = 0xFF0000, red = 0x0000FF;
    TRichViewStyle style;
    // The position in this array is the style number the markup parser writes into its items: 0
    // body, 1 and 2 headings, 4 link. Reordering the rows would change the look of existing text.
    style.TextStyles = {{
        {"", F::Default, 10, false, false, false, black},
        {"", F::Default, 16, true, false, false, black},
        {"", F::Default, 12, true, false, false, navy},
        {"", F::Serif, 12, false, true, false, maroon},
        {"", F::Default, 10, false, false, true, blue},
        {"", F::Serif, 12, false, true, true, blue},
        {"", F::Monospace, 4, false, false, false, navy},
        {"", F::Default, 10, false, false, false, red},
    }};
    return style;
}

// An index out of range yields the empty member image, so the returned reference is valid for as
// long as the list lives. The -1 that ImageIndex returns for an unknown name can therefore be
// passed straight in.
const QImage& TImageList::Image(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) return fEmpty;
    return fImages[size_t(aIndex)];
}

QIcon TImageList::Icon(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) return {};
    return QIcon(QPixmap::fromImage(fImages[size_t(aIndex)]));
}

TResourceModule::TResourceModule() {
    rgUnicode.ReadData(EmbeddedResourceData("rgUnicode"));
    rgIcons.ReadData(EmbeddedResourceData("rgIcons"));
    riLoader.ReadData(EmbeddedResourceData("riLoader"));
    riLoader32.ReadData(EmbeddedResourceData("riLoader32"));
    riLoader48.ReadData(EmbeddedResourceData("riLoader48"));
    riLoader64.ReadData(EmbeddedResourceData("riLoader64"));
    rvStyleGlobal = DefaultRichViewStyle();

    LoadUnicodeData();
    LoadIcons();
    // Without an application object there is no font to ask for, and the names stay empty. The
    // face is set on the serif and monospace styles too, but StyleCss lets their family win.
    if (qApp) {
        std::string face = QApplication::font().family().toStdString();
        for (auto& style : rvStyleGlobal.TextStyles)
            style.FontName = face;
    }
    // Set only after both load steps have succeeded, so an exception from them never leaves the
    // pointer on a half-built module.
    ResourceModule = this;
}

TResourceModule::~TResourceModule() {
    // A newer module may have taken over the pointer; only the current owner clears it.
    if (ResourceModule == this) ResourceModule = nullptr;
    fontengine::FinalizeUnicodeDatabase();
}

void TResourceModule::LoadUnicodeData() {
    foundation::TPerformanceManager::StartTimer("InitializeUnicode");
    // Frees the tables of an earlier load before the global pointers below are overwritten.
    fontengine::FinalizeUnicodeDatabase();
    foundation::TMemoryStream stream;
    // Every call reuses the one stream, so a returned view must be used up before the next call
    // and before the stream is cleared.
    auto extract = [&](const char* aName) {
        rgUnicode.SaveResourceToStream(aName, stream);
        stream.SetPosition(0);
        return std::string_view(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
    };
    fontengine::UnicodeNames = new fontengine::TUnicodeNames;
    fontengine::UnicodeNames->LoadFromStream(extract("UnicodeData.txt"));
    fontengine::UnicodeBlocks = new fontengine::TUnicodeBlocks;
    fontengine::UnicodeBlocks->LoadFromStream(extract("Blocks.txt"));
    fontengine::UnicodeScripts = new fontengine::TUnicodeScripts;
    fontengine::UnicodeScripts->LoadFromStream(extract("Scripts.txt"));
    fontengine::UnicodeOMPL = new fontengine::TUnicodeOMPL;
    fontengine::UnicodeOMPL->LoadFromStream(extract("ompl.txt"));
    fontengine::UnicodeArabicShaping = new fontengine::TUnicodeArabicShapingEntries;
    fontengine::UnicodeArabicShaping->LoadFromStream(extract("ArabicShaping.txt"));
    stream.Clear();
    // The uncompressed block is not kept once it has been parsed.
    rgUnicode.Resource().MemoryStream.Clear();
    // Needs both the names and the blocks, so it can only run once those two tables are filled.
    fontengine::UnicodeBlocks->CalculateBlockSizes(*fontengine::UnicodeNames);
    foundation::TPerformanceManager::PauseTimer("InitializeUnicode");
}

// Reads the name table first, since its row count decides how many pictures are fetched for each
// size.
void TResourceModule::LoadIcons() {
    foundation::TMemoryStream stream;
    rgIcons.SaveResourceToStream("icons.txt", stream);
    std::istringstream table(stream.AsBytes());
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index = -1;
        std::string name;
        fields >> index >> name;
        // The number in a row must equal the count of names read so far: the third data row has to
        // start with 2. That keeps a name's position equal to its picture's index in all four
        // lists.
        if (index != int(fImageNames.size())) throw EResourceException("Icon table out of order at " + line);
        fImageNames.push_back(name);
    }
    for (TImageList* list : {&ilIcons16, &ilIcons24, &ilIcons32, &ilIcons48}) {
        for (size_t i = 0; i < fImageNames.size(); ++i) {
            // Entries are named by size and index, for example "24/3.png" for the fourth picture
            // at 24 pixels.
            rgIcons.SaveResourceToStream(std::to_string(list->Size()) + "/" + std::to_string(i) + ".png",
                                         stream);
            QImage image;
            image.loadFromData(stream.Memory(), int(stream.GetSize()), "PNG");
            // Added even when decoding failed and the image is null, because skipping it would
            // shift the index of every later picture.
            list->Add(std::move(image));
        }
    }
    rgIcons.Resource().MemoryStream.Clear();
}

TImageList& TResourceModule::GetScaledIcons(int aScalePercent, bool aForMenu) {
    switch (ScaledIconSize(aScalePercent, aForMenu)) {
    case 16:
        return ilIcons16;
    case 24:
        return ilIcons24;
    case 32:
        return ilIcons32;
    default:
        return ilIcons48;
    }
}

// Searches from the front, so the first of two equal names wins.
int TResourceModule::ImageIndex(std::string_view aName) const {
    for (size_t i = 0; i < fImageNames.size(); ++i)
        if (foundation::SameText(fImageNames[i], aName)) return int(i);
    return -1;
}

// Replaces whatever the label shows with the loader picture for the scale. A movie is attached but
// not started; AnimateLoader does that.
void TResourceModule::AssignAnimatedLoader(QLabel* aImage, int aScalePercent) {
    if (!aImage) return;
    int size = AnimatedLoaderSize(aScalePercent);
    auto& loader = size == 64 ? riLoader64 : size == 32 ? riLoader32 : riLoader48;
    auto& stream = loader.Resource().MemoryStream;
    stream.SetPosition(0);
    // This constructor copies the bytes, so the label's picture does not depend on the module's
    // stream afterwards.
    QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), int(stream.GetSize()));
    if (auto* old = aImage->movie()) {
        // Detached before it is deleted, so the label never holds a pointer to a dead movie.
        aImage->setMovie(nullptr);
        delete old;
    }
    // Both GIF signatures, GIF87a and GIF89a, begin with these four characters. Other data is
    // shown as a still picture, and AnimateLoader then does nothing because the label has no
    // movie.
    if (bytes.startsWith("GIF8")) {
        // The movie reads frames from this buffer while it plays, so the buffer has to outlive
        // this call. The label owns both.
        auto* buffer = new QBuffer(aImage);
        buffer->setData(bytes);
        auto* movie = new QMovie(buffer, "GIF", aImage);
        aImage->setMovie(movie);
    } else {
        QPixmap pixmap;
        pixmap.loadFromData(bytes);
        aImage->setPixmap(pixmap);
    }
    aImage->setProperty("loaderSize", size);
}

void TResourceModule::AnimateLoader(QLabel* aImage, bool aAnimate) {
    if (!aImage || !aImage->movie()) return;
    if (aAnimate)
        aImage->movie()->start();
    else
        aImage->movie()->stop();
}

} // namespace app
