// What the sample panel decides without a display: the text size, the sample texts and how editing
// the memo changes them, the selected font's names and bytes, the settings it keeps and the rule
// that enables the mode toggle. The frame shows it; tests drive it alone.
#pragma once

#include "app/client/samples.h"
#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/fontlist/colourglyphs.h"
#include "app/preview/panels/rtf.h"
#include "app/ui/colorhelpers.h"
#include "fontengine/layouttags/opentypetags.h"
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/fontmasters.h"
#include "foundation/threadex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace fontengine {
class TFontContainer;
class TGlyphRun;
class TOpenTypeFeatureSet;
} // namespace fontengine

namespace service {
class TFontSummary;
}

namespace app {

class TBasicFontInfo;

enum TSettingsState : uint8_t { ssIdle, ssLoad, ssSave };
enum TLoadedFontStatus : uint8_t { lfsNoFont, lfsSafeMode, lfsFontLoading, lfsFontLoaded, lfsFontInvalid };

class TFontLoader;

// What one paint of the OpenType preview needs besides the loaded font.
struct TPreviewRequest {
    std::string Text;
    int Width = 0, Height = 0;
    int PPI = 96;
    int TextSize = 14;
    // 0 "Auto"; else the script's display name and the language's.
    int ScriptIndex = 0;
    std::string Script, Language;
    int AlternateSpin = 1;
    uint32_t Foreground = 0xFF000000, Background = 0xFFFFFFFF; // opaque ARGB
    // Receives minimum 0, maximum, page, small and large change; answers the position to scroll by.
    std::function<int(int aMax, int aPage, int aSmall, int aLarge)> SetScrollParams;
    int ImageHeight = 0;
};

struct TPreviewMargins {
    int Horizontal = 0, Vertical = 0;
};

// Holds the state at aState while it lives, when the state was idle; otherwise does nothing, so a
// settings read or write that a read or write set off stays out. Back to idle also on a throw.
class TSettingsGuard {
public:
    TSettingsGuard(TSettingsState& aState, TSettingsState aTo) : fState(aState), fActive(aState == ssIdle) {
        if (fActive) fState = aTo;
    }
    ~TSettingsGuard() {
        if (fActive) fState = ssIdle;
    }
    TSettingsGuard(const TSettingsGuard&) = delete;
    TSettingsGuard& operator=(const TSettingsGuard&) = delete;
    bool Active() const { return fActive; }

private:
    TSettingsState& fState;
    bool fActive;
};

class TSampleController {
public:
    static constexpr int kMinTextSize = 6;
    static constexpr int kMaxTextSize = 128;
    static constexpr int kResetTextSize = 14;
    static constexpr int kTitleLength = 20;
    static constexpr TColor kDefaultForeground = clBlack;
    static constexpr TColor kDefaultBackground = clSystemColor | 5; // the system window colour
    static constexpr const char* kDefaultPreviewText = "This is looking good!";

    // aSettings null: nothing is read or written (tests of the rules alone).
    explicit TSampleController(TLettrixSettings* aSettings = nullptr);
    // An unfinished loader is abandoned; the loaded font goes to the garbage collector.
    ~TSampleController();
    TSampleController(const TSampleController&) = delete;
    TSampleController& operator=(const TSampleController&) = delete;

    // ---- Text size ----
    static int ClampTextSize(int aSize);
    int SampleTextSize() const { return fSampleTextSize; }
    void SetSampleTextSize(int aSize) { fSampleTextSize = ClampTextSize(aSize); }
    // The size box's text: digits give that size (clamped; too many digits give the largest);
    // an empty text keeps the current size.
    void ApplySizeText(const std::string& aText);
    // One point up (away from the user) or down.
    void WheelSize(bool aUp) { SetSampleTextSize(fSampleTextSize + (aUp ? 1 : -1)); }
    // Whether the size box lets a typed key through (digits, Backspace, Tab).
    static bool SizeKeyAllowed(char32_t aKey);

    // ---- Samples ----
    TSampleList& Samples() { return fSamples; }
    const TSampleList& Samples() const { return fSamples; }
    std::vector<std::string> SampleTitles() const;
    std::vector<std::string> SampleTexts() const;
    // Makes the sample current (with at least one sample); true when it did, and the memo then
    // shows CurrentText(). The samples are saved.
    bool SelectSample(int aIndex);
    // The memo's text changed: an edited sample is no longer the saved one ("<title> *", no
    // current index). True when the current sample was deselected. The samples are saved.
    bool MemoChanged(const std::string& aMemoText);
    // A new current sample from the memo text, titled with its first 20 characters, trimmed.
    void AddToTextSamples(const std::string& aMemoText);
    static std::string SampleTitle(const std::string& aText);
    void LoadSamples();
    void SaveSamples();

