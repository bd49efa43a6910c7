// A blob carried inside the program: the stored "Data" form is a short banner naming the maker
// followed by the bytes as they are. A banner without the maker's name leaves the text
// "Corrupt resource data." in place of the content.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(EResourceException, Exception);

// What a reader holds after stored data it cannot accept.
inline constexpr std::string_view kCorruptResourceData = "Corrupt resource data.";
// The word every accepted banner contains.
inline constexpr std::string_view kResourceBannerMaker = "Orvendal";

class TvqcResource {
public:
    foundation::TMemoryStream MemoryStream;
    std::function<void()> OnChange;
};

// The 63-character banner a component writes: its name, the version tag and the maker's notice.
std::string ResourceBanner(std::string_view aComponentName);

class TvqcResourceInline {
public:
    TvqcResourceInline();
    virtual ~TvqcResourceInline() = default;
    TvqcResourceInline(const TvqcResourceInline&) = delete;
    TvqcResourceInline& operator=(const TvqcResourceInline&) = delete;

    TvqcResource& Resource() { return *FvqcResource; }
    // Appends the other resource's bytes to this one's.
    void SetResource(TvqcResource& aResource);

    // The stored "Data" property: reading never raises for a bad banner (the content becomes
    // "Corrupt resource data."); writing gives the banner and the content.
    void ReadData(std::string_view aData);
    virtual std::string WriteData();

protected:
    virtual void Changed() {}
    virtual std::string_view ComponentName() const { return "vqcResourceInline"; }
    // Takes the bytes that follow an accepted banner.
    virtual void AcceptContent(std::string_view aContent);
    void ReplaceByCorruptText();
    // The length byte and the banner that begin the stored form.
    std::string BannerData() const;

    std::unique_ptr<TvqcResource> FvqcResource;
};

} // namespace app
