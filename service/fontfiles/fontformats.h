// The font format registry: a file's bytes are offered to every registered format class in
// registration order; the first that recognises them reads the file.
#pragma once

#include "foundation/bytereader.h"
#include "service/fontfiles/integrity.h"

#include "foundation/stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace service {

enum TFontFormatLoadFlag : uint32_t {
    lfCharacterCount = 1u << 0,
    lfCharacterInformation = 1u << 1,
    lfTableInfo = 1u << 2,
    lfExtendedNaming = 1u << 3,
};
using TFontFormatLoadFlags = uint32_t;

class TFontFormat;
class TFontImage;

// The checksums of table windows whose bytes a font's reader was not given, by the window's offset
// and padded length.
using TKnownChecksums = std::map<std::pair<uint32_t, uint64_t>, uint32_t>;

// A class reference of a font format: what the registry knows of a class without an object.
struct TFontFormatClass {
    const char* ClassName;
    const char* Key;
    bool (*CanLoadFromStream)(const foundation::TByteReader& aStream);
    bool (*IsKnownFileExtension)(const std::string& aFileExt);
    std::unique_ptr<TFontFormat> (*Create)();
};

class TFontFormat {
public:
    TFontFormat();
    TFontFormat(const TFontFormat&) = delete;
    TFontFormat& operator=(const TFontFormat&) = delete;
    virtual ~TFontFormat();

    virtual const TFontFormatClass& FormatClass() const = 0;
    const char* ClassName() const { return FormatClass().ClassName; }

    virtual void Clear();
    // A file that cannot be read leaves the object empty and records nothing.
    void LoadFromFile(const std::string& aFileName, int aIndex, TFontFormatLoadFlags aFlags);
    void LoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags);
    // Any stream: a memory stream is read in place, others are first copied whole into one.
    void LoadFromStream(foundation::TStream& aStream, int aIndex, TFontFormatLoadFlags aFlags);
    void LoadFromMemory(const void* aMemory, size_t aSize, int aFileIndex, TFontFormatLoadFlags aFlags);
    // Reads the bytes in place, without a copy: the font keeps its share of them.
    void LoadFromSharedMemory(std::shared_ptr<const uint8_t> aBytes, size_t aSize, int aFileIndex,
                              TFontFormatLoadFlags aFlags);
    // The same with the image's bytes, taking its checksums of the tables it left out.
    void LoadFromImage(const TFontImage& aImage, int aFileIndex, TFontFormatLoadFlags aFlags);

    // While loading from an image: its checksums; nullptr otherwise.
    const TKnownChecksums* KnownChecksums() const { return fKnownChecksums; }

    TFontIntegrity& Integrity() { return *fIntegrity; }
    const TFontIntegrity& Integrity() const { return *fIntegrity; }
    TFontFormatLoadFlags LoadFlags() const { return fLoadFlags; }

protected:
    virtual void DoLoadFromStream(foundation::TByteReader& aStream, int aIndex,
                                  TFontFormatLoadFlags aFlags) = 0;

    std::unique_ptr<TFontIntegrity> fIntegrity;
    TFontFormatLoadFlags fLoadFlags = 0;

private:
    // The bytes of every file loaded: tables keep views into them for the font's lifetime.
    std::vector<std::shared_ptr<const uint8_t>> fFileBuffers;
    const TKnownChecksums* fKnownChecksums = nullptr;
};

// A Windows raster font: recognised so that it is named, never read.
class TRasterFont : public TFontFormat {
public:
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }

protected:
    void DoLoadFromStream(foundation::TByteReader&, int, TFontFormatLoadFlags) override {}
};

// Carries the findings of a file that no format recognises or reads.
class TInvalidFont : public TFontFormat {
public:
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }

protected:
    void DoLoadFromStream(foundation::TByteReader&, int, TFontFormatLoadFlags) override {}
};

class TFontFormats {
public:
    // The registered classes in registration order.
    static const std::vector<const TFontFormatClass*>& Classes();
    // The first registered class that recognises the stream, or nullptr. Creates nothing.
    static const TFontFormatClass* FindSuitableFormat(const foundation::TByteReader& aStream);
    // By registry key, ignoring case; nullptr when the key is not registered.
    static const TFontFormatClass* FindClass(const std::string& aKey);
};

// The name under which an installed TrueType or OpenType font is registered.
std::string FontRegistryName(const std::string& aFontName);

} // namespace service
