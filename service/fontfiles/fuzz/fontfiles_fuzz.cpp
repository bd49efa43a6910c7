// The whole read of one file as the indexer does it: recognise, read the tables, extract the
// information and expand variable fonts; the same bytes are also read as the PFB of a Type 1
// font, and read from an image that leaves out the tables read only for their checksums, which must
// find what the whole read finds. Any exception other than an integrity finding is a fault.
#include "service/fontfiles/fontimage.h"
#include "service/fontfiles/indexerjob.h"
#include "service/fontfiles/postscript.h"

#include <cstdlib>
#include <cstring>

using namespace service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > 0x1000000) return 0;
    auto data = std::make_unique<TFontIndexData>();
    auto res = std::make_unique<TResourceInformation>();
    res->fSize = uint32_t(aSize);
    res->fCreated = res->fModified = 1;
    res->fPathInfo.FullName = "fuzz.ttf";
    res->SetData(aData, uint32_t(aSize));
    data->fResInfo.push_back(std::move(res));
    TFontIndexerJob job(std::move(data));
    job.Execute();
    if (job.Result() == jrNotRun) std::abort();
    for (auto& info : job.IndexData().fFontInfo)
        (void)info->FullFontNameGenerated();

    TPostScriptFont type1;
    try {
        type1.LoadFromMemory(aData, aSize, 1, lfCharacterCount);
    } catch (const EFontIntegrityException&) {
    }
    // The character information path keeps subtable bytes and reads every name.
    constexpr TFontFormatLoadFlags kFlags = lfCharacterCount | lfCharacterInformation | lfExtendedNaming;
    foundation::TByteReader stream(aData, aSize);
    std::string wholeFindings;
    if (const TFontFormatClass* cls = TFontFormats::FindSuitableFormat(stream)) {
        std::unique_ptr<TFontFormat> font = cls->Create();
        bool loaded = false;
        try {
            font->LoadFromStream(stream, 0, kFlags);
            loaded = true;
            wholeFindings = font->Integrity().Issues();
            if (auto info = TFontFormatInformationFactory::CreateInstance(cls->ClassName)) {
                info->ExtractFromFont(font.get());
                info->Normalize();
            }
        } catch (const EFontIntegrityException&) {
            if (!loaded) wholeFindings = font->Integrity().Issues();
        }
    }
    TFontImage image;
    image.Load(uint32_t(aSize), [&](uint32_t aOffset, void* aBuffer, uint32_t aCount) {
        if (uint64_t(aOffset) + aCount > aSize) std::abort();
        std::memcpy(aBuffer, aData + aOffset, aCount);
    });
    if (const TFontFormatClass* cls = image.Format()) {
        std::unique_ptr<TFontFormat> font = cls->Create();
        try {
            font->LoadFromImage(image, 0, kFlags);
        } catch (const EFontIntegrityException&) {
        }
        if (font->Integrity().Issues() != wholeFindings) std::abort();
    } else if (!wholeFindings.empty()) {
        std::abort();
    }
    return 0;
}
