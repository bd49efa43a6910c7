/*
 * Keeps a resource's bytes in memory and converts them to and from a stored form: a length byte, a
 * banner and the content. ReadData checks the banner and passes the rest to the virtual
 * AcceptContent, which derived classes override together with WriteData to change the content's
 * encoding.
 */
#include "app/ui/vqcresourceinline.h"

namespace app {

std::string ResourceBanner(std::string_view aComponentName) {
    std::string banner(aComponentName);
    banner += " v1.0 - (c) Orvendal. All rights reserved.";
    // Pads or cuts to 63 characters: the 22-character group component name makes 64, so the final
    // period is dropped.
    banner.resize(63, ' ');
    return banner;
}

TvqcResourceInline::TvqcResourceInline() : FvqcResource(std::make_unique<TvqcResource>()) {
    FvqcResource->OnChange = [this] { Changed(); };
}

// Appends a copy of the bytes behind the existing content; nothing is cleared first.
void TvqcResourceInline::SetResource(TvqcResource& aResource) {
    auto bytes = aResource.MemoryStream.AsBytes();
    FvqcResource->MemoryStream.Seek(0, foundation::soEnd);
    FvqcResource->MemoryStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TvqcResourceInline::ReplaceByCorruptText() {
    auto& stream = FvqcResource->MemoryStream;
    stream.Clear();
    stream.WriteBuffer(kCorruptResourceData.data(), int64_t(kCorruptResourceData.size()));
    stream.SetPosition(0);
}

void TvqcResourceInline::ReadData(std::string_view aData) {
    // The banner must lie wholly inside the property; a length byte that points past its end
    // marks it as damaged like a foreign banner does.
    if (aData.empty() || aData.size() < size_t(1) + uint8_t(aData[0])) {
        ReplaceByCorruptText();
        return;
    }
    // The cast keeps lengths above 127 positive where char is signed. With a length of 63, the
    // content starts at byte 64.
    size_t bannerLength = uint8_t(aData[0]);
    std::string_view banner = aData.substr(1, bannerLength);
    if (banner.find(kResourceBannerMaker) == std::string_view::npos) {
        ReplaceByCorruptText();
        return;
    }
    std::string_view rest = aData.substr(1 + bannerLength);
    if (!rest.empty()) AcceptContent(rest);
}

// Stores the bytes unchanged behind existing content and rewinds for reading.
void TvqcResourceInline::AcceptContent(std::string_view aContent) {
    auto& stream = FvqcResource->MemoryStream;
    stream.Seek(0, foundation::soEnd);
    stream.WriteBuffer(aContent.data(), int64_t(aContent.size()));
    stream.SetPosition(0);
}

std::string TvqcResourceInline::BannerData() const {
    std::string banner = ResourceBanner(ComponentName());
    return std::string(1, char(banner.size())) + banner;
}

std::string TvqcResourceInline::WriteData() {
    return BannerData() + FvqcResource->MemoryStream.AsBytes();
}

} // namespace app
