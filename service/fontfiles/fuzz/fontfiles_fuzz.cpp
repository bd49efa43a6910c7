// The whole read of one file as the indexer does it: recognise, read the tables, extract the
// information and expand variable fonts; the same bytes are also read as the PFB of a Type 1
// font. Any exception other than an integrity finding is a fault.
#include "service/fontfiles/indexerjob.h"
#include "service/fontfiles/postscript.h"

#include <cstdlib>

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
    TByteReader stream(aData, aSize);
    if (const TFontFormatClass* cls = TFontFormats::FindSuitableFormat(stream)) {
        std::unique_ptr<TFontFormat> font = cls->Create();
        try {
            font->LoadFromStream(stream, 0, lfCharacterCount | lfCharacterInformation | lfExtendedNaming);
            if (auto info = TFontFormatInformationFactory::CreateInstance(cls->ClassName)) {
                info->ExtractFromFont(font.get());
                info->Normalize();
            }
        } catch (const EFontIntegrityException&) {
        }
    }
    return 0;
}