    // ---- Selected font ----
    // What the selected-font handler reported; aBasicFontInfo is the handler's record of a font the
    // catalogue does not know (or null).
    void SelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                           const std::string& aLoadName, const TBasicFontInfo* aBasicFontInfo);
    void SetFontNames(const std::string& aFullName, int32_t aWeight, bool aItalic,
                      const std::string& aLoadName);
    void SetFontStatus(TFontUsageStatus aStatus) { fFontStatus = aStatus; }
    TFontUsageStatus FontStatus() const { return fFontStatus; }
    // The memo shows the font for these statuses; the others show their status text.
    bool MemoShowsFont() const { return fFontStatus == fsUnknownFont || fFontStatus == fsAvailable; }
    const std::string& FullNameLoad() const { return fFullNameLoad; }
    const std::string& FullFontName() const { return fCurrentFontFullFontName; }
    const std::string& FontFamily() const { return fCurrentFontFamily; }
    const std::string& FontSubFamily() const { return fCurrentFontSubFamily; }
    TFontStyles FontStyle() const { return fCurrentFontStyle; }
    bool IsSymbol() const { return fCurrentIsSymbol; }
    bool FontStatusLoaded() const { return fCurrentFontStatusLoaded; }
    int32_t FontWeight() const { return fCurrentFontWeight; }
    bool FontItalic() const { return fCurrentFontItalic; }
    // The selected font's file, waiting for the OpenType preview (empty when it cannot read it).
    const std::string& FontStream() const { return fFontStream; }

    // ---- Modes ----
    // Whether this build can shape text for the OpenType preview.
    bool OpenTypePreviewAvailable() const { return fOpenTypePreviewAvailable; }
    void SetOpenTypePreviewAvailable(bool aValue) { fOpenTypePreviewAvailable = aValue; }
    // Set once the OpenType preview holds the selected font in its own font model.
    void SetFontModelLoaded(bool aValue) { fFontModelLoaded = aValue; }
    // The toggle is enabled when a font is loaded, when font bytes are waiting, or when no font is
    // selected; never while the preview cannot shape.
    bool ModeToggleEnabled() const;
    // The OpenType card shows only when the toggle is checked and enabled.
    bool ShowsOpenTypeMode() const { return OTLFMode && ModeToggleEnabled(); }

    // ---- Settings ("samplepanel") ----
    TSettingsState& SettingsState() { return fSettingsState; }
    TLettrixSettings* Settings() const { return fSettings; }
    // Before the settings module goes: nothing more is read or written.
    void DetachSettings() { fSettings = nullptr; }
    // Reads the section; aApply runs while the state is still ssLoad, so that what it does to the
    // controls writes nothing back. False when another read or write is running.
    template <class TApply> bool LoadSettings(TApply&& aApply) {
        TSettingsGuard guard(fSettingsState, ssLoad);
        if (!guard.Active()) return false;
        ReadSettings();
        aApply();
        return true;
    }
    bool LoadSettings() {
        return LoadSettings([] {});
    }
    bool SaveSettings();

    // ---- OpenType preview ----
    static constexpr int cPreviewTextLimit = 5000; // UTF-16 code units
    static constexpr int cShapingTimeLimit = 1000; // ms
    static constexpr const char* cAuto = "Auto";
    static constexpr const char* cShaperEntry = "_shaper";
    static constexpr const char* cCustomInstance = "<custom>";
    TLoadedFontStatus LoadedFontStatus() const { return fLoadedFontStatus; }
    void SetLoadedFontStatus(TLoadedFontStatus aStatus) { fLoadedFontStatus = aStatus; }
    // The status text the preview shows instead of the font; empty for a loaded font.
    static std::string LoadStatusText(TLoadedFontStatus aStatus);
    // The same for this panel's font: a font the engine refused says what is wrong with the file.
    std::string LoadStatusText() const;
    // The damaged-font text of what the importer said when it refused a font.
    static std::string DamagedFontText(const std::string& aFailure);
    // A new selection: the loaded font goes to the garbage collector.
    void DropLoadedFont();
    // Starts a loader for the waiting bytes when the OpenType card shows and no font is loaded;
    // an unfinished loader is abandoned first. True when the loader, and so the load state,
    // changed (the frame then empties its instance and axis controls).
    bool StartFontLoad(bool aSafeMode);
    // The loader's synchronised report; false for a loader the panel no longer waits for.
    bool OnFontLoaded(TFontLoader* aSender);
    // Called in the main thread after the panel adopted (or failed) a font.
    std::function<void()> OnFontLoadedChanged;
    TFontLoader* FontLoader() const { return fFontLoader.get(); }
    fontengine::TFontContainer* FontContainer() const { return fFontContainer.get(); }
    fontengine::TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    bool FontLoaded() const { return fLoadedFontStatus == lfsFontLoaded && fFontContainer; }
    // What the preview draws: PreviewText where the loaded font has its letters, else a line of
    // the font's own (its sample text, its best-covered script, its characters).
    std::string PreviewLine() const;

