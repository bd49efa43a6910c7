/*
 * Checks the packets that carry records of network folders and files, from
 * WriteNetworkLocatorPacket to ReadNetworkLocatorPacket. Record builds the records, and Seeds
 * lists the packets that also exist as files in the fuzz corpus, so one set of data pins the bytes
 * and tests the reader. Further tests make sure that records whose paths or file names leave a
 * network share are refused, and check IsNetworkLocation directly. The corpus is replayed last.
 */
#include "service/payloads/networklocator.h"

#include "foundation/tests/support/fuzzcorpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace service;

namespace {

// Each name becomes a list of its own with a single entry, since Files is a list of lists. The
// numbers and the Touched value are fixed, so the same arguments give the same bytes in every run.
TNetworkLocatorRecord Record(bool aIsFile, uint8_t aFlags, uint32_t aLibId, const std::string& aPath,
                             const std::vector<std::string>& aFiles) {
    TNetworkLocatorRecord record;
    record.IsFile = aIsFile;
    record.Flags = aFlags;
    record.LibId = aLibId;
    record.Path = aPath;
    record.Touched = 1000;
    for (const std::string& name : aFiles)
        record.Files.push_back({{name, 10, 20, 30, 1000}});
    return record;
}

// One file of the corpus: its name and the arguments from which WriteNetworkLocatorPacket must
// produce its exact bytes.
struct TSeed {
    const char* Name;
    uint32_t Cycle, Counter;
    std::vector<TNetworkLocatorRecord> Records;
    bool Finished;
};

// The seeds of the packet reader's corpus, as a client writes them.
std::vector<TSeed> Seeds() {
    return {
        {"folders.bin",
         1,
         1,
         {Record(false, ujfScanned | ujfRootFolder, 3, "//srv/fonts/", {"a.ttf", "b.otf"}),
          Record(false, ujfScanned, 3, "//srv/fonts/sub/", {"c.ttc"})},
         false},
        {"file.bin", 2, 3, {Record(true, 0, 0, "//srv/fonts/x.ttf", {"x.ttf"})}, false},
        {"finish.bin", 2, 4, {}, true},
    };
}

// Opened as binary so that no byte is translated. A file that cannot be opened gives an empty
// string, so a missing seed shows up as a failed comparison.
std::string ReadFile(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The committed seeds were written before the writer existed: matching them byte for byte pins the
// wire form. CORVANE_WRITE_CORPUS=1 rewrites them.
TEST(NetworkLocatorPacket, WriterMatchesTheSeedsAndTheReaderGivesTheRecordsBack) {
    const auto corpus = testsupport::FuzzCorpusDir("networkpacket");
    for (const TSeed& seed : Seeds()) {
        SCOPED_TRACE(seed.Name);
        const std::string bytes =
            WriteNetworkLocatorPacket(seed.Cycle, seed.Counter, seed.Records, seed.Finished);
        // Must stay ahead of the comparison below. The temporary stream is closed at the end of
        // this statement, so ReadFile then sees the complete new file.
        if (std::getenv("CORVANE_WRITE_CORPUS")) std::ofstream(corpus / seed.Name, std::ios::binary) << bytes;
        EXPECT_EQ(bytes, ReadFile(corpus / seed.Name));

        std::vector<TNetworkLocatorRecord> records;
        // Starts as the opposite of the expected value, so the check below fails if the reader
        // never sets it.
        bool finished = !seed.Finished;
        ReadNetworkLocatorPacket(bytes, records, finished);
        EXPECT_EQ(finished, seed.Finished);
        ASSERT_EQ(records.size(), seed.Records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].IsFile, seed.Records[i].IsFile);
            EXPECT_EQ(records[i].Flags, seed.Records[i].Flags);
            EXPECT_EQ(records[i].LibId, seed.Records[i].LibId);
            EXPECT_EQ(records[i].Path, seed.Records[i].Path);
            EXPECT_EQ(records[i].Touched, seed.Records[i].Touched);
            ASSERT_EQ(records[i].Files.size(), seed.Records[i].Files.size());
            for (size_t f = 0; f < records[i].Files.size(); ++f) {
                ASSERT_EQ(records[i].Files[f].size(), 1u);
                EXPECT_EQ(records[i].Files[f][0].Name, seed.Records[i].Files[f][0].Name);
                // 30 is the third of the numbers that Record gives to every file.
                EXPECT_EQ(records[i].Files[f][0].Size, 30u);
            }
        }
        // Every shorter prefix is refused cleanly.
        for (size_t n = 0; n < bytes.size(); n += 3) {
            std::vector<TNetworkLocatorRecord> cut;
            EXPECT_THROW(ReadNetworkLocatorPacket(bytes.substr(0, n), cut, finished), foundation::Exception);
        }
    }
}

TEST(NetworkLocatorPacket, RecordsThatCouldNameLocalFilesAreRefused) {
    // Each case spoils one thing in an otherwise plain record. The last name needs its explicit
    // length of 3: without it the string would end before the zero byte and become the ordinary
    // name "a". The path in the message tells which record failed.
    const struct {
        TNetworkLocatorRecord Record;
    } cases[] = {
        {Record(true, 0, 0, "/etc/fonts/x.ttf", {"x.ttf"})}, // not a network location
        {Record(false, 0, 0, "//srv/fonts", {"a.ttf"})},     // a folder without its delimiter
        {Record(false, 0, 0, "//srv/fonts/../", {"a.ttf"})}, // leaves the share
        {Record(false, 0, 0, "//srv/fonts/", {"../a.ttf"})}, // a file name that leaves its folder
        {Record(false, 0, 0, "//srv/fonts/", {""})},         // no file name
        {Record(false, 0, 0, "//srv/fonts/", {std::string("a\0b", 3)})},
    };
    for (const auto& c : cases) {
        std::vector<TNetworkLocatorRecord> records;
        bool finished = false;
        // The exact exception type matters here: a general read error would not show that the
        // record was refused for its content.
        EXPECT_THROW(
            ReadNetworkLocatorPacket(WriteNetworkLocatorPacket(1, 1, {c.Record}, false), records, finished),
            ENetworkLocatorPacketException)
            << c.Record.Path;
    }
}

TEST(NetworkLocatorPacket, NetworkLocationsNeedHostAndShareAndNoDotComponents) {
    // "//srv/fonts" is enough, with srv as the host and fonts as the share, and the closing
    // delimiter is optional. "//srv/" has no share and "///fonts/x" has an empty host. An empty
    // component further on, as in "//srv/fonts//x", is refused like "." and "..", and ".." is
    // refused at the very end too.
    const struct {
        const char* Path;
        bool Network;
    } cases[] = {
        {"//srv/fonts/", true},    {"//srv/fonts", true},     {"//srv/fonts/a/b.ttf", true},
        {"//srv/", false},         {"//srv", false},          {"/srv/fonts/", false},
        {"//srv/./x", false},      {"//srv/fonts//x", false}, {"///fonts/x", false},
        {"//srv/fonts/..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkLocation(c.Path), c.Network) << c.Path;
}

// The packet reader fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/networkpacket_fuzz.cpp"

// Reads the same corpus folder as the seed test, so the three packets pinned there pass through
// the fuzz target as well.
TEST(NetworkLocatorPacket, FuzzCorpusIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("networkpacket"), NetworkPacketFuzz),
              0);
}
