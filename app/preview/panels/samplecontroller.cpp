/*
 * Holds the sample panel's state apart from its widgets: the text samples, the selected font's
 * names and bytes, the settings, and the OpenType preview. SelectedFontReady keeps the font's
 * bytes, StartFontLoad gives a copy to a loader thread, OnFontLoaded adopts the finished font
 * model, and RenderPreview shapes and draws with it. StartFontLoad does nothing while a model is
 * held, so DropLoadedFont has to come before another font can load. The feature set, the layer and
 * the glyph run all depend on the held model and are dropped before it or replaced with it.
 */
#include "app/preview/panels/samplecontroller.h"

#include "app/fontlist/basicfontinfo.h"
#include "app/preview/panels/fontloader.h"
#include "app/preview/previewline.h"
#include "app/ui/optionsdialog.h"
#include "fontengine/charmap/singlenamelist.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/exceptionhandler.h"
#include "foundation/garbagecollector.h"
#include "foundation/strings.h"
#include "foundation/updateguard.h"
#include "service/payloads/fontsummary.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace app {

namespace {

// Settings are stored under these names; after a change, values saved earlier are no longer found.
constexpr const char* kSection = "samplepanel";
constexpr const char* kSamplesSection = "samples";

} // namespace

TSampleController::TSampleController(TLettrixSettings* aSettings) : fSettings(aSettings) {}

TSampleController::~TSampleController() {
    if (fFontLoader) {
        // Freed here rather than by the collector: a wait on the main thread keeps serving the
        // loader's synchronised call, while the collector's end at exit would not.
        fFontLoader->OnLoaded = nullptr;
        // release() bypasses TLoaderDeleter, which would pass the thread to the collector.
        // OnLoaded is cleared first, so a load that ends during the wait does not call back into a
        // controller being destroyed.
        foundation::TThreadExPtr<TFontLoader> loader(fFontLoader.release());
    }
    // The run was built on the container, so it goes first.
    fPreviewRun.reset();
    if (fFontContainer) foundation::TGarbageCollector::Collect(std::move(fFontContainer));
}

void TSampleController::TRunDeleter::operator()(fontengine::TGlyphRun* aRun) const {
    // Needs the complete type, which this file includes.
    delete aRun;
}

int TSampleController::ClampTextSize(int aSize) {
    return std::clamp(aSize, kMinTextSize, kMaxTextSize);
}

void TSampleController::ApplySizeText(const std::string& aText) {
    // An emptied size field applies the present size again instead of counting as zero.
    if (aText.empty()) {
        SetSampleTextSize(fSampleTextSize);
        return;
    }
    // The key filter admits any number of digits: a number too long for an integer is simply
    // a large size.
    long long value = 0;
    for (char c : aText) {
        // One character that is no digit rejects the entire text and leaves the size as it was.
        if (c < '0' || c > '9') return;
        // Capped after each digit, so the next product is at most ten times the cap plus 9 and
        // cannot overflow however long the text is. Once at the cap, further digits keep it there.
        value = std::min<long long>(value * 10 + (c - '0'), kMaxTextSize + 1);
    }
    SetSampleTextSize(int(value));
}

bool TSampleController::SizeKeyAllowed(char32_t aKey) {
    // 8 and 9 are the control codes of backspace and tab, which an edit field still needs.
    return (aKey >= U'0' && aKey <= U'9') || aKey == 8 || aKey == 9;
}

std::vector<std::string> TSampleController::SampleTitles() const {
    std::vector<std::string> titles;
    for (int i = 0; i < fSamples.Count(); ++i)
        titles.push_back(fSamples.TextSample(i).Title());
    return titles;
}

std::vector<std::string> TSampleController::SampleTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < fSamples.Count(); ++i)
        texts.push_back(fSamples.TextSample(i).Text());
    return texts;
}

bool TSampleController::SelectSample(int aIndex) {
    if (fSamples.Count() < 1) return false;
    fSamples.SetItemIndex(aIndex);
    SaveSamples();
    // The index is read back from the list, so the result tells what is selected now, not what was
    // asked for.
    return fSamples.ItemIndex() >= 0;
}

