#include "service/fontfiles/fontformats.h"

#include "service/fontfiles/memoryfile.h"
#include "service/fontfiles/postscript.h"
#include "service/fontfiles/sfntfont.h"
#include "service/fontfiles/ttcollection.h"

namespace service {

TFontFormat::TFontFormat() : fIntegrity(std::make_unique<TFontIntegrity>()) {}

TFontFormat::~TFontFormat() = default;

void TFontFormat::Clear() {
    fIntegrity->Clear();
}

void TFontFormat::LoadFromFile(const std::string& aFileName, int aIndex, TFontFormatLoadFlags aFlags) {
    TMemoryFile file;
    if (!file.LoadFromFile(aFileName)) return;
    LoadFromMemory(file.Memory(), file.Size(), aIndex, aFlags);
}

void TFontFormat::LoadFromStream(TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) {
    fLoadFlags = aFlags;
    DoLoadFromStream(aStream, aIndex, aFlags);
}

void TFontFormat::LoadFromMemory(const void* aMemory, size_t aSize, int aFileIndex, TFontFormatLoadFlags aFlags) {
    TByteReader stream(aMemory, aSize);
    LoadFromStream(stream, aFileIndex, aFlags);
}

const TFontFormatClass& TRasterFont::Class() {
    static const TFontFormatClass cls{
        "TRasterFont", "|",
        [](const TByteReader& s) { return s.Size() >= 2 && s.Memory()[0] == 'M' && s.Memory()[1] == 'Z'; },
        [](const std::string& e) { return e == ".fon"; },
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TRasterFont>(); }};
    return cls;
}

const TFontFormatClass& TInvalidFont::Class() {
    static const TFontFormatClass cls{"TInvalidFont", "", [](const TByteReader&) { return false; },
                                      [](const std::string&) { return false; },
                                      []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TInvalidFont>(); }};
    return cls;
}

const std::vector<const TFontFormatClass*>& TFontFormats::Classes() {
    // Registration order decides between formats whose tests could both hold.
    static const std::vector<const TFontFormatClass*> classes{&TTrueTypeFont::Class(), &TPostScriptFont::Class(),
                                                              &TOpenTypeFont::Class(), &TTrueTypeCollection::Class(),
                                                              &TRasterFont::Class()};
    return classes;
}

const TFontFormatClass* TFontFormats::FindSuitableFormat(const TByteReader& aStream) {
    for (const TFontFormatClass* c : Classes())
        if (c->CanLoadFromStream(aStream)) return c;
    return nullptr;
}

const TFontFormatClass* TFontFormats::FindClass(const std::string& aKey) {
    for (const TFontFormatClass* c : Classes())
        if (foundation::SameText(c->Key, aKey)) return c;
    return nullptr;
}

std::string FontRegistryName(const std::string& aFontName) {
    return aFontName + " (TrueType)";
}

} // namespace service
