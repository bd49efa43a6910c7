/*
 * Pins down the exchange file format from both ends: the exact bytes written, and what the reader
 * accepts, defaults or refuses. Documents go in as strings through Read or LoadFromStream; where
 * real files matter, a temporary folder holds them and disappears with its object. Malformed
 * documents are checked both for their message and for leaving no items behind. The last test
 * replays a stored fuzz corpus through a function included from the fuzz target's own source.
 */
#include "service/library/userdataexchange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace service;

namespace {

// Builds a document around the given items. The root and data element names can be replaced to
// test how the reader treats other names. The version is fixed at 2, which differs from the 1 an
// exchanger holds when it has read none.
std::string Document(const std::string& aItems, const std::string& aRoot = "DATA",
                     const std::string& aData = "LettrixData") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + aRoot + "><" + aData +
           "><Version>2</Version><Name>n</Name><FontItems>" + aItems + "</FontItems></" + aData + "></" +
           aRoot + ">";
}

TFontDataExchanger Read(const std::string& aText) {
    TFontDataExchanger exchanger;
    exchanger.LoadFromStream(aText);
    return exchanger;
}

// Owns a folder for one test and deletes it with all it holds when the test leaves its scope, also
// after a fatal assertion, which returns from the test function.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array, not a string literal.
        char pattern[] = "/tmp/udxchgXXXXXX";
        fPath = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(fPath); }
    std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FontDataExchanger, WritesTheDocumentByteForByte) {
    TFontDataExchanger exchanger;
    exchanger.FName = "Mine & \"yours\"";
    // The id 5 and the name Alpha do not reach the file; the UID is made of signature, size,
    // modification time and file index. ABCD, 4096 and -1 become 0000ABCD, 00001000 and FFFFFFFF,
    // and the index has four digits. The note has one lone LF and one CR LF, and each must come
    // out as a single CR LF.
    exchanger.AddFontExportData(5, "Alpha", 0, int32_t(0xABCD), 4096, -1, "a<b>&'c'\nnext\r\nlast", 7,
                                "Sans,Serif");
    exchanger.AddFontExportData(6, "Beta", 2, 1, 2, 3, "", -4, "");
    const std::string expected = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<DATA>\r\n"
                                 "  <LettrixData>\r\n"
                                 "      <Version>2</Version>\r\n"
                                 "      <Name>Mine &amp; &quot;yours&quot;</Name>\r\n"
                                 "      <FontItems>\r\n"
                                 "        <FontItem>\r\n"
                                 "          <UID>0000ABCD-00001000-FFFFFFFF-0000</UID>\r\n"
                                 "          <Note>a&lt;b&gt;&amp;&apos;c&apos;\r\nnext\r\nlast</Note>\r\n"
                                 "          <Rating>7</Rating>\r\n"
                                 "          <Tags>Sans,Serif</Tags>\r\n"
                                 "        </FontItem>\r\n"
                                 "        <FontItem>\r\n"
                                 "          <UID>00000001-00000002-00000003-0002</UID>\r\n"
                                 "          <Note></Note>\r\n"
                                 "          <Rating>-4</Rating>\r\n"
                                 "          <Tags></Tags>\r\n"
                                 "        </FontItem>\r\n"
                                 "      </FontItems>\r\n"
                                 "  </LettrixData>\r\n"
                                 "</DATA>\r\n";
    EXPECT_EQ(exchanger.SaveToStream(), expected);
    // An exchanger that has read no version holds 1, so exporting has set it to 2.
    EXPECT_EQ(exchanger.Version, 2);
}

TEST(FontDataExchanger, ItemsSurviveTheRoundTripWithLineBreaksAsCrLf) {
    TFontDataExchanger source;
    source.AddFontExportData(1, "Alpha", 3, -5, 70000, 1700000000, "x < y & z\nnext line", -2,
                             "Sans,Ünïcode");
    TFontDataExchanger copy;
    // Assign is expected to act like saving and loading again: the font id is lost and the lone LF
    // returns as CR LF.
    copy.Assign(source);
    ASSERT_EQ(copy.FontDataList().size(), 1u);
    const TFontDataItem& item = copy.FontDataList()[0];
    // The value travels as FFFFFFFB and must be read back as a signed number.
    EXPECT_EQ(item.Sig2, -5);
    EXPECT_EQ(item.Size, 70000);
    EXPECT_EQ(item.Modified, 1700000000);
    EXPECT_EQ(item.FileIndex, 3);
    EXPECT_EQ(item.Comment, "x < y & z\r\nnext line");
    EXPECT_EQ(item.Rating, -2);
    EXPECT_EQ(item.Tags, "Sans,Ünïcode");
    EXPECT_EQ(item.FontId, 0); // not in the file
    EXPECT_EQ(copy.Version, 2);
}