// Editing never alters a stored sample. Text that differs from the selected sample becomes the
// current text, titled for example "Greeting *", and the selection is cleared; the result true
// tells the caller that this happened. With nothing selected just the current text is replaced.
bool TSampleController::MemoChanged(const std::string& aMemoText) {
    bool deselected = false;
    const int index = fSamples.ItemIndex();
    if (index < 0) {
        fSamples.SetCurrentText(aMemoText);
    } else if (aMemoText != fSamples.TextSample(index).Text()) {
        fSamples.SetCurrentTitle(fSamples.TextSample(index).Title() + " *");
        fSamples.SetCurrentText(aMemoText);
        fSamples.SetItemIndex(-1);
        deselected = true;
    }
    SaveSamples();
    return deselected;
}

std::string TSampleController::SampleTitle(const std::string& aText) {
    // Trimmed as the memo's text is: every control character and space at both ends.
    const std::string head = foundation::Utf16Left(aText, kTitleLength);
    // The text is cut before it is trimmed, so leading spaces use up title length: with a limit of
    // 5, "  Hello" would give "Hel". A text of nothing but spaces gives an empty title.
    size_t first = 0, last = head.size();
    // The cast matters: where char is signed, the bytes of a non-ASCII UTF-8 character are
    // negative, would compare below a space and be trimmed away.
    while (first < last && static_cast<unsigned char>(head[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(head[last - 1]) <= ' ')
        --last;
    return head.substr(first, last - first);
}

void TSampleController::AddToTextSamples(const std::string& aMemoText) {
    fSamples.Add(std::make_unique<TTextSample>(SampleTitle(aMemoText), aMemoText));
    fSamples.SetItemIndex(fSamples.Count() - 1);
    SaveSamples();
}

void TSampleController::LoadSamples() {
    if (fSettings) LoadSampleList(*fSettings, kSamplesSection, fSamples);
}

void TSampleController::SaveSamples() {
    // Without settings the samples live in memory only.
    if (fSettings) fSettings->WriteString(kSamplesSection, "data2", EncodeBase64Lines(fSamples.Serialize2()));
}

void TSampleController::SetFontNames(const std::string& aFullName, int32_t aWeight, bool aItalic,
                                     const std::string& aLoadName) {
    fCurrentFontFullFontName = aFullName;
    fCurrentFontWeight = aWeight;
    fCurrentFontItalic = aItalic;
    fFullNameLoad = aLoadName;
}

void TSampleController::SelectedFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus aStatus,
                                          const std::string& aLoadName,
                                          const TBasicFontInfo* aBasicFontInfo) {
    // RenderPreview reads the colour glyphs from fFontStream in place, without a copy, so they go
    // before the bytes they may refer to.
    fColourGlyphs.reset();
    fColourGlyphsRead = false;
    fFontStream.clear();
    // The model of the previous font may still be held here; DropLoadedFont is what releases it.
    fFontModelLoaded = false;
    if (aStatus == fsUnknownFont) {
        if (aBasicFontInfo) {
            const TBasicFontInfo& info = *aBasicFontInfo;
            SetFontNames(info.FullFontName(), info.Weight(), info.IsItalic(), info.FullFontName());
            // The copy names this font, not the one selected before it; the system holds it under
            // that name, so it counts as loaded.
            fCurrentFontFamily = info.FamilyName().empty() ? info.FullFontName() : info.FamilyName();
            fCurrentFontSubFamily.clear();
            fCurrentIsSymbol = false;
            fCurrentSampleText.clear();
            fCurrentFontStatusLoaded = true;
            // Weight 500 is still regular and 600 is bold; the branch for known fonts below uses
            // the same limit.
            fCurrentFontStyle =
                TFontStyles((info.Weight() > 500 ? fsBold : 0) | (info.IsItalic() ? fsItalic : 0));
            std::ostringstream bytes;
            if (info.SaveFontToStream(bytes)) fFontStream = bytes.str();
        }
    } else if (aSummary && aSummary->FontInfo()) {
        const service::TFontInformation& info = *aSummary->FontInfo();
        const bool italic = info.fItalic == 'Y';
        SetFontNames(info.fFullFontName, info.fWeight, italic, aLoadName);
        fCurrentFontFamily = info.fFamily;
        fCurrentFontSubFamily = info.fSubFamilyPref;
        fCurrentIsSymbol = info.fSymbol == 'Y';
        fCurrentSampleText = info.fSampleText;
        fCurrentFontStatusLoaded = aSummary->FontStatus.Loaded;
        fCurrentFontStyle = TFontStyles((info.fWeight > 500 ? fsBold : 0) | (italic ? fsItalic : 0));
        // Only single fonts that the font model reads: no collections, PostScript or variable CFF.
        const bool readable = info.fFontType == service::ftTrueType_Obsolete ||
                              info.fFontType == service::ftOpenTypeTT ||
                              (info.fFontType == service::ftOpenTypeCFF && info.fVariation != 'Y');
        // The second blob serves only when the first is empty.
        const std::vector<uint8_t>& blob =
            !aSummary->ResBlob1.empty() ? aSummary->ResBlob1 : aSummary->ResBlob2;
        // For other font types the stream stays empty, and StartFontLoad then settles on lfsNoFont
        // instead of starting a loader.
        if (readable && !blob.empty()) fFontStream.assign(blob.begin(), blob.end());
    }
    // Comes last, when the names, flags and bytes of the new font are all in place.
    SetFontStatus(aStatus);
}

std::string TSampleController::PreviewLine() const {
    // The font's characters are known only once a model is held; until then the user's own line is
    // shown unchanged.
    if (!fFontContainer) return PreviewText;
    return ChoosePreviewLine(QString::fromStdString(PreviewText),
                             {&fFontCharacters, QString::fromStdString(fCurrentSampleText), fCurrentIsSymbol})
        .toStdString();
}

bool TSampleController::ModeToggleEnabled() const {
    if (!fOpenTypePreviewAvailable) return false;
    // The mode can be switched when there is a model, or bytes to make one from, or no font
    // selected at all; a selected font the model cannot read disables it.
    return fFontModelLoaded || !fFontStream.empty() || fFontStatus == fsNoFontSelected;
}

void TSampleController::ReadSettings() {
    if (!fSettings) return;
    TLettrixSettings& s = *fSettings;
    // The quality comes from another section and is only read here; SaveSettings does not write it
    // back.
    PreviewQuality = int(s.ReadQualityValue("appearance", "previewquality", DEFAULT_QUALITY));
    SetSampleTextSize(s.ReadInteger(kSection, "textsize", 20));
    // A stored number outside the three alignments is brought back into 0..2.
    Alignment = std::clamp(s.ReadInteger(kSection, "alignment", 0), 0, 2);
    Foreground = TColor(s.ReadInteger(kSection, "fgcolor", int32_t(kDefaultForeground)));
    Background = TColor(s.ReadInteger(kSection, "bgcolor", int32_t(kDefaultBackground)));
    RightToLeft = s.ReadBool(kSection, "righttoleft", false);
    LoadSamples();
    OTLFMode = s.ReadBool(kSection, "otlfmode", true);
    PreviewText = s.ReadString(kSection, "otlfpreview", kDefaultPreviewText);
}

bool TSampleController::SaveSettings() {
    TSettingsGuard guard(fSettingsState, ssSave);
    // False means that the guard refused the save; having no settings object counts as a finished
    // save.
    if (!guard.Active()) return false;
    if (!fSettings) return true;
    TLettrixSettings& s = *fSettings;
    {
        // The block ends the guard after the last write, so the values go out as one update.
        foundation::TUpdateGuard update(s);
        s.WriteString(kSection, "otlfpreview", PreviewText);
        s.WriteBool(kSection, "otlfmode", OTLFMode);
        s.WriteInteger(kSection, "textsize", fSampleTextSize);
        s.WriteInteger(kSection, "fgcolor", int32_t(Foreground));
        s.WriteInteger(kSection, "bgcolor", int32_t(Background));
        s.WriteInteger(kSection, "alignment", Alignment);
        s.WriteBool(kSection, "righttoleft", RightToLeft);
    }
    return true;
}

} // namespace app