    // "Auto" and the set's scripts; nothing without a feature set.
    std::vector<std::string> ScriptNames() const;
    // aScriptIndex 0: the single "Auto"; else the default language system and then the others.
    std::vector<std::string> LanguageNames(int aScriptIndex, const std::string& aScript) const;
    struct TFeatureEntry {
        std::string Text;
        bool Checked = false;
    };
    // "_shaper" and each tag of the set once, alphabetically.
    std::vector<TFeatureEntry> FeatureEntries() const;
    // "Default", "Kerning", "None", "All Known"; "Custom" keeps the tags.
    void ApplyFeaturePreset(const std::string& aPreset);
    // The user checked entries of the list: the tags become those, "_shaper" the layout mode.
    void FeaturesChecked(const std::vector<std::string>& aCheckedEntries);
    fontengine::TOpenTypeFeatureTagRecList& FeatureTags() { return fFeatureTags; }
    bool OpenTypeDesignerLayoutMode = true;
    static int AlternateIndex(int aSpinValue) { return aSpinValue - 1; }
    static TPreviewMargins PreviewMargins(int aTextSize, int aPPI);
    static int FeatureColumns(int aWidth, int aPPI);
    // The layout rectangle: the client rectangle less the margins left, right and below.
    static fontengine::TRect LayoutRect(int aWidth, int aHeight, const TPreviewMargins& aMargins);

    // Named instances by their default names, in the font's order.
    std::vector<std::string> InstanceNames() const;
    // The instance to show after a load: the one of the selected subfamily, else the default one;
    // -1 when there is none.
    int InitialInstance() const;
    // Sets the shown layer to the instance and answers its coordinates.
    fontengine::TVarCoordinates SelectInstance(int aIndex);
    // The axes moved: a master at exactly these coordinates, else the interpolated location.
    // Answers the named instance there, or -1 ("<custom>").
    int CoordinatesChanged(const fontengine::TVarCoordinates& aCoordinates);
    const fontengine::TBaseLayerInstance& BaseLayerInstance() const { return fBaseLayerInstance; }
    void UseFontLayer();
    // Draws the shaped text into aImage (its size is the request's); a failure sets lfsFontInvalid.
    // Answers the number of lines laid out (0 when nothing was drawn).
    int RenderPreview(QImage& aImage, const TPreviewRequest& aRequest);
    // The text the engine gets: at most 5000 UTF-16 code units.
    static std::u16string PreviewTextUnits(const std::string& aText);

    int PreviewQuality = 0; // a TFontQuality
    int Alignment = 0;      // 0 left, 1 right, 2 centre
    TColor Foreground = kDefaultForeground;
    TColor Background = kDefaultBackground;
    bool RightToLeft = false;
    bool OTLFMode = true;
    std::string PreviewText = kDefaultPreviewText;

private:
    void ReadSettings();
    // A master at the coordinates, else the interpolated location there.
    void SetLocation(const fontengine::TVarCoordinates& aCoordinates);

    TLettrixSettings* fSettings;
    TSettingsState fSettingsState = ssIdle;
    int fSampleTextSize = 20;
    TSampleList fSamples;
    TFontUsageStatus fFontStatus = fsNoFontSelected;
    std::string fCurrentFontFamily, fCurrentFontSubFamily;
    TFontStyles fCurrentFontStyle = 0;
    bool fCurrentIsSymbol = false;
    std::string fCurrentSampleText;
    bool fCurrentFontStatusLoaded = false;
    std::string fFullNameLoad;
    std::string fCurrentFontFullFontName;
    int32_t fCurrentFontWeight = 0;
    bool fCurrentFontItalic = false;
    std::string fFontStream;
    // The bitmap colour tables of fFontStream, read at the first render that needs them: they
    // point into its bytes and go with them.
    std::unique_ptr<TColourGlyphs> fColourGlyphs;
    bool fColourGlyphsRead = false;
    bool fFontModelLoaded = false;
    std::string fLoadFailure;
    bool fOpenTypePreviewAvailable = false;

    struct TLoaderDeleter {
        void operator()(TFontLoader* aLoader) const;
    };
    TLoadedFontStatus fLoadedFontStatus = lfsNoFont;
    std::unique_ptr<TFontLoader, TLoaderDeleter> fFontLoader;
    std::unique_ptr<fontengine::TFontContainer> fFontContainer;
    // The loaded font's characters, sorted, for the preview line that every paint chooses.
    std::vector<char32_t> fFontCharacters;
    fontengine::TOpenTypeFeatureSet* fFeatureSet = nullptr; // the container's
    fontengine::TOpenTypeFeatureTagRecList fFeatureTags;
    fontengine::TBaseLayerInstance fBaseLayerInstance;
    // The preview's run, kept from render to render with its glyph store (empty between them);
    // it goes before the font it was made for.
    struct TRunDeleter {
        void operator()(fontengine::TGlyphRun* aRun) const;
    };
    std::unique_ptr<fontengine::TGlyphRun, TRunDeleter> fPreviewRun;
};

} // namespace app
