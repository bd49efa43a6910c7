// Content hashes and the indexer jobs.
#include "testutil.h"

#include "service/fontfiles/indexerjob.h"
#include "service/fontfiles/sha512.h"
#include "service/payloads/murmur.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace service;

namespace {

// Puts font bytes into in-memory resources, runs them through the indexer jobs and checks the
// result code, the integrity findings and the font objects that come out. Resource makes one such
// file, whose declared size can be set apart from its contents, and TJobRun moves a list of them
// into a job and executes it at once. The tests then read the finished data through TJobRun's
// accessors. The content hashes that the jobs store are checked on their own first.
std::unique_ptr<TResourceInformation> Resource(const std::string& aContents, const std::string& aName,
                                               std::optional<uint32_t> aSize = {}, uint64_t aTime = 1) {
    auto r = std::make_unique<TResourceInformation>();
    r->fSize = aSize.value_or(uint32_t(aContents.size()));
    r->fCreated = r->fModified = aTime;
    r->fPathInfo.FullName = aName;
    r->fPathInfo.Path = "/fonts/";
    if (!aContents.empty()) r->SetData(aContents.data(), uint32_t(aContents.size()));
    return r;
}

// The job has already run when the constructor returns, so a test that needs other flags in the
// index data, or the reindexer, has to build its job by hand.
struct TJobRun {
    TFontIndexerJob job;
    // The resources keep their order in fResInfo, which lets a test find the second file it pushed
    // at index 1.
    explicit TJobRun(std::vector<std::unique_ptr<TResourceInformation>> aResources)
        : job([&] {
              auto data = std::make_unique<TFontIndexData>();
              for (auto& r : aResources)
                  data->fResInfo.push_back(std::move(r));
              return data;
          }()) {
        job.Execute();
    }
    TFontIndexData& Data() { return job.IndexData(); }
    // A job that ended without a font gives an empty string here. Code() reads through fFont
    // directly and so needs a run that left a font behind.
    std::string Issues() { return Data().fFont ? Data().fFont->Integrity().Issues() : std::string(); }
    TIntegrityErrorCode Code() { return Data().fFont->Integrity().ErrorCode(); }
};

// The digest holds one byte in each char16_t, so the low eight bits are enough: 0xCF becomes "cf",
// and 64 units become 128 digits.
std::string Hex(const std::u16string& aDigest) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char16_t c : aDigest) {
        out += digits[(c >> 4) & 15];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

TEST(ContentHashes, Sha512EqualsSha512sum) {
    const std::string path = CORVANE_TEST_DATA "/dejavu-subset.ttf";
    std::string bytes = testutil::ReadFile(path);
    int exitCode = 0;
    // The tool prints the digest first and the file name after it, so the first 128 characters are
    // the 64 bytes in hex.
    std::string out = testutil::Run({"/usr/bin/sha512sum", path}, exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(Hex(TSHA512Hash::HashBin(bytes.data(), bytes.size())), out.substr(0, 128));
    // A null pointer with length 0 is valid input and gives the digest of the empty message, which
    // starts with 0xCF.
    std::u16string empty = TSHA512Hash::HashBin(nullptr, 0);
    ASSERT_EQ(empty.size(), 64u);
    EXPECT_EQ(empty[0], 0xCF);
}

TEST(ContentHashes, MurmurHash2A) {
    // Values from an independent implementation of the algorithm.
    struct Case {
        std::string data;
        uint32_t hash;
    } cases[] = {{"", 0x43D78304}, {"FONT", 0xD11EAB2F}, {"FONTS", 0x5619CAB1}, {"12345678", 0xE949F6F5}};
    for (const Case& c : cases)
        EXPECT_EQ(TMurmurHash2::Hash(c.data.data(), c.data.size(), TMurmurHash2::FontSeed), c.hash) << c.data;
    // A UTF-16 string is hashed by its little-endian bytes: u"FO" is 46 00 4F 00. The length 4 is
    // given outright because the literal holds zero bytes, where a string length function would
    // stop after the F.
    EXPECT_EQ(TMurmurHash2::HashString(u"FO", TMurmurHash2::FontSeed),
              TMurmurHash2::Hash("F\0O\0", 4, TMurmurHash2::FontSeed));
}

// Contents, declared size and time are varied separately, so that each row meets a different
// check. Eleven bytes are too few, while the 13 bytes of "Hello, world!" get as far as the
// signature test, whose message shows the first four bytes in hex, 48656C6C for "Hell".
TEST(IndexerJob, FileChecksEndTheJobWithTheirCodes) {
    struct Case {
        std::string contents;
        // Left empty, the size follows the contents. A set value makes the two disagree: 21
        // declared over 20 real bytes ends as a failed read, and 0x20000001 tests the upper limit
        // without half a gigabyte of data.
        std::optional<uint32_t> size;
        // Zero, together with size 0 and no contents, is how the missing file is expressed; the
        // other rows use 1.
        uint64_t time;
        std::string issue;
        TIntegrityErrorCode code;
    } cases[] = {
        {std::string(11, 'x'), {}, 1, "[E] Filesize is too small (11 bytes)", recZeroByteFile},
        {"", 0u, 0, "[E] File does not exist!", recFileNotFound},
        {std::string(20, 'x'), 0x20000001u, 1, "[E] Filesize is too large (536870913 bytes)",
         recNotAFontFile},
        {std::string(20, 'x'), 21u, 1, "[E] Failed to read a file /fonts/f.ttf from disk??",
         recIntegrityError},
        {"MZ" + std::string(100, '\0'),
         {},
         1,
         "[E] Ancient font format no longer supported",
         recAncientFormat},
        {"Hello, world!", {}, 1, "[E] Unknown magic byte signature \"48656C6C\"", recNotAFontFile},
    };
    for (Case& c : cases) {
        std::vector<std::unique_ptr<TResourceInformation>> res;
        res.push_back(Resource(c.contents, "f.ttf", c.size, c.time));
        TJobRun run(std::move(res));
        EXPECT_EQ(run.job.Result(), jrIntegrityError) << c.issue;
        EXPECT_EQ(run.Issues(), c.issue);
        EXPECT_EQ(run.Code(), c.code) << c.issue;
        // A refused file still leaves a font object of the invalid class, and that object carries
        // the finding and its code.
        EXPECT_STREQ(run.Data().fFont->ClassName(), "TInvalidFont");
    }
}

TEST(IndexerJob, IndexesAFontAndHashesItsContents) {
    std::string bytes = testutil::ReadFile(CORVANE_TEST_DATA "/dejavu-subset.ttf");
    std::vector<std::unique_ptr<TResourceInformation>> res;
    // The contents are TrueType under a .txt name. The mismatch has to stay a warning and must not
    // stop the indexing.
    res.push_back(Resource(bytes, "dejavu.txt"));
    TJobRun run(std::move(res));
    ASSERT_EQ(run.job.Result(), jrIndexSuccess) << run.Issues();
    EXPECT_NE(run.Issues().find("[W] The file extension is not an official one for this font."),
              std::string::npos);
    const TResourceInformation& r = *run.Data().fResInfo[0];
    EXPECT_EQ(r.fSignature1, TSHA512Hash::HashBin(bytes.data(), bytes.size()));
    EXPECT_EQ(r.fSignature2, TMurmurHash2::Hash(bytes.data(), bytes.size(), 0x464F4E54));
    ASSERT_EQ(run.Data().fFontInfo.size(), 1u);
    EXPECT_EQ(run.Data().fFontInfo[0]->fFamily, "DejaVu Sans");
    EXPECT_GT(run.Data().fFontInfo[0]->fCharCount, 0u);
    // The font parsed the file's own contents, not a second copy: both hold the one buffer (the
    // third share is the one asked for here).
    EXPECT_EQ(r.SharedData().use_count(), 3);

    // The same bytes as a file on the reindexer's road.
    auto data = std::make_unique<TFontIndexData>();
    // The right extension is used this time, and success has a code of its own, jrReIndexSuccess.
    data->fResInfo.push_back(Resource(bytes, "dejavu.ttf"));
    TFontReIndexerJob again(std::move(data));
    again.Execute();
    EXPECT_EQ(again.Result(), jrReIndexSuccess);

    auto hidden = std::make_unique<TFontIndexData>();
    // No resource is added, so the flag by itself has to decide the result.
    hidden->fNotAccessible = true;
    TFontIndexerJob notAccessible(std::move(hidden));
    notAccessible.Execute();
    EXPECT_EQ(notAccessible.Result(), jrNotAccessible);
}

TEST(IndexerJob, CollectionsGiveOneObjectPerFace) {
    std::vector<std::unique_ptr<TResourceInformation>> res;
    res.push_back(Resource(testutil::ReadFile(CORVANE_TEST_DATA "/collection.ttc"), "c.ttc"));
    TJobRun run(std::move(res));
    ASSERT_EQ(run.job.Result(), jrIndexSuccess) << run.Issues();
    auto& infos = run.Data().fFontInfo;
    // An assertion rather than an expectation, since the lines below index the list.
    ASSERT_EQ(infos.size(), 3u);
    // The type belongs to the face and not to the file: a CFF face sits between two TrueType ones
    // in the same collection.
    EXPECT_EQ(infos[0]->fFontType, ftOpenTypeCollectionTT);
    EXPECT_EQ(infos[1]->fFontType, ftOpenTypeCollectionCFF);
    EXPECT_EQ(infos[2]->fFontType, ftOpenTypeCollectionTT);
}

TEST(IndexerJob, VariableFontsExpandIntoOneObjectPerInstance) {
    std::vector<std::unique_ptr<TResourceInformation>> res;
    res.push_back(Resource(testutil::ReadFile(CORVANE_TEST_DATA "/variable.ttf"), "v.ttf"));
    TJobRun run(std::move(res));
    ASSERT_EQ(run.job.Result(), jrIndexSuccess) << run.Issues();
    auto& infos = run.Data().fFontInfo;
    ASSERT_EQ(infos.size(), 3u);
    struct Expected {
        const char* full;
        const char* family;
        const char* sub;
        int weight, width;
    } expected[] = {{"Varia Sans Regular", "Varia Sans Regular", "Regular", 400, 5},
                    {"Varia Sans Bold", "Varia Sans Regular", "Bold", 700, 5},
                    {"Varia Sans Light Condensed", "Varia Sans Light Condensed", "Light Condensed", 300, 3}};
    // Regular and Bold share the family "Varia Sans Regular" and differ in the subfamily. Light
    // Condensed takes its style into the family name too, which makes it a family of its own.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(infos[i]->fFullFontName, expected[i].full);
        EXPECT_EQ(infos[i]->fFamily, expected[i].family);
        EXPECT_EQ(infos[i]->fSubFamily, expected[i].sub);
        EXPECT_EQ(infos[i]->fWeight, expected[i].weight);
        EXPECT_EQ(infos[i]->fWidth, expected[i].width);
        EXPECT_EQ(infos[i]->fVariation, 'Y');
        // Embedding rights are the same for each instance, unlike names, weight and width.
        EXPECT_EQ(infos[i]->fEmbedding, infos[0]->fEmbedding);
    }

    std::vector<std::unique_ptr<TResourceInformation>> plain;
    plain.push_back(Resource(testutil::ReadFile(CORVANE_TEST_DATA "/variable-nostat.ttf"), "v.ttf"));
    TJobRun single(std::move(plain));
    // This file gives a single object, yet the job marks it 'Y'. Extraction alone leaves 'N' for
    // the same file, as the information tests check.
    ASSERT_EQ(single.Data().fFontInfo.size(), 1u);
    EXPECT_EQ(single.Data().fFontInfo[0]->fFullFontName, "Varia Sans Regular");
    EXPECT_EQ(single.Data().fFontInfo[0]->fVariation, 'Y');
}

TEST(IndexerJob, Type1FontsNeedTheirPfb) {
    std::string pfm = testutil::ReadFile(CORVANE_TEST_DATA "/testtypeone.pfm");
    std::string pfb = testutil::ReadFile(CORVANE_TEST_DATA "/testtypeone.pfb");
    std::vector<std::unique_ptr<TResourceInformation>> both;
    // The metrics file comes first and its outline file second; the result is one font described
    // from the pair.
    both.push_back(Resource(pfm, "TEST.PFM"));
    both.push_back(Resource(pfb, "TEST.PFB"));
    TJobRun run(std::move(both));
    ASSERT_EQ(run.job.Result(), jrIndexSuccess) << run.Issues();
    EXPECT_EQ(run.Data().fFontInfo[0]->fFamily, "Test Type One");
    EXPECT_EQ(run.Data().fFontInfo[0]->fGlyphCount, 3u);
    // The companion file is hashed as well, giving it a 64-unit digest of its own.
    EXPECT_EQ(run.Data().fResInfo[1]->fSignature1.size(), 64u);

    std::vector<std::unique_ptr<TResourceInformation>> alone;
    alone.push_back(Resource(pfm, "TEST.PFM"));
    TJobRun missing(std::move(alone));
    EXPECT_EQ(missing.job.Result(), jrIntegrityError);
    EXPECT_EQ(missing.Issues(), "[E] Cannot find PFB file");
    EXPECT_EQ(missing.Code(), recPFMPFBMissing);
}

// Every input of the fuzz target's corpus (seed files and past findings) reads without a fault.
TEST(IndexerJob, FuzzCorpusReadsWithoutFaults) {
    const std::string dir = CORVANE_TEST_DATA "/../../fuzz/corpus";
    DIR* d = opendir(dir.c_str());
    ASSERT_TRUE(d);
    int count = 0;
    while (dirent* e = readdir(d)) {
        // Skips the "." and ".." entries along with hidden files.
        if (e->d_name[0] == '.') continue;
        std::string bytes = testutil::ReadFile(dir + "/" + e->d_name);
        if (bytes.empty()) continue;
        std::vector<std::unique_ptr<TResourceInformation>> res;
        res.push_back(Resource(bytes, e->d_name));
        TJobRun run(std::move(res));
        // Damaged inputs may end with any finding. What counts is that the job came to a result
        // and the process survived.
        EXPECT_NE(run.job.Result(), jrNotRun) << e->d_name;
        ++count;
    }
    closedir(d);
    // Without this an empty directory would let the test pass with nothing read.
    EXPECT_GT(count, 0);
}