// ---- OpenType preview ----

namespace app {

using namespace fontengine;

namespace {

// The garbage collector frees a loader the way its owner must: terminate, wait, then delete.
struct TAbandonedLoader {
    foundation::TThreadExPtr<TFontLoader> Loader;
};

int MulDiv(int aValue, int aNumerator, int aDenominator) {
    // The product is formed as a double, so it cannot overflow an int, and halves round away from
    // zero: 3 at 120 PPI is 3.75 and gives 4, at 144 PPI 4.5 gives 5.
    return int(std::lround(double(aValue) * aNumerator / aDenominator));
}

} // namespace

void TSampleController::TLoaderDeleter::operator()(TFontLoader* aLoader) const {
    // Cleared before the loader is handed on, so a load that still finishes has nobody to report
    // to.
    aLoader->OnLoaded = nullptr;
    // Off the main thread: its end may wait for an import still running.
    foundation::TGarbageCollector::Collect(
        std::make_unique<TAbandonedLoader>(TAbandonedLoader{foundation::TThreadExPtr<TFontLoader>(aLoader)}));
}

std::string TSampleController::LoadStatusText(TLoadedFontStatus aStatus) {
    switch (aStatus) {
    case lfsNoFont:
        return FontUsageStatusText(fsNoFontSelected);
    case lfsSafeMode:
        return "Lettrix is in safe mode and will not load fonts.";
    case lfsFontLoading:
        return "Loading font.";
    case lfsFontInvalid:
        return "Failed to load the font.";
    default:
        return {};
    }
}

std::string TSampleController::DamagedFontText(const std::string& aFailure) {
    const std::string failed = LoadStatusText(lfsFontInvalid);
    if (aFailure.empty()) return failed;
    std::string reason = aFailure;
    // The engine's checks of its own model meet a file whose layout tables lie: that is the file's
    // fault, not the program's.
    if (reason.find("Glyph class") != std::string::npos && reason.find("is empty") != std::string::npos)
        reason = "its layout tables use a glyph class that holds no glyph";
    else if (reason.rfind("Internal error", 0) == 0)
        reason = "its tables contradict each other";
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    // The closing full stop of the status text is cut off to append the reason: "Bad table." gives
    // "Failed to load the font: the file is damaged (Bad table)." An empty failure returned the
    // plain sentence above.
    return failed.substr(0, failed.size() - 1) + ": the file is damaged (" + reason + ").";
}

std::string TSampleController::LoadStatusText() const {
    if (fLoadedFontStatus == lfsFontInvalid) return DamagedFontText(fLoadFailure);
    return LoadStatusText(fLoadedFontStatus);
}

void TSampleController::DropLoadedFont() {
    // The feature set and the layer point into the container, and the run is built on it, so they
    // are let go before the collector gets the container.
    fFeatureSet = nullptr;
    fBaseLayerInstance.SetLayer(nullptr);
    fPreviewRun.reset();
    if (fFontContainer) foundation::TGarbageCollector::Collect(std::move(fFontContainer));
    fFontCharacters.clear();
    fFontModelLoaded = false;
    fLoadFailure.clear();
    // Loading and safe mode are left standing, as they do not describe the model dropped here.
    if (fLoadedFontStatus == lfsFontLoaded || fLoadedFontStatus == lfsFontInvalid)
        fLoadedFontStatus = lfsNoFont;
}

// The result is true when a loader was started or an earlier one was dropped, and false when
// nothing about the loader changed. Safe mode and a model already held return before the running
// loader is touched.
bool TSampleController::StartFontLoad(bool aSafeMode) {
    if (aSafeMode) {
        fLoadedFontStatus = lfsSafeMode;
        return false;
    }
    if (fFontContainer) return false;
    // Noted before the reset, which abandons the loader through TLoaderDeleter; its late result is
    // not reported.
    const bool hadLoader = bool(fFontLoader);
    fFontLoader.reset();
    if (!ShowsOpenTypeMode()) return hadLoader;
    if (fFontStream.empty()) {
        fLoadedFontStatus = lfsNoFont;
        return hadLoader;
    }
    // The bytes stay until the next selection, so that a load abandoned by a switch of mode or
    // reading order starts again for the same font.
    auto loader = foundation::TThreadEx::Create<TFontLoader>();
    foundation::TMemoryStream bytes(fFontStream);
    // The loader gets its own copy, so a new selection may replace fFontStream while the thread
    // still reads.
    loader->InitStream(bytes);
    // Set before Start, as the thread may finish at once. The hook holds a plain this, which is
    // why both ways of dropping a loader clear it.
    loader->OnLoaded = [this](TFontLoader* aSender) { OnFontLoaded(aSender); };
    fFontLoader.reset(loader.release());
    fFontLoader->Start();
    // When this runs in the main thread, setting the status after Start is early enough: the
    // loader reports through Synchronize, which needs that same thread.
    fLoadedFontStatus = lfsFontLoading;
    return true;
}

bool TSampleController::OnFontLoaded(TFontLoader* aSender) {
    // A null sender or a loader that has since been replaced is ignored, so the result of an
    // earlier selection cannot overwrite the present one.
    if (!aSender || aSender != fFontLoader.get()) return false;
    fLoadFailure = aSender->Failure();
    if (aSender->FontContainer()) {
        // A run made for an earlier container must not outlive it, and the assignment below frees
        // that container.
        fPreviewRun.reset();
        fFontContainer = aSender->TakeFontContainer();
        fFontCharacters.clear();
        const fontengine::TCharacterList& list = fFontContainer->Characters();
        fFontCharacters.reserve(size_t(list.Count()));
        for (int i = 0; i < list.Count(); ++i) {
            // Entries outside the Unicode range or without a glyph are left out, as the preview
            // line could not show them.
            const int64_t code = list.Items(i).Codepoint();
            if (code >= 0 && code <= 0x10FFFF && list.Items(i).Glyph())
                fFontCharacters.push_back(char32_t(code));
        }
        // unique removes only neighbours that are equal, so the sort has to come first: 66, 65, 66
        // becomes 65, 66.
        std::sort(fFontCharacters.begin(), fFontCharacters.end());
        fFontCharacters.erase(std::unique(fFontCharacters.begin(), fFontCharacters.end()),
                              fFontCharacters.end());
        // A report written while this font is shown names it.
        const TSingleNameList* name = fFontContainer->NameListByID(4);
        foundation::TExceptionHandler::StoreInfo("OnFontLoaded", name ? name->DefaultName() : std::string());
        fFeatureSet = fFontContainer->FeatureSet();
        fFontModelLoaded = true;
        fLoadedFontStatus = lfsFontLoaded;
        // Needs the adopted container; it sets the base layer to the font's own.
        UseFontLayer();
    } else {
        fLoadedFontStatus = lfsFontInvalid;
        fFeatureSet = nullptr;
    }
    // Called for success and failure alike, after the status is final, so a handler can read the
    // state directly.
    if (OnFontLoadedChanged) OnFontLoadedChanged();
    return true;
}

void TSampleController::UseFontLayer() {
    if (fFontContainer) fBaseLayerInstance.Assign(fFontContainer->LayerInstance());
}

std::vector<std::string> TSampleController::ScriptNames() const {
    std::vector<std::string> names;
    if (!fFeatureSet) return names;
    // Auto takes index 0, ahead of the font's scripts; LanguageNames and RenderPreview rely on
    // that when they treat an index above 0 as a real script.
    names.push_back(cAuto);
    for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts())
        names.push_back(script->DisplayName());
    return names;
}

