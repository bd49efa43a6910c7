// Copies the font files of chosen catalogue fonts into a folder: each file once, under a name made
// from the font's name, fetched one at a time through the font grabber.
#pragma once

#include "app/fontlist/basicfontinfo.h"
#include "foundation/progressthread.h"

#include <filesystem>
#include <functional>
#include <string>

namespace app {

class TFontGrabInfo;
class TLettrixFontGrabber;

// A name that is safe as one file name: trimmed, without the characters file names may not hold,
// without control characters, never a bare "." or "..", never a device name, at most 200 bytes;
// "file" when nothing is left.
std::string MakeValidFileName(const std::string& aText);

// The file names one font is written under; Second only for a Type 1 font (its .pfb).
struct TExportNames {
    std::filesystem::path First, Second;
};
// The first free candidate folder/base+ext, folder/base1+ext, folder/base2+ext, ...; a Type 1
// font also needs its .pfb name free. aBase is made valid here.
TExportNames ExportTargetNames(const std::filesystem::path& aFolder, const std::string& aFullName, TFontType aType,
                               const std::function<bool(const std::filesystem::path&)>& aExists);

// Keeps one font of every collection file; the list ends sorted by collection id.
void RemoveDuplicateCollections(TBasicFontList& aFonts);

// What the exporter needs of the font grabber; tests put their own data behind it.
class IExportSource {
public:
    virtual ~IExportSource() = default;
    virtual int32_t Collect(const TBasicFontList& aFonts) = 0;
    // The grabbed entry once its summary and data are there, else null.
    virtual TFontGrabInfo* FindAvailable(int32_t aFontId) = 0;
    virtual void Flush(int32_t aCollectId) = 0;
};

class TGrabberExportSource : public IExportSource {
public:
    // Without blobs only the summaries come (the HTML catalogue needs no font files).
    explicit TGrabberExportSource(TLettrixFontGrabber& aGrabber, bool aIncludeBlobs = true)
        : fGrabber(aGrabber), fIncludeBlobs(aIncludeBlobs) {}
    int32_t Collect(const TBasicFontList& aFonts) override;
    TFontGrabInfo* FindAvailable(int32_t aFontId) override;
    void Flush(int32_t aCollectId) override;

private:
    TLettrixFontGrabber& fGrabber;
    bool fIncludeBlobs;
};

class TResourceExporter : public foundation::TProgressThreadEx {
public:
    // aFonts stays the caller's; the exporter sorts it and removes entries from it.
    TResourceExporter(TBasicFontList& aFonts, const std::string& aFolder, IExportSource& aSource);
    ~TResourceExporter() override;
    const char* ClassName() const override { return "TResourceExporter"; }

    void RemoveDuplicateCollections();
    void ExportFiles();

protected:
    void DoExecute() override;

private:
    TBasicFontList& fIds;
    std::filesystem::path fFolderOutput;
    IExportSource& fSource;
};

} // namespace app
