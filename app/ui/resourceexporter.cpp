/*
 * Writes the font files of a list into a folder, one font at a time. The list is first cut to one
 * font per collection; then each font is requested from the source, waited for, written under a
 * name still free in the folder, and flushed with the id that Collect() gave. Termination is
 * looked at before each font and during the wait, and DoExecute() turns it into an abort at the
 * end.
 */
#include "app/ui/resourceexporter.h"

#include "app/client/conversions.h"
#include "app/client/fontgrabber.h"
#include "foundation/strings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace app {

namespace {

using foundation::Trim;

// Names that stand for devices on the desktop's file systems, with or without an extension.
bool IsDeviceName(const std::string& aName) {
    // Cut at the first dot, because a device name counts whatever follows it: "con .tar.gz" gives
    // "con ", then "CON" after the spaces go.
    std::string stem = aName.substr(0, aName.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = char(std::toupper(uint8_t(c)));
    static const std::array<const char*, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
    if (std::find_if(kPlain.begin(), kPlain.end(), [&](const char* n) { return stem == n; }) != kPlain.end())
        return true;
    // Matches COM1 to COM9 and LPT1 to LPT9; "COM0" and "COM10" pass as ordinary names.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Counted in bytes, so 100 two-byte characters just fit. The number and the extension come on top.
constexpr size_t kMaxBaseBytes = 200;

} // namespace

std::string MakeValidFileName(const std::string& aText) {
    std::string result;
    for (char c : Trim(aText)) {
        const auto byte = uint8_t(c);
        // Control characters cannot stand in a file name on every system the files may go to.
        if (byte < 0x20 || byte == 0x7F) continue;
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) continue;
        result += c;
    }
    // Dropping characters can bare a space at either end: ": Serif" has become " Serif" by now.
    result = Trim(result);
    if (result.size() > kMaxBaseBytes) {
        // Cut on a character boundary: never inside a UTF-8 sequence.
        size_t cut = kMaxBaseBytes;
        while (cut > 0 && (uint8_t(result[cut]) & 0xC0) == 0x80) --cut;
        // If a three-byte character fills bytes 199 to 201, the cut at 200 falls inside it and
        // steps back to 199, dropping the character whole.
        result = Trim(result.substr(0, cut));
    }
    // The search finds nothing in an empty text either, so one test covers "", ".", ".." and
    // longer runs of dots.
    if (result.find_first_not_of('.') == std::string::npos) return "file";
    // The underscore goes before the first dot: "con.txt" becomes "con_.txt". At the end, as in
    // "con.txt_", the stem would still be a device name.
    if (IsDeviceName(result)) result.insert(result.find('.') == std::string::npos ? result.size() : result.find('.'), "_");
    return result;
}

TExportNames ExportTargetNames(const std::filesystem::path& aFolder, const std::string& aFullName, TFontType aType,
                               const std::function<bool(const std::filesystem::path&)>& aExists) {
    const std::string ext = FontTypeToExtension(aType);
    const std::string base = MakeValidFileName(aFullName);
    const bool type1 = aType == ftPostScript;
    for (int number = 0;; ++number) {
        const std::string stem = number == 0 ? base : base + std::to_string(number);
        const std::filesystem::path candidate = aFolder / (stem + ext);
        const std::filesystem::path companion = aFolder / (stem + ".pfb");
        // Both files of a Type 1 font share the stem, so a taken .pfb name moves the pair on to
        // the next number together.
        if (aExists(candidate) || (type1 && aExists(companion))) continue;
        return {candidate, type1 ? companion : std::filesystem::path()};
    }
}

// Walks the sorted list from the back, so erasing never shifts an entry still to be visited, and
// the last font of each collection survives. Collections 7, 3, 7 sort to 3, 7, 7; the later 7 is
// kept and the earlier one erased.
void RemoveDuplicateCollections(TBasicFontList& aFonts) {
    std::stable_sort(aFonts.begin(), aFonts.end(),
                     [](const auto& a, const auto& b) { return a->CollectionId() < b->CollectionId(); });
    std::optional<int32_t> kept;
    for (size_t i = aFonts.size(); i-- > 0;) {
        if (kept && aFonts[i]->CollectionId() == *kept)
            aFonts.erase(aFonts.begin() + std::ptrdiff_t(i));
        else
            kept = aFonts[i]->CollectionId();
    }
}

int32_t TGrabberExportSource::Collect(const TBasicFontList& aFonts) { return fGrabber.Collect(aFonts, fIncludeBlobs); }

TFontGrabInfo* TGrabberExportSource::FindAvailable(int32_t aFontId) {
    TFontGrabInfo* info = fGrabber.FindFontGrabInfo(aFontId);
    return info && info->Available() ? info : nullptr;
}

void TGrabberExportSource::Flush(int32_t aCollectId) { fGrabber.Flush(aCollectId); }

// List and source are held by reference and must outlive the thread's run.
TResourceExporter::TResourceExporter(TBasicFontList& aFonts, const std::string& aFolder, IExportSource& aSource)
    : TProgressThreadEx(true), fIds(aFonts), fFolderOutput(std::filesystem::path(aFolder) / ""), fSource(aSource) {}

TResourceExporter::~TResourceExporter() = default;

// The qualified name is needed: inside the class the plain one finds this member, not the free
// function.
void TResourceExporter::RemoveDuplicateCollections() { app::RemoveDuplicateCollections(fIds); }

namespace {

void WriteNewFile(const std::filesystem::path& aPath, const std::vector<uint8_t>& aBytes) {
    std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(aBytes.data()), std::streamsize(aBytes.size()));
    // Reached after a failed open as well as a failed write, so both end in the same exception.
    if (!out) throw foundation::Exception("Cannot write the file \"" + aPath.string() + "\".");
}

} // namespace