std::vector<std::string> TSampleController::LanguageNames(int aScriptIndex,
                                                          const std::string& aScript) const {
    // For Auto, or no choice at all, Auto is the single language. A script that is not found gives
    // an empty list instead.
    if (aScriptIndex <= 0) return {cAuto};
    std::vector<std::string> names;
    TOpenTypeFeatureScript* script =
        fFeatureSet ? fFeatureSet->Scripts().FindByDisplayName(aScript) : nullptr;
    if (!script) return names;
    // The default language is kept apart from Languages(), so it is added by itself and comes
    // first.
    if (script->DefaultLanguage()) names.push_back(script->DefaultLanguage()->DisplayName());
    for (TOpenTypeFeatureLanguage* language : script->Languages())
        names.push_back(language->DisplayName());
    return names;
}

std::vector<TSampleController::TFeatureEntry> TSampleController::FeatureEntries() const {
    std::vector<TFeatureEntry> entries{{cShaperEntry, OpenTypeDesignerLayoutMode}};
    if (fFeatureSet) {
        std::vector<TOpenTypeFeatureTagRec> tags;
        // A font can list the same tag once for each script and language; the user sees it once.
        for (TOpenTypeFeature* feature : fFeatureSet->Features())
            if (std::find(tags.begin(), tags.end(), feature->Tag) == tags.end()) tags.push_back(feature->Tag);
        std::sort(tags.begin(), tags.end(), [](auto a, auto b) { return CompareTags(a, b) < 0; });
        // The shaper entry was added before the loop, so it stays on top, outside the sorted tags.
        for (TOpenTypeFeatureTagRec tag : tags)
            entries.push_back({tag.ToString(), fFeatureTags.Contains(tag)});
    }
    return entries;
}

