// A font read from an image, which leaves out the tables read only for their size and checksum,
// reads as it does from the whole file: the same information and the same findings, for good files
// and damaged ones.
#include "testutil.h"

#include "service/fontfiles/fontimage.h"
#include "service/fontfiles/fontinformation.h"
#include "service/fontfiles/ttcinformation.h"
#include "service/payloads/fontsummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace service;

namespace {

constexpr TFontFormatLoadFlags kAllFlags = lfCharacterCount | lfCharacterInformation | lfExtendedNaming;

struct TImageRead {
    uint32_t Offset, Count;
};

// Loads aBytes whole, or through an image whose reads into itself go to aReads.
std::unique_ptr<TFontFormat> Load(const std::string& aBytes, bool aImage, TFontFormatLoadFlags aFlags,
                                  std::string& aError, std::vector<TImageRead>* aReads = nullptr,
                                  TFontImage* aKeep = nullptr) {
    TFontImage local;
    TFontImage& image = aKeep ? *aKeep : local;
    std::unique_ptr<TFontFormat> font;
    try {
        if (aImage) {
            std::vector<std::pair<uint32_t, const void*>> targets;
            image.Load(uint32_t(aBytes.size()), [&](uint32_t aOffset, void* aBuffer, uint32_t aCount) {
                ASSERT_LE(uint64_t(aOffset) + aCount, aBytes.size());
                std::memcpy(aBuffer, aBytes.data() + aOffset, aCount);
                targets.emplace_back(aOffset, aBuffer);
                if (aReads) aReads->push_back({aOffset, aCount});
            });
            // Reads elsewhere are the streamed sums, not part of the image.
            if (aReads)
                for (size_t i = aReads->size(); i-- > 0;)
                    if (targets[i].second != image.Bytes().get() + targets[i].first)
                        aReads->erase(aReads->begin() + std::ptrdiff_t(i));
            const TFontFormatClass* cls = image.Format();
            font = cls ? cls->Create() : std::make_unique<TInvalidFont>();
            font->LoadFromImage(image, 0, aFlags);
        } else {
            auto bytes =
                std::shared_ptr<uint8_t>(new uint8_t[aBytes.size() + 1], std::default_delete<uint8_t[]>());
            std::memcpy(bytes.get(), aBytes.data(), aBytes.size());
            const TFontFormatClass* cls =
                TFontFormats::FindSuitableFormat(foundation::TByteReader(bytes.get(), aBytes.size()));
            font = cls ? cls->Create() : std::make_unique<TInvalidFont>();
            font->LoadFromSharedMemory(bytes, aBytes.size(), 0, aFlags);
        }
    } catch (const std::exception& e) {
        aError = e.what();
    }
    return font;
}

// What a summary tells of the font: the error that ended the read, the findings, and the
// information of every face in its wire form.
std::string Report(const std::string& aBytes, bool aImage, TFontFormatLoadFlags aFlags) {
    std::string error;
    std::unique_ptr<TFontFormat> font = Load(aBytes, aImage, aFlags, error);
    std::string out = "error: " + error + "\n";
    if (!font) return out;
    out += "findings: " + font->Integrity().Issues() + "\n";
    if (!error.empty()) return out;
    std::unique_ptr<TFontFormatInformation> info =
        TFontFormatInformationFactory::CreateInstance(font->ClassName());
    if (!info) return out;
    try {
        info->ExtractFromFont(font.get());
    } catch (const std::exception& e) {
        return out + "information error: " + e.what() + "\n";
    }
    std::vector<std::unique_ptr<TFontInformation>> faces;
    if (auto* ttc = dynamic_cast<TTTCInformation*>(info.get()))
        for (auto& member : ttc->FontInfo())
            faces.push_back(std::move(member));
    else
        faces.push_back(std::move(info));
    for (auto& face : faces) {
        TFontSummary summary;
        summary.Blocks = BlockBit(sbFontInfo) | BlockBit(sbCMAPData) | BlockBit(sbExtendedNaming);
        summary.SetFontInfo(std::move(face));
        out += summary.Serialize();
    }
    return out;
}

std::string Fixture(const std::string& aName) {
    return testutil::ReadFile(std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName);
}

void ExpectSameReports(const std::string& aName, const std::string& aBytes) {
    for (TFontFormatLoadFlags flags : {TFontFormatLoadFlags(0), kAllFlags})
        EXPECT_EQ(Report(aBytes, true, flags), Report(aBytes, false, flags)) << aName << " flags " << flags;
}

uint32_t U32(const std::string& aBytes, size_t aAt) {
    return (uint32_t(uint8_t(aBytes[aAt])) << 24) | (uint32_t(uint8_t(aBytes[aAt + 1])) << 16) |
           (uint32_t(uint8_t(aBytes[aAt + 2])) << 8) | uint32_t(uint8_t(aBytes[aAt + 3]));
}

// The record of a table in the directory at aDirectory: offset and length; both 0 when absent.
std::pair<uint32_t, uint32_t> TableRecord(const std::string& aBytes, size_t aDirectory, const char* aTag) {
    const uint16_t count = uint16_t(U32(aBytes, aDirectory + 4) >> 16);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = aDirectory + 12 + 16 * size_t(i);
        if (aBytes.compare(at, 4, aTag) == 0) return {U32(aBytes, at + 8), U32(aBytes, at + 12)};
    }
    return {0, 0};
}