void TResourceExporter::ExportFiles() {
    const std::string title = "Exporting font files";
    UpdateProgress(title, 0);
    std::filesystem::create_directories(fFolderOutput);
    const size_t total = fIds.size();
    for (size_t done = 0; done < total && !Terminated(); ++done) {
        const TBasicFontInfo& font = *fIds[done];
        TBasicFontList one;
        // The request takes a list that owns its entries, so it gets a copy and fIds keeps the
        // original.
        one.push_back(std::make_unique<TBasicFontInfo>(font));
        const int32_t collectId = fSource.Collect(one);
        TFontGrabInfo* info = nullptr;
        // Polls every 10 ms until the entry is available or the thread is terminated, so info may
        // still be null afterwards.
        while (!(info = fSource.FindAvailable(font.FontId())) && !Terminated())
            Sleep(10);
        if (info && info->fSummary && info->fSummary->FontInfo()) {
            const service::TFontSummary& summary = *info->fSummary;
            const service::TFontInformation& fontInfo = *summary.FontInfo();
            const TExportNames names =
                ExportTargetNames(fFolderOutput, fontInfo.FullFontNameGenerated(), fontInfo.fFontType,
                                  [](const std::filesystem::path& p) { return std::filesystem::exists(p); });
            if (!summary.ResBlob1.empty()) {
                WriteNewFile(names.First, summary.ResBlob1);
                if (!names.Second.empty() && !summary.ResBlob2.empty()) WriteNewFile(names.Second, summary.ResBlob2);
            }
        }
        fSource.Flush(collectId);
        // Three fonts report 33, 66 and 100. The loop body never runs with an empty list, so total
        // is not 0 here.
        UpdateProgress(title, int32_t((done + 1) * 100 / total));
    }
}

void TResourceExporter::DoExecute() {
    RemoveDuplicateCollections();
    ExportFiles();
    // ExportFiles() returns normally when terminated, so the abort has to be raised here.
    if (Terminated()) RaiseAborted();
}

} // namespace app