void TSampleController::ApplyFeaturePreset(const std::string& aPreset) {
    // Custom keeps the tags as they are. Any other name starts from an empty set, and one not
    // listed below leaves it empty.
    if (aPreset == "Custom") return;
    fFeatureTags.Clear();
    if (aPreset == "Default")
        fFeatureTags.AddDefaultFeatures();
    else if (aPreset == "Kerning")
        fFeatureTags.AddKernFeature();
    else if (aPreset == "All Known")
        fFeatureTags.AddAllKnownFeatures();
}

void TSampleController::FeaturesChecked(const std::vector<std::string>& aCheckedEntries) {
    // The set and the mode are rebuilt from the checked entries alone, so whatever is missing from
    // the list is switched off. An entry that does not read as a tag is skipped.
    OpenTypeDesignerLayoutMode = false;
    fFeatureTags.Clear();
    for (const std::string& entry : aCheckedEntries) {
        TOpenTypeFeatureTagRec tag;
        if (entry == cShaperEntry)
            OpenTypeDesignerLayoutMode = true;
        else if (StringToFeatureTag(entry, tag))
            fFeatureTags.AddFeature(tag);
    }
}

TPreviewMargins TSampleController::PreviewMargins(int aTextSize, int aPPI) {
    // At 96 PPI and size 30 the margins are 4 + 3 = 7 and 3 + 3 = 6. The base scales with the PPI,
    // the growth does not.
    TPreviewMargins margins{MulDiv(4, aPPI, 96), MulDiv(3, aPPI, 96)};
    if (aTextSize > 12) {
        // Half up: 30 / 12 = 2.5 adds 3.
        const int grow = (aTextSize * 2 + 12) / 24;
        margins.Horizontal += grow;
        margins.Vertical += grow;
    }
    return margins;
}