TEST(FontDataExchanger, ControlCharactersAreLeftOutSoTheFileStaysReadable) {
    TFontDataExchanger source;
    // The explicit length of 5 covers a, two control characters, a tab and b. XML allows the tab,
    // which stays; the other two are dropped, because a parser would refuse a file that holds
    // them.
    source.AddFontExportData(1, "", 0, 1, 2, 3, std::string("a\x01\x1F\tb", 5), 0, "");
    TFontDataExchanger copy;
    ASSERT_NO_THROW(copy.Assign(source));
    EXPECT_EQ(copy.FontDataList().at(0).Comment, "a\tb");
}

TEST(FontDataExchanger, ReadsNamesWithoutRegardToCaseAndSkipsWhatItDoesNotKnowAroundTheData) {
    // The element names come in mixed case, unknown elements and stray text stand beside the known
    // ones, and the name starts with three blanks. Those blanks count among the 32 characters, so
    // 29 are left after trimming.
    const std::string doc =
        "<!-- c --><data><Other/><lettrixdata><VERSION>3</VERSION>"
        "<name>   a name that is longer than thirty-two characters</name><fontitems>"
        "<fontitem><uid>A-B-C-D</uid><note>n</note><RATING>4</RATING><tags>t</tags></fontitem>"
        "<Something/>text<FontItem/></fontitems></lettrixdata></data>";
    TFontDataExchanger exchanger = Read(doc);
    EXPECT_EQ(exchanger.Version, 3);
    EXPECT_EQ(exchanger.Name(), "a name that is longer than th"); // first 32 characters, trimmed
    ASSERT_EQ(exchanger.FontDataList().size(), 2u);
    const TFontDataItem& first = exchanger.FontDataList()[0];
    EXPECT_EQ(first.Sig2, 0xA);
    EXPECT_EQ(first.FileIndex, 0xD);
    EXPECT_EQ(first.Rating, 4);
    const TFontDataItem& empty = exchanger.FontDataList()[1]; // missing elements keep their defaults
    EXPECT_EQ(empty.Rating, 0);
    EXPECT_EQ(empty.Tags, "");
    EXPECT_EQ(empty.Sig2, 0);
}

TEST(FontDataExchanger, AnotherRootElementReadsAsAFileWithoutItems) {
    // The items and the version inside a foreign root are not taken over, so the version stays 1
    // although the document says 2.
    TFontDataExchanger exchanger = Read(Document("<FontItem><UID>1-2-3-4</UID></FontItem>", "Fonts"));
    EXPECT_TRUE(exchanger.FontDataList().empty());
    EXPECT_EQ(exchanger.Version, 1);
}

TEST(FontDataExchanger, UidPartsReadAsHexadecimalOrZero) {
    // FFFFFFFF fills all 32 bits and so reads as -1. A part is read as a whole or as 0: in
    // 1-2-3-4-5 the index text is "4-5", which is no number.
    struct Case {
        const char* uid;
        int32_t sig2, size, modified, index;
    } cases[] = {
        {"0000ABCD-00001000-FFFFFFFF-0000", 0xABCD, 0x1000, -1, 0},
        {"abcd-1000-ff-1", 0xABCD, 0x1000, 0xFF, 1},
        {"nohyphen", 0, 0, 0, 0},
        {"12-rest", 0x12, 0, 0, 0},      // one "-": only the signature
        {"1-2-rest", 1, 2, 0, 0},        // two: signature and size
        {"XYZ-2-3-4", 0, 2, 3, 4},       // a part that is not hexadecimal reads as 0
        {"123456789-2-3-4", 0, 2, 3, 4}, // more than 8 digits
        {"-1-2-3", 0, 2, 0, 0},          // a leading "-" is not a separator: "-1" is no number
        {"1-2-3-4-5", 1, 2, 3, 0},       // the whole rest is the index
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TFontDataItem item;
        item.SetUID(c.uid);
        EXPECT_EQ(item.Sig2, c.sig2) << c.uid;
        EXPECT_EQ(item.Size, c.size) << c.uid;
        EXPECT_EQ(item.Modified, c.modified) << c.uid;
        EXPECT_EQ(item.FileIndex, c.index) << c.uid;
    }
}

