/*
 * Turns one resource into font information ready for the catalogue. Execute checks and loads
 * resource 0, picks an extraction path by the font's class, then spreads a variable font over up
 * to one information object per named instance and normalizes them all. Font, information and
 * findings live in fIndexData, which the steps share, so resource 0 must be loaded before
 * extraction and before a second resource. FontError leaves by exception, and Execute turns that
 * into jrIntegrityError.
 */
#include "service/fontfiles/indexerjob.h"

#include "service/fontfiles/postscript.h"
#include "service/fontfiles/sha512.h"
#include "service/fontfiles/ttcinformation.h"
#include "service/fontfiles/ttcollection.h"
#include "service/payloads/murmur.h"

#include "foundation/garbagecollector.h"

#include <cstdio>

namespace service {

TBaseFontIndexerJob::~TBaseFontIndexerJob() {
    if (fIndexData) foundation::TGarbageCollector::Collect(std::move(fIndexData));
}

void TBaseFontIndexerJob::Execute(uint32_t) {
    if (fIndexData->fNotAccessible) {
        SetResult(jrNotAccessible);
        return;
    }
    try {
        CheckResource(0);
        LoadResource(0);
        TFontFormat* font = fIndexData->fFont.get();
        // A program font is complete in one file, so it is tested ahead of TPostScriptFont, whose
        // branch demands a second resource.
        if (dynamic_cast<TPostScriptProgramFont*>(font))
            ExtractFont();
        else if (dynamic_cast<TPostScriptFont*>(font))
            ExtractPostScript();
        else if (dynamic_cast<TTrueTypeCollection*>(font))
            ExtractCollection();
        else
            ExtractFont();

        // Variable fonts: the object takes its first instance; copies carry the others.
        TFontFormatInformationList& infos = fIndexData->fFontInfo;
        // Each copy repeats the font's texts: their total is held to a multiple of the file, so
        // that a file with many instances and long names cannot claim memory far beyond itself.
        uint64_t copyBudget = 64 * uint64_t(fIndexData->fResInfo.at(0)->DataSize()) + 0x1000000;
        // Going backwards from the initial size keeps appended copies out of the loop: with 2
        // objects, the first having 3 variations, indexes 1 and 0 are visited and the copies land
        // at 2 and 3.
        for (size_t i = infos.size(); i-- > 0;) {
            TFontFormatInformation* info = infos[i].get();
            if (info->fVariations->empty()) continue;
            const TFontVariations& variations = *info->fVariations;
            // A 1 MiB file has a budget of 64 + 16 = 80 MiB, shared by all its fonts; the 1024
            // charges even a copy with little text.
            const uint64_t copySize = info->TextSize() + info->fJoinedCopyright.size() + 1024;
            // Copies are taken before the object takes its own instance, so that one
            // instance's family part does not carry into another's family name.
            std::vector<std::unique_ptr<TFontFormatInformation>> copies;
            for (size_t v = 1; v < variations.size(); ++v) {
                // At this point v instances remain: number 0 in the object itself and v - 1
                // copies. The issue is a warning, so the job can still succeed.
                if (copySize > copyBudget) {
                    fIndexData->fFont->Integrity().AddIssue(
                        "Too many named instances (%d); only %d are catalogued", {variations.size(), v},
                        itWarning);
                    break;
                }
                copyBudget -= copySize;
                std::unique_ptr<TFontFormatInformation> copy = info->CreateSibling();
                copy->Assign(*info);
                copy->ApplyVariation(*variations[v]);
                copies.push_back(std::move(copy));
            }
            info->ApplyVariation(*variations[0]);
            for (auto& copy : copies)
                infos.push_back(std::move(copy));
        }
        for (auto& info : infos)
            info->Normalize();
        SetResult(SuccessResult());
    } catch (const EFontIntegrityException&) {
        // The finding that AddIssue raised is already in the font's log. This type must be caught
        // ahead of its base, foundation::Exception.
        SetResult(jrIntegrityError);
    } catch (const foundation::Exception& e) {
        // The result is not set here, so a first run still reports jrNotRun.
        LogError("A job raised an unhandled %s exception: %s", {e.ClassName(), e.Message()});
    } catch (const std::exception& e) {
        LogError("A job raised an unhandled %s exception: %s", {"std::exception", e.what()});
    }
}

void TBaseFontIndexerJob::MakeInvalidFont(int aIndex) {
    // For a second resource the font built from the first is kept, and the error is recorded on
    // it.
    if (aIndex == 0) fIndexData->fFont = std::make_unique<TInvalidFont>();
}

void TBaseFontIndexerJob::FontError(std::string_view aFormat, const foundation::TVarRecs& aArgs,
                                    TIntegrityErrorCode aCode) {
    if (!fIndexData->fFont) fIndexData->fFont = std::make_unique<TInvalidFont>();
    fIndexData->fFont->Integrity().Error(aFormat, aArgs, aCode);
}

void TFontIndexerJob::CheckResource(int aIndex) {
    TResourceInformation& r = *fIndexData->fResInfo.at(size_t(aIndex));
    if (r.fSize < kMinIndexedFileSize) {
        MakeInvalidFont(aIndex);
        // FontError does not return, so the order sets the code: under 12 bytes, both dates zero
        // means recFileNotFound, anything else recZeroByteFile.
        if (r.fCreated == 0 && r.fModified == 0) FontError("File does not exist!", {}, recFileNotFound);
        FontError("Filesize is too small (%d bytes)", {r.fSize}, recZeroByteFile);
    }
    if (r.fSize > kMaxIndexedFileSize) {
        MakeInvalidFont(aIndex);
        FontError("Filesize is too large (%d bytes)", {r.fSize}, recNotAFontFile);
    }
    // The bytes held must match the recorded size; a mismatch zeroes the dates of the first
    // resource even when the second one failed.
    if (!r.Data() || r.DataSize() != r.fSize) {
        MakeInvalidFont(aIndex);
        TResourceInformation& first = *fIndexData->fResInfo.at(0);
        first.fCreated = 0;
        first.fModified = 0;
        FontError("Failed to read a file %s from disk??", {r.fPathInfo.Path + r.fPathInfo.FullName},
                  recNoError);
    }
}

void TBaseFontIndexerJob::LoadResource(int aIndex) {
    TResourceInformation& r = *fIndexData->fResInfo.at(size_t(aIndex));
    // Both hashes are taken before recognition, so a rejected file still has its signatures.
    r.fSignature1 = TSHA512Hash::HashBin(r.Data(), r.DataSize());
    r.fSignature2 = TMurmurHash2::Hash(r.Data(), r.DataSize(), TMurmurHash2::FontSeed);
    foundation::TByteReader stream(r.Data(), r.DataSize());
    // Only the first resource chooses the format and creates the information object; a second one
    // is fed to the same font.
    if (aIndex == 0) {
        const TFontFormatClass* cls = TFontFormats::FindSuitableFormat(stream);
        const std::string& fullName = fIndexData->fResInfo.at(0)->fPathInfo.FullName;
        size_t dot = fullName.rfind('.');
        std::string ext =
            dot == std::string::npos ? std::string() : foundation::LowerCase(fullName.substr(dot));
        if (!cls) {
            char hex[9] = "00000000";
            const uint8_t* p = r.Data();
            uint32_t first = 0;
            // Big-endian, with missing bytes as zero: 4F 4B alone gives "4F4B0000".
            for (size_t i = 0; i < 4; ++i)
                first = (first << 8) | (i < r.DataSize() ? p[i] : 0);
            std::snprintf(hex, sizeof hex, "%08X", first);
            fIndexData->fFont = std::make_unique<TInvalidFont>();
            FontError("Unknown magic byte signature \"%s\"", {std::string(hex)}, recNotAFontFile);
        }
        if (cls == &TRasterFont::Class()) {
            fIndexData->fFont = std::make_unique<TInvalidFont>();
            FontError("Ancient font format no longer supported", {}, recAncientFormat);
        }
        fIndexData->fFont = cls->Create();
        if (!cls->IsKnownFileExtension(ext))
            fIndexData->fFont->Integrity().AddIssue(
                "The file extension is not an official one for this font.", itWarning);
        std::unique_ptr<TFontFormatInformation> info =
            TFontFormatInformationFactory::CreateInstance(cls->ClassName);
        if (!info) RaiseFmt("FontInformation class not available for %s", {cls->ClassName});
        fIndexData->fFontInfo.push_back(std::move(info));
    }
    // The font reads the file's own contents rather than a second copy of them.
    fIndexData->fFont->LoadFromSharedMemory(r.SharedData(), r.DataSize(), aIndex, lfCharacterCount);
}

void TBaseFontIndexerJob::ExtractPostScript() {
    // The PFM at index 0 chose the format; its PFB is checked and hashed like the first file, then
    // joins the same font before extraction.
    if (fIndexData->fResInfo.size() != 2) FontError("Cannot find PFB file", {}, recPFMPFBMissing);
    CheckResource(1);
    LoadResource(1);
    fIndexData->fFontInfo.at(0)->ExtractFromFont(fIndexData->fFont.get());
}

void TBaseFontIndexerJob::ExtractCollection() {
    TFontFormatInformationList& infos = fIndexData->fFontInfo;
    // Taken out of the list so that the members stand in its place; the collection has no entry of
    // its own.
    std::unique_ptr<TFontFormatInformation> first = std::move(infos.at(0));
    infos.erase(infos.begin());
    first->ExtractFromFont(fIndexData->fFont.get());
    if (auto* ttc = dynamic_cast<TTTCInformation*>(first.get())) {
        for (auto& member : ttc->FontInfo())
            infos.push_back(std::move(member));
        ttc->FontInfo().clear();
    }
}

void TBaseFontIndexerJob::ExtractFont() {
    fIndexData->fFontInfo.at(0)->ExtractFromFont(fIndexData->fFont.get());
}

} // namespace service