int TSampleController::FeatureColumns(int aWidth, int aPPI) {
    // At least 1, because the width is divided by it. At 96 PPI a width of 250 gives 250 / 100 + 1
    // = 3 columns.
    const int column = std::max(1, MulDiv(100, aPPI, 96));
    return aWidth / column + 1;
}

TRect TSampleController::LayoutRect(int aWidth, int aHeight, const TPreviewMargins& aMargins) {
    // The top stays at 0 and the vertical margin is taken off the bottom; RenderPreview passes the
    // upper margin as the starting point of the text. A 400 by 200 area with margins 7 and 6 gives
    // 7, 0, 393, 194.
    return TRect{aMargins.Horizontal, 0, aWidth - aMargins.Horizontal, aHeight - aMargins.Vertical};
}

std::vector<std::string> TSampleController::InstanceNames() const {
    std::vector<std::string> names;
    if (!fFontContainer) return names;
    TVarInstances& instances = fFontContainer->VarInstances();
    for (int i = 0; i < instances.Count(); ++i)
        names.push_back(instances.Get(i).fStyleName.DefaultName());
    return names;
}

int TSampleController::InitialInstance() const {
    if (!fFontContainer || !fFontContainer->IsVariable()) return -1;
    TVarInstances& instances = fFontContainer->VarInstances();
    // The name of the selected style is tried first, so the preview opens on the face the user
    // picked; without a match the instance at the font's default coordinates is taken.
    if (!fCurrentFontSubFamily.empty())
        for (int i = 0; i < instances.Count(); ++i)
            if (instances.Get(i).fStyleName.DefaultName() == fCurrentFontSubFamily) return i;
    return instances.FindByCoordinates(fFontContainer->DefaultCoordinates());
}

TVarCoordinates TSampleController::SelectInstance(int aIndex) {
    // An index out of range returns empty coordinates and leaves the location as it was.
    if (!fFontContainer || aIndex < 0 || aIndex >= fFontContainer->VarInstances().Count()) return {};
    const TVarCoordinates coordinates = fFontContainer->VarInstances().Get(aIndex).fCoordinates;
    SetLocation(coordinates);
    return coordinates;
}

// An instance on a master draws that master's own layers, as the sliders at its position do.
void TSampleController::SetLocation(const TVarCoordinates& aCoordinates) {
    // The container is not tested here, so callers have to do it.
    if (TFontMaster* master = fFontContainer->FontMasters().FindByCoordinates(aCoordinates)) {
        fBaseLayerInstance.SetLayer(master);
    } else {
        TVarTuple tuple;
        fFontContainer->VariationAxes().SetTuple(tuple, aCoordinates);
        fBaseLayerInstance.SetInstance(tuple);
    }
}