TEST(FontDataExchanger, MalformedDocumentsRaiseTheirMessagesAndAddNoItem) {
    // A complete item in front of the faulty one shows that items already read are not kept either
    // when the document fails later.
    const std::string good = "<FontItem><UID>1-2-3-4</UID></FontItem>";
    struct Case {
        std::string text;
        std::string message; // the start of the message
    } cases[] = {
        {Document(good + "<FontItem><Comment>x</Comment></FontItem>"), "Unknown attribute <Comment>."},
        {"<DATA><LettrixData><Extra/></LettrixData></DATA>", "Unknown attribute <Extra>."},
        {"<DATA><LettrixData><Version>two</Version></LettrixData></DATA>",
         "'two' is not a valid integer value"},
        {Document(good + "<FontItem><Rating>1.5</Rating></FontItem>"), "'1.5' is not a valid integer value"},
        {Document("<FontItem><Rating>99999999999</Rating></FontItem>"),
         "'99999999999' is not a valid integer value"},
        {Document("<FontItem><Rating></Rating></FontItem>"), "'' is not a valid integer value"},
        {"<DATA><LettrixData><FontItems><FontItem>", "Invalid XML document"},
        {"not xml at all <", "Invalid XML document"},
    };
    for (const Case& c : cases) {
        TFontDataExchanger exchanger;
        try {
            exchanger.LoadFromStream(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const foundation::Exception& e) {
            EXPECT_EQ(e.Message().substr(0, c.message.size()), c.message) << c.text;
        }
        EXPECT_TRUE(exchanger.FontDataList().empty()) << c.text;
    }
}

TEST(FontDataExchanger, EntitiesAreNeverExpandedFromADocumentTypeDeclaration) {
    // xxe names an external file and lol refers to xxe twice. With expansion the note would hold
    // that file's text; without it the names themselves appear. &#x41; is A and &#66; is B, and
    // inside CDATA &x; is plain text.
    const std::string doc = "<?xml version=\"1.0\"?>\n"
                            "<!DOCTYPE DATA [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">"
                            "<!ENTITY lol \"&xxe;&xxe;\">]>\n"
                            "<DATA><LettrixData><FontItems><FontItem>"
                            "<Note>&xxe;|&lol;|&#x41;&#66;|&lt;&amp;|<![CDATA[<&x;>]]></Note>"
                            "</FontItem></FontItems></LettrixData></DATA>";
    TFontDataExchanger exchanger = Read(doc);
    ASSERT_EQ(exchanger.FontDataList().size(), 1u);
    // An entity reference gives its name; character and predefined references give their characters.
    EXPECT_EQ(exchanger.FontDataList()[0].Comment, "xxe|lol|AB|<&|<&x;>");
}

TEST(FontDataExchanger, EncodingComesFromTheDocument) {
    // The byte E9 is é in ISO-8859-1 and is not valid UTF-8 in this place, so the expected text
    // comes out only if the declared encoding is followed.
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DATA><LettrixData><FontItems>"
                         "<FontItem><Note>caf\xE9</Note></FontItem></FontItems></LettrixData></DATA>";
    EXPECT_EQ(Read(latin1).FontDataList().at(0).Comment, "café");
}

TEST(FontDataExchanger, SavedFileHasTheMarkPassesXmllintAndLoadsBack) {
    TempDir dir;
    TFontDataExchanger source;
    source.AddFontExportData(1, "Alpha", 1, 2, 3, 4, "note & <more>\nline", 5, "A,B");
    const std::string path = dir / "export.xml";
    source.SaveToFile(path);
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path(), path); // no temporary file is left

    // The shell looks for the tool first. A machine without it fails the test instead of passing
    // it with the check left out.
    if (system("command -v xmllint >/dev/null 2>&1") == 0)
        EXPECT_EQ(system(("xmllint --noout '" + path + "'").c_str()), 0);
    else
        ADD_FAILURE() << "xmllint is missing (package libxml2-utils)";

    TFontDataExchanger back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.FontDataList().size(), 1u);
    EXPECT_EQ(back.FontDataList()[0].Comment, "note & <more>\r\nline");
}

TEST(FontDataExchanger, FilesThatCannotBeWrittenOrReadRaise) {
    TempDir dir;
    TFontDataExchanger exchanger;
    exchanger.AddFontExportData(1, "", 0, 1, 2, 3, "", 0, "");
    EXPECT_THROW(exchanger.SaveToFile(dir / "missing/export.xml"), EFontDataExchangerException);
    EXPECT_THROW(exchanger.LoadFromFile(dir / "missing.xml"), EFontDataExchangerException);
    // A folder or a device can often be opened like a file, so a successful open is not enough;
    // /dev/zero in particular never ends.
    EXPECT_THROW(exchanger.LoadFromFile(dir.Path()), EFontDataExchangerException);  // a folder
    EXPECT_THROW(exchanger.LoadFromFile("/dev/zero"), EFontDataExchangerException); // not a regular file

    // Replacing an existing file leaves either the old or the whole new text, never a cut one.
    const std::string path = dir / "existing.xml";
    std::ofstream(path) << "old";
    exchanger.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), exchanger.SaveToStream());
}

// The exchange file fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/userdataexchange_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(FontDataExchanger, FuzzCorpusIsReadOrRefusedCleanly) {
    // Demands a result above 0, so a corpus folder that yields no input cannot pass as success.
    EXPECT_GT(
        testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("userdataexchange"), UserdataExchangeFuzz),
        0);
}
