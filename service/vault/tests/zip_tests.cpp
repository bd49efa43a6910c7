#include "service/vault/zip.h"

#include "vaulttestsupport.h"

#include <cstring>
#include <vector>

using namespace service;
using vaulttest::Pattern;
using vaulttest::ReadFileBytes;
using vaulttest::RunTool;
using vaulttest::WriteFileBytes;

namespace {

std::string MessageOf(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const foundation::Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// Little-endian 32-bit value at an offset of a byte string.
uint32_t At32(const std::string& aBytes, size_t aOffset) {
    uint32_t v;
    std::memcpy(&v, aBytes.data() + aOffset, 4);
    return v;
}

void Set32(std::string& aBytes, size_t aOffset, uint32_t aValue) {
    std::memcpy(aBytes.data() + aOffset, &aValue, 4);
}

class ZipTest : public ::testing::Test {
protected:
    vaulttest::TempFolder fDir;
    std::string fPath = fDir / "vault000.vlt";
};

TEST_F(ZipTest, NewArchiveIs4138BytesWithItsMetaEntryAt38) {
    TVaultDataFile file;
    ASSERT_TRUE(file.CreateNew(fPath));
    EXPECT_EQ(file.DataSize(), 4138u);
    EXPECT_EQ(file.MetaOffset(), 38u);
    EXPECT_EQ(file.GetFileSize(), 4138);
    EXPECT_EQ(file.MetaData().Version, 2);
    EXPECT_EQ(file.MetaData().Status, zmsActive);
    EXPECT_NE(file.GUID(), foundation::TGUID());

    const std::string bytes = ReadFileBytes(fPath);
    ASSERT_EQ(bytes.size(), 4138u);
    EXPECT_EQ(At32(bytes, 0), kZipEntrySignature);
    EXPECT_EQ(bytes.substr(30, 8), "__META__");
    EXPECT_EQ(At32(bytes, 4134), kZipEndSignature);
    EXPECT_EQ(GUIDToString(file.GUID()).size(), 38u);
}

TEST_F(ZipTest, EntriesRoundTripAndAnOutsideZipReaderAcceptsThem) {
    TVaultDataFile file;
    file.CreateNew(fPath);
    const std::string a = Pattern(5000, 1), b = Pattern(1, 2), empty;
    TVaultFileInfo ia, ib, ie;
    file.AddFile("%stream%a", a.data(), uint32_t(a.size()), ia);
    file.AddFile("%stream%b", b.data(), uint32_t(b.size()), ib);
    file.AddFile("%stream%a", empty.data(), 0, ie);
    EXPECT_EQ(ia.HeaderOffset, 4134u);
    EXPECT_EQ(ia.FileOffset, 4134u + 30 + 9);
    EXPECT_EQ(ib.HeaderOffset, ia.FileOffset + 5000);
    EXPECT_EQ(file.DataSize(), ie.FileOffset + 4);

    const std::string bytes = ReadFileBytes(fPath);
    EXPECT_EQ(bytes.substr(ia.FileOffset, a.size()), a);
    EXPECT_EQ(bytes.substr(ib.FileOffset, b.size()), b);

    int status = 0;
    const std::string list = RunTool("bsdtar -tvf - < '" + fPath + "' 2>&1", status);
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("__META__"), std::string::npos) << list;
    EXPECT_NE(list.find("%stream%b"), std::string::npos) << list;
    // Extraction checks every entry's CRC-32.
    const std::string all = RunTool("bsdtar -xOf - < '" + fPath + "' 2>&1", status);
    EXPECT_EQ(status, 0) << all.substr(all.size() > 200 ? all.size() - 200 : 0);
    EXPECT_EQ(all.size(), 4096 + a.size() + b.size());
    EXPECT_EQ(all.substr(4096, a.size()), a);
}

TEST_F(ZipTest, ReopensWithTheRecordedSizeAndKeepsAdding) {
    uint32_t size;
    {
        TVaultDataFile file;
        file.CreateNew(fPath);
        TVaultFileInfo info;
        const std::string a = Pattern(100, 3);
        file.AddFile("%stream%a", a.data(), 100, info);
        size = file.DataSize();
    }
    // Space reserved ahead is zero and not part of the archive.
    std::filesystem::resize_file(fPath, 1 << 20);
    TVaultDataFile file;
    ASSERT_TRUE(file.QuickLoadFromFile(fPath, size, true, 1));
    EXPECT_FALSE(file.ReadOnly());
    EXPECT_EQ(file.MetaOffset(), 38u);
    TVaultFileInfo info;
    file.AddFile("%stream%a", "xyz", 3, info);
    EXPECT_EQ(info.HeaderOffset, size - 4);
    bool abort = false, eod = false;
    uint32_t offset = 0;
    EXPECT_TRUE(file.CheckIntegrity(abort, offset, 10, eod));
    EXPECT_TRUE(eod);
}

TEST_F(ZipTest, DamagedOrForeignArchivesAreRefusedOnOpening) {
    TVaultDataFile made;
    made.CreateNew(fPath);
    TVaultFileInfo info;
    made.AddFile("%stream%a", "abcd", 4, info);
    const uint32_t size = made.DataSize();
    const std::string good = ReadFileBytes(fPath);

    struct Case {
        const char* Name;
        std::function<void(std::string&)> Damage;
        uint32_t RecordedSize;
        std::string Message;
    };
    std::string renamed = good;
    std::vector<Case> cases = {
        {"wrong first name", [](std::string& b) { b.replace(30, 8, "__DATA__"); }, size,
         "Archive is not a valid vault file"},
        {"bad signature", [](std::string& b) { Set32(b, 0, 0x12345678); }, size,
         "Archive \"vault000.vlt\" is corrupted (unexpected signature \"0x12345678\") at offset 0x00000000"},
        {"long name",
         [](std::string& b) {
             b[26] = 0;
             b[27] = 1;
         },
         size, "Archive is corrupted (filename too long)"},
        {"meta size", [](std::string& b) { Set32(b, 22, 4095); }, size,
         "Archive is either corrupted or a newer version"},
        {"short file", [](std::string& b) { b.resize(20); }, size,
         "Archive is corrupted (unexpected end of file"},
        {"short meta", [](std::string& b) { b.resize(1000); }, size,
         "Archive is corrupted (unexpected end of file)"},
        {"newer version", [](std::string& b) { b[38] = 3; }, size,
         "Archive is in newer (unsupported) format)"},
        {"recorded size off", [](std::string&) {}, size - 1,
         "Archive is corrupted (EOD marker not at expected position)"},
        {"recorded size beyond the file", [](std::string&) {}, size + 100,
         "Archive is corrupted (unexpected end of file)"},
        {"recorded size inside the meta", [](std::string&) {}, 40,
         "Archive is corrupted (unexpected end of file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = good;
        c.Damage(bytes);
        WriteFileBytes(fPath, bytes);
        TVaultDataFile file;
        EXPECT_EQ(MessageOf([&] { file.QuickLoadFromFile(fPath, c.RecordedSize, true, 1); }), c.Message);
        EXPECT_FALSE(file.Parsed());
    }
}

TEST_F(ZipTest, VersionOneMetaIsUpgradedAndClosedUnlessLast) {
    uint32_t size;
    {
        TVaultDataFile file;
        file.CreateNew(fPath);
        size = file.DataSize();
    }
    std::string bytes = ReadFileBytes(fPath);
    bytes[38] = 1;
    WriteFileBytes(fPath, bytes);
    for (bool last : {true, false}) {
        SCOPED_TRACE(last);
        WriteFileBytes(fPath, bytes);
        TVaultDataFile file;
        file.QuickLoadFromFile(fPath, size, last, 0);
        EXPECT_EQ(file.MetaData().Version, 2);
        EXPECT_EQ(file.ReadOnly(), !last);
        const std::string after = ReadFileBytes(fPath);
        EXPECT_EQ(after[38], 2);
        EXPECT_EQ(uint8_t(after[38 + 30]), last ? zmsActive : zmsClosed);
    }
}

TEST_F(ZipTest, ClosedArchiveRecordsItsStateAndRefusesWrites) {
    TVaultDataFile file;
    EXPECT_EQ(MessageOf([&] {
                  TVaultFileInfo i;
                  file.AddFile("x", "", 0, i);
              }),
              "Cannot add files to an unparsed Vault Archive!");
    file.CreateNew(fPath);
    TVaultFileInfo info;
    file.AddFile("%stream%a", "abc", 3, info);
    file.FinalizeArchive();
    EXPECT_TRUE(file.ReadOnly());
    EXPECT_EQ(file.MetaData().Status, zmsClosed);
    EXPECT_NE(file.MetaData().CloseSig, 0);
    EXPECT_EQ(file.MetaData().FileCount, 2u);
    EXPECT_EQ(file.MetaData().DataSize, file.DataSize());
    EXPECT_EQ(MessageOf([&] { file.AddFile("%stream%a", "abc", 3, info); }),
              "Cannot write to a read only Vault file!");

    TVaultDataFile reopened;
    reopened.QuickLoadFromFile(fPath, file.DataSize(), true, 1);
    EXPECT_TRUE(reopened.ReadOnly());
    EXPECT_EQ(reopened.MetaData().CloseSig, file.MetaData().CloseSig);
}

TEST_F(ZipTest, IntegrityWalkGoesInSlicesAndEndsAtTheEndMarker) {
    TVaultDataFile file;
    file.CreateNew(fPath);
    TVaultFileInfo info;
    for (int i = 0; i < 119; ++i)
        file.AddFile("%stream%a", "data", 4, info);
    bool abort = false, eod = false;
    uint32_t offset = 0;
    int calls = 0;
    while (!eod && calls < 10) {
        ASSERT_TRUE(file.CheckIntegrity(abort, offset, 50, eod));
        ++calls;
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(offset, file.DataSize() - 4);

    // An abort stops the walk where it is.
    abort = true;
    eod = false;
    offset = 0;
    EXPECT_TRUE(file.CheckIntegrity(abort, offset, 50, eod));
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(eod);
}

TEST_F(ZipTest, IntegrityWalkReportsDamage) {
    TVaultFileInfo first, second;
    uint32_t size;
    {
        TVaultDataFile file;
        file.CreateNew(fPath);
        file.AddFile("%stream%a", "abcdef", 6, first);
        file.AddFile("%stream%b", "gh", 2, second);
        size = file.DataSize();
    }
    const std::string good = ReadFileBytes(fPath);
    struct Case {
        const char* Name;
        std::function<void(std::string&)> Damage;
        std::string Message; // empty: the walk ends without an end marker (false)
    };
    std::vector<Case> cases = {
        {"damaged header", [&](std::string& b) { Set32(b, second.HeaderOffset, 0xDEADBEEF); },
         "Vault file \"vault000.vlt\" is corrupted (unexpected signature \"0xDEADBEEF\") at offset 0x" +
             foundation::Format("%.8x", {second.HeaderOffset})},
        {"size beyond the file", [&](std::string& b) { Set32(b, first.HeaderOffset + 22, 0x7FFFFFFF); },
         "Archive is corrupted (unexpected end of file"},
        {"name too long", [&](std::string& b) { b[first.HeaderOffset + 27] = 2; },
         "Archive is corrupted (filename too long)"},
        {"half a header", [&](std::string& b) { b.resize(second.HeaderOffset + 10); },
         "Archive is corrupted (unexpected end of file"},
        {"no end marker", [&](std::string& b) { b.resize(size - 4); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(fPath, good);
        TVaultDataFile file;
        file.QuickLoadFromFile(fPath, size, true, 2);
        // The damage comes after opening, as it would between two walks.
        std::string bytes = good;
        c.Damage(bytes);
        WriteFileBytes(fPath, bytes);
        bool abort = false, eod = false;
        uint32_t offset = 0;
        if (c.Message.empty()) {
            bool result = true;
            for (int i = 0; i < 5 && result && !eod; ++i)
                result = file.CheckIntegrity(abort, offset, 1, eod);
            EXPECT_FALSE(result);
            EXPECT_FALSE(eod);
            continue;
        }
        try {
            for (int i = 0; i < 5 && !eod; ++i)
                file.CheckIntegrity(abort, offset, 1, eod);
            ADD_FAILURE() << "no exception";
        } catch (const EVaultDataIntegrity& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST_F(ZipTest, AnAddThatNeverReachedTheIndexIsDroppedOnReopening) {
    uint32_t recorded;
    TVaultFileInfo kept;
    {
        TVaultDataFile file;
        file.CreateNew(fPath);
        file.AddFile("%stream%a", "kept", 4, kept);
        recorded = file.DataSize();
        TVaultFileInfo lost;
        file.AddFile("%stream%a", "lost", 4, lost); // the index never hears of it
    }
    {
        TVaultDataFile file;
        file.QuickLoadFromFile(fPath, recorded, true, 1);
        EXPECT_EQ(file.DataSize(), recorded);
        TVaultFileInfo next;
        file.AddFile("%stream%a", "next", 4, next);
        EXPECT_EQ(next.HeaderOffset, recorded - 4);
    }
    // A closed or earlier archive is not touched: there the mismatch is damage.
    TVaultDataFile other;
    EXPECT_EQ(MessageOf([&] { other.QuickLoadFromFile(fPath, recorded, false, 1); }),
              "Archive is corrupted (EOD marker not at expected position)");
}

TEST_F(ZipTest, RollBackPutsTheEndMarkerBack) {
    TVaultDataFile file;
    file.CreateNew(fPath);
    const uint32_t before = file.DataSize();
    TVaultFileInfo info;
    file.AddFile("%stream%a", "abc", 3, info);
    file.RollBack(before, 1);
    EXPECT_EQ(file.DataSize(), before);
    TVaultDataFile reopened;
    EXPECT_TRUE(reopened.QuickLoadFromFile(fPath, before, false, 1));
}

} // namespace