// Where the first table starts: what comes before is headers and directories.
size_t FirstTable(const std::string& aBytes) {
    std::vector<size_t> directories{0};
    if (aBytes.compare(0, 4, "ttcf") == 0) {
        directories.clear();
        for (uint32_t i = 0; i < U32(aBytes, 8); ++i)
            directories.push_back(U32(aBytes, 12 + 4 * size_t(i)));
    }
    size_t first = aBytes.size();
    for (size_t directory : directories) {
        const uint16_t count = uint16_t(U32(aBytes, directory + 4) >> 16);
        for (uint16_t i = 0; i < count; ++i)
            first = std::min<size_t>(first, U32(aBytes, directory + 12 + 16 * size_t(i) + 8));
    }
    return first;
}

} // namespace

TEST(FontImage, EveryFixtureAndSeedReadsAsFromTheWholeFile) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"/service/fontfiles/tests/data", "/service/fontfiles/fuzz/corpus"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(CORVANE_SOURCE_DIR) + folder))
            if (entry.path().extension() != ".py") files.push_back(entry.path());
    ASSERT_GE(files.size(), 10u);
    for (const auto& path : files)
        ExpectSameReports(path.filename().string(), testutil::ReadFile(path.string()));
}

TEST(FontImage, DamagedFilesReadAsFromTheWholeFile) {
    // Every byte of the headers and directories set to 0xFF, then to 0x00 where it was not; every
    // 37th byte of the rest flipped; and cuts at the places where reading stops.
    for (const char* name : {"dejavu-subset.ttf", "cantarell-subset.otf", "collection.ttc", "variable.ttf"}) {
        const std::string bytes = Fixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        const size_t tables = FirstTable(bytes);
        for (size_t at = 0; at < bytes.size(); at += at < tables ? 1 : 37) {
            std::string damaged = bytes;
            damaged[at] = char(damaged[at] == char(0xFF) ? 0x00 : 0xFF);
            ExpectSameReports(std::string(name) + " byte " + std::to_string(at), damaged);
        }
        for (size_t cut : {size_t(0), size_t(4), size_t(11), size_t(12), size_t(60), size_t(200),
                           bytes.size() / 2, bytes.size() - 1})
            ExpectSameReports(std::string(name) + " cut " + std::to_string(cut), bytes.substr(0, cut));
    }
}

TEST(FontImage, OutlinesAreSummedNotKept) {
    struct Case {
        const char* name;
        const char* outlines;
    } cases[] = {{"dejavu-subset.ttf", "glyf"}, {"cantarell-subset.otf", "CFF "}};
    for (const Case& c : cases) {
        std::string bytes = Fixture(c.name);
        const auto [offset, length] = TableRecord(bytes, 0, c.outlines);
        ASSERT_GT(length, 0u) << c.name;
        std::vector<TImageRead> reads;
        std::string error;
        TFontImage image;
        auto font = Load(bytes, true, kAllFlags, error, &reads, &image);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(error, "");
        for (const TImageRead& r : reads) {
            // The first bytes are read for the format test, whatever they hold.
            if (r.Offset == 0) continue;
            EXPECT_TRUE(r.Offset + r.Count <= offset || r.Offset >= offset + length)
                << c.name << ": read " << r.Offset << "+" << r.Count;
        }
        EXPECT_EQ(image.Checksums().count({offset, (uint64_t(length) + 3) & ~uint64_t(3)}), 1u) << c.name;
        // A damaged outline is found by its sum as from the whole file.
        bytes[offset + length / 2] = char(bytes[offset + length / 2] ^ 0x5A);
        const std::string report = Report(bytes, true, kAllFlags);
        EXPECT_NE(report.find(std::string("checksum for ") + c.outlines + " failed"), std::string::npos)
            << report;
        EXPECT_EQ(report, Report(bytes, false, kAllFlags));
    }
}

TEST(FontImage, TheWholeFileWhenAskedOrOfAnotherFormat) {
    for (const char* name : {"dejavu-subset.ttf", "testtypeone.pfm", "testtypeone.pfb"}) {
        const std::string bytes = Fixture(name);
        const bool sfnt = std::string(name).ends_with(".ttf");
        for (bool whole : {false, true}) {
            TFontImage image;
            image.Load(
                uint32_t(bytes.size()),
                [&](uint32_t aOffset, void* aBuffer, uint32_t aCount) {
                    std::memcpy(aBuffer, bytes.data() + aOffset, aCount);
                },
                whole);
            const bool same = std::memcmp(image.Bytes().get(), bytes.data(), bytes.size()) == 0;
            EXPECT_EQ(same, whole || !sfnt) << name << " whole " << whole;
            EXPECT_EQ(image.Checksums().empty(), whole || !sfnt) << name << " whole " << whole;
        }
    }
}