int TSampleController::CoordinatesChanged(const TVarCoordinates& aCoordinates) {
    if (!fFontContainer) return -1;
    SetLocation(aCoordinates);
    // The instance at these coordinates is returned, so a list of instances can follow the
    // sliders.
    return fFontContainer->VarInstances().FindByCoordinates(aCoordinates);
}

std::u16string TSampleController::PreviewTextUnits(const std::string& aText) {
    std::u16string units = foundation::Utf8ToUtf16(aText);
    // The limit counts UTF-16 units, so a character beyond U+FFFF uses two of them.
    if (units.size() > size_t(cPreviewTextLimit)) units.resize(size_t(cPreviewTextLimit));
    return units;
}

namespace {

// The font model draws outlines and COLR and SVG colour; a bitmap colour face's images (sbix, CBDT)
// go over its glyphs from the face's own bytes.
void DrawColourBitmaps(QImage& aImage, const TColourGlyphs* colour, const TGlyphRun& aRun,
                       double aPixelSize) {
    if (!colour || !colour->IsBitmap()) return;
    QPainter painter(&aImage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& segment : aRun)
        for (const auto& glyph : *segment) {
            // A negative index must be skipped, as the cast below would turn it into a huge glyph
            // number.
            if (!glyph->Glyph() || glyph->Glyph()->GlyphIndex() < 0) continue;
            QPointF topLeft;
            const QImage image = colour->Bitmap(uint32_t(glyph->Glyph()->GlyphIndex()), aPixelSize, &topLeft);
            if (!image.isNull()) painter.drawImage(QPointF(glyph->Left, glyph->Base) + topLeft, image);
        }
}

} // namespace

