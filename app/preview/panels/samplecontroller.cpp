#include "app/preview/panels/samplecontroller.h"

#include "app/fontlist/basicfontinfo.h"
#include "app/ui/optionsdialog.h"
#include "foundation/strings.h"
#include "service/payloads/fontsummary.h"

#include <algorithm>
#include <sstream>

namespace app {

namespace {

constexpr const char* kSection = "samplepanel";
constexpr const char* kSamplesSection = "samples";

} // namespace

TSampleController::TSampleController(TLettrixSettings* aSettings) : fSettings(aSettings) {}

int TSampleController::ClampTextSize(int aSize) {
    return std::clamp(aSize, kMinTextSize, kMaxTextSize);
}

void TSampleController::ApplySizeText(const std::string& aText) {
    if (aText.empty()) {
        SetSampleTextSize(fSampleTextSize);
        return;
    }
    // The key filter admits any number of digits: a number too long for an integer is simply
    // a large size.
    long long value = 0;
    for (char c : aText) {
        if (c < '0' || c > '9') return;
        value = std::min<long long>(value * 10 + (c - '0'), kMaxTextSize + 1);
    }
    SetSampleTextSize(int(value));
}

bool TSampleController::SizeKeyAllowed(char32_t aKey) {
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
    return fSamples.ItemIndex() >= 0;
}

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
    size_t first = 0, last = head.size();
    while (first < last && static_cast<unsigned char>(head[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(head[last - 1]) <= ' ') --last;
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
                                          const std::string& aLoadName, const TBasicFontInfo* aBasicFontInfo) {
    fFontStream.clear();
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
            fCurrentFontStatusLoaded = true;
            fCurrentFontStyle = TFontStyles((info.Weight() > 500 ? fsBold : 0) | (info.IsItalic() ? fsItalic : 0));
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
        fCurrentFontStatusLoaded = aSummary->FontStatus.Loaded;
        fCurrentFontStyle = TFontStyles((info.fWeight > 500 ? fsBold : 0) | (italic ? fsItalic : 0));
        // Only single fonts that the font model reads: no collections, PostScript or variable CFF.
        const bool readable = info.fFontType == service::ftTrueType_Obsolete ||
                              info.fFontType == service::ftOpenTypeTT ||
                              (info.fFontType == service::ftOpenTypeCFF && info.fVariation != 'Y');
        const std::vector<uint8_t>& blob = !aSummary->ResBlob1.empty() ? aSummary->ResBlob1 : aSummary->ResBlob2;
        if (readable && !blob.empty()) fFontStream.assign(blob.begin(), blob.end());
    }
    SetFontStatus(aStatus);
}

bool TSampleController::ModeToggleEnabled() const {
    if (!fOpenTypePreviewAvailable) return false;
    return fFontModelLoaded || !fFontStream.empty() || fFontStatus == fsNoFontSelected;
}

void TSampleController::ReadSettings() {
    if (!fSettings) return;
    TLettrixSettings& s = *fSettings;
    PreviewQuality = int(s.ReadQualityValue("appearance", "previewquality", DEFAULT_QUALITY));
    SetSampleTextSize(s.ReadInteger(kSection, "textsize", 20));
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
    if (!guard.Active()) return false;
    if (!fSettings) return true;
    TLettrixSettings& s = *fSettings;
    s.BeginUpdate();
    try {
        s.WriteString(kSection, "otlfpreview", PreviewText);
        s.WriteBool(kSection, "otlfmode", OTLFMode);
        s.WriteInteger(kSection, "textsize", fSampleTextSize);
        s.WriteInteger(kSection, "fgcolor", int32_t(Foreground));
        s.WriteInteger(kSection, "bgcolor", int32_t(Background));
        s.WriteInteger(kSection, "alignment", Alignment);
        s.WriteBool(kSection, "righttoleft", RightToLeft);
    } catch (...) {
        s.EndUpdate();
        throw;
    }
    s.EndUpdate();
    return true;
}

} // namespace app