// Draws the text into aImage and returns its line count, or 0 when no font is loaded or something
// failed. A failure also sets the status and, where there is one, the reason, so LoadStatusText
// can report it.
int TSampleController::RenderPreview(QImage& aImage, const TPreviewRequest& aRequest) {
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    aImage = QImage(std::max(aRequest.Width, 1), std::max(aRequest.Height, 1),
                    QImage::Format_ARGB32_Premultiplied);
    // The run clears the image to the background itself: the image is filled here only where no
    // run drew (no font, nothing drawn, a failure), as a fill of a large image costs about as
    // much as drawing its text.
    struct TBackground {
        QImage& Image;
        uint32_t Color;
        bool Drawn = false;
        // Runs on every way out, early returns and exceptions included, so the caller never sees
        // uninitialised pixels.
        ~TBackground() {
            if (!Drawn) Image.fill(QColor::fromRgba(Color));
        }
    } background{aImage, aRequest.Background};
    if (!FontLoaded()) return 0;
    TFontContainer& font = *fFontContainer;
    TOpenTypeFeatureScript* script = nullptr;
    TOpenTypeFeatureLanguage* language = nullptr;
    // Index 0 is Auto: script and language stay null.
    if (fFeatureSet && aRequest.ScriptIndex > 0) {
        script = fFeatureSet->Scripts().FindByDisplayName(aRequest.Script);
        if (script && !aRequest.Language.empty()) {
            // LanguageNames lists the default language ahead of the others, so its name is
            // compared first here too.
            TOpenTypeFeatureLanguage* standard = script->DefaultLanguage();
            language = standard && standard->DisplayName() == aRequest.Language
                           ? standard
                           : script->Languages().FindByDisplayName(aRequest.Language);
        }
    }
    const int alternate = AlternateIndex(aRequest.AlternateSpin);
    TOutlineDrawOptions options;
    font.InitOutlineDrawOptions(options, aRequest.PPI, TGlyphDrawMode::gdmColorIfAvailable,
                                TGlyphOutlineMode::gomFMX_Winding, true, false);
    options.FillColor = aRequest.Foreground;
    options.DrawLine = false;
    options.FillBackground = true;
    options.BackgroundColor = aRequest.Background;
    const TPreviewMargins margins = PreviewMargins(aRequest.TextSize, aRequest.PPI);
    const TRect rect = LayoutRect(aRequest.Width, aRequest.Height, margins);
    const int unitsPerEm = font.GlobalMetrics().fUnitsPerEm;
    // The scale below divides by this value.
    if (unitsPerEm <= 0) {
        fLoadFailure = "no units per em";
        fLoadedFontStatus = lfsFontInvalid;
        return 0;
    }
    // Pixels per font unit: size 12 with 1000 units per em at 96 PPI gives 12 * 96 / 72000 =
    // 0.016, an em of 16 pixels.
    const double scale = aRequest.TextSize * 96.0 / (unitsPerEm * 72.0) * aRequest.PPI / 96.0;
    int lines = 0;
    try {
        // One run serves successive renders of the same font, to reuse its memory; another
        // container needs a new run.
        if (!fPreviewRun || fPreviewRun->FontContainer() != &font) fPreviewRun.reset(new TGlyphRun(&font));
        TGlyphRun& run = *fPreviewRun;
        // Between renders the run holds nothing of the font, only the room it took.
        struct TEmptied {
            TGlyphRun& Run;
            // Runs when the try block is left, by an exception too.
            ~TEmptied() { Run.ClearAndInit(false); }
        } emptied{run};
        TShapeRequest request;
        request.Text = PreviewTextUnits(aRequest.Text);
        request.Layer = fBaseLayerInstance.Layer();
        request.FeatureSet = fFeatureSet;
        request.Features = &fFeatureTags;
        request.Script = script;
        request.Language = language;
        request.AlternateIndex = alternate;
        request.LayoutMode = OpenTypeDesignerLayoutMode;
        request.Budget = cShapingTimeLimit;
        request.Layout = TShapeLayout{rect, scale, TPoint{margins.Horizontal, margins.Vertical}};
        request.Layout->DrawMode = options.GlyphDrawMode;
        // Out of time or a lookup that failed: the preview shows the background only.
        const TShapeOutcome shaped = ShapeText(run, request);
        const TVariationMetrics& metrics = *shaped.Metrics;
        // At least 1, as the next line divides by it: a height of 200 with margins of 6 and lines
        // of 24 shows 188 / 24 = 7 full lines.
        const int lineHeight = std::max(1, int(std::nearbyint(font.GetSafeLineHeight(metrics) * scale)));
        const int visible = (aRequest.Height - 2 * margins.Vertical) / lineHeight;
        lines = run.GlyphCount() ? run.LineCount() : 0;
        int position = 0;
        if (lines > visible) {
            // A font's metrics can make lines of any height: the range stays within the bar's.
            const int64_t max =
                std::min<int64_t>(int64_t(lines - visible) * lineHeight + aRequest.ImageHeight - 1,
                                  std::numeric_limits<int>::max() / 2);
            if (aRequest.SetScrollParams)
                position = aRequest.SetScrollParams(int(max), aRequest.ImageHeight, lineHeight,
                                                    aRequest.ImageHeight);
        } else if (aRequest.SetScrollParams) {
            // Text that fits passes a range of ones; the answer is ignored and nothing scrolls.
            aRequest.SetScrollParams(1, 1, 1, 1);
        }
        // A positive scroll position moves the text up, hence the minus sign.
        if (position) run.Scroll(0, -position);
        background.Drawn = DrawGlyphRun(aImage, run, nullptr, rect, scale, options, TGlyphRunColors{}) > 0;
        // The colour bitmaps go over the background, which must be there first.
        if (!background.Drawn) aImage.fill(QColor::fromRgba(aRequest.Background));
        // Set even when the run drew nothing, or the destructor would fill the image again and
        // wipe out the bitmaps drawn below.
        background.Drawn = true;
        // A separate flag is needed because a font without colour glyphs may leave the pointer
        // null; testing the pointer would read the file again at each render.
        if (!fColourGlyphsRead) {
            fColourGlyphs = TColourGlyphs::Read(
                QByteArray::fromRawData(fFontStream.data(), qsizetype(fFontStream.size())));
            fColourGlyphsRead = true;
        }
        // Units per em times the scale is the em in pixels, 16 in the example above.
        DrawColourBitmaps(aImage, fColourGlyphs.get(), run, unitsPerEm * scale);
    } catch (const std::exception& e) {
        fLoadFailure = e.what();
        // The container stays held, so StartFontLoad does not try this font again until
        // DropLoadedFont has run.
        fLoadedFontStatus = lfsFontInvalid;
        return 0;
    } catch (...) {
        fLoadedFontStatus = lfsFontInvalid;
        return 0;
    }
    return lines;
}

} // namespace app
