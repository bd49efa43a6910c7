// Type 1 fonts: the PFM header, the PFB segments and eexec program, and the string helpers.
#include "testutil.h"

#include "service/fontfiles/octutils.h"
#include "service/fontfiles/postscript.h"
#include "service/fontfiles/postscriptinformation.h"
#include "service/fontfiles/type1utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

using namespace service;

namespace {

// Least significant byte first: 300 (0x012C) becomes 2C 01 00 00. The brace list builds the string
// from four chars, so zero bytes stay in it, which a C string would cut off.
std::string LE32(uint32_t v) {
    return {char(uint8_t(v)), char(uint8_t(v >> 8)), char(uint8_t(v >> 16)), char(uint8_t(v >> 24))};
}

// The segment header is six bytes: the 0x80 marker, the type and the little-endian data length.
// Type 1 holds clear text and type 2 the encrypted program. The end marker is type 3 and has no
// length, so the tests append it by hand as "\x80\x03".
std::string Segment(int aType, const std::string& aData) {
    return std::string{char(0x80), char(aType)} + LE32(uint32_t(aData.size())) + aData;
}

// The encrypting side of Type 1's eexec, so that tests can state the private part in plain text. A
// decrypting reader drops the first four plain bytes, hence the filler "abcd".
std::string Eexec(const std::string& aPlain) {
    uint16_t r = 55665;
    std::string out;
    for (unsigned char p : std::string("abcd") + aPlain) {
        // The high byte of the key masks the plain byte: the first key is 0xD971, so 'a' (0x61)
        // becomes 0x61 ^ 0xD9 = 0xB8.
        unsigned char c = uint8_t(p ^ (r >> 8));
        // The next key depends on the cipher byte, not the plain one, so a decrypter can follow
        // it. The u suffix makes the product unsigned; as int it could overflow. The cast keeps
        // the low 16 bits.
        r = uint16_t((c + r) * 52845u + 22719u);
        out += char(c);
    }
    return out;
}

// The version 002.500 is expected back as 2 * 1000 + 500 = 2500.
const char* kClear =
    "%!PS-AdobeFont-1.0\n/FontInfo 5 dict dup begin\n/version (002.500) readonly def\n"
    "/Notice () readonly def\n/isFixedPitch false def\nend readonly def\n/FontName /Clear def\n";
const std::string kCopyright = "/Copyright (Copyright \\251 2026) readonly def\n";
// The number after /CharStrings is what the tests expect as the glyph count.
const std::string kProgram = "dup /Private 8 dict dup begin /CharStrings 229 dict dup begin end";

// Loads the bytes on construction and keeps the text of an integrity error, so an empty message
// means that the load went through. The font stays available afterwards, also after a failure, for
// checks of its integrity log. Index 0 takes the bytes as a PFM, index 1 as a PFB.
struct TPfb {
    TPostScriptFont font;
    std::string bytes;
    std::string message;
    explicit TPfb(std::string aBytes, int aIndex = 1) : bytes(std::move(aBytes)) {
        try {
            font.LoadFromMemory(bytes.data(), bytes.size(), aIndex, 0);
        } catch (const EFontIntegrityException& e) {
            message = e.Message();
        }
    }
};

// Builds the smallest PFM the tests need: the header struct, then the face name and the PostScript
// name, both ended by a zero byte. Fields not set here are zero.
std::string Pfm(uint16_t aWeight, uint8_t aItalic, const std::string& aFace, uint16_t aSizeFields = 30) {
    TPFMSectionHeaderExt h{};
    h.dfType = 0x0081;
    h.dfWeight = aWeight;
    h.dfItalic = aItalic;
    h.dfSizeFields = aSizeFields;
    std::strcpy(h.dfCopyright, "Copyright test");
    // The face name is appended right behind the struct, so this offset holds as long as the
    // struct is 147 bytes long.
    h.dfFace = 147;
    // Offset of the PostScript name, past the face name and its zero byte: for "Face" it is 147 +
    // 4 + 1 = 152.
    h.dfDriverInfo = uint32_t(147 + aFace.size() + 1);
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    return s + aFace + '\0' + "PSName" + '\0';
}

} // namespace

// One font object takes both files in turn, the PFM at index 0 and the PFB at index 1, before the
// information is extracted from the pair.
TEST(Type1, FixtureMatchesT1disasm) {
    std::string pfm = testutil::ReadFile(CORVANE_TEST_DATA "/testtypeone.pfm");
    std::string pfb = testutil::ReadFile(CORVANE_TEST_DATA "/testtypeone.pfb");
    ASSERT_FALSE(pfm.empty());
    ASSERT_FALSE(pfb.empty());
    TPostScriptFont font;
    font.LoadFromMemory(pfm.data(), pfm.size(), 0, lfCharacterCount);
    font.LoadFromMemory(pfb.data(), pfb.size(), 1, lfCharacterCount);
    EXPECT_EQ(font.Integrity().IssueCount(), 0) << font.Integrity().Issues();
    TPostScriptFontInformation info;
    info.ExtractFromFont(&font);
    EXPECT_EQ(info.fFamily, "Test Type One");
    EXPECT_EQ(info.fSubFamily, "Regular");
    EXPECT_EQ(info.fFullFontName, "TestTypeOne");
    EXPECT_EQ(info.fPostScriptName, "TestTypeOne");
    EXPECT_EQ(info.fWeight, 400);
    EXPECT_EQ(info.fMonospaced, 'Y');
    EXPECT_EQ(info.fFontType, ftPostScript);
    EXPECT_EQ(info.fJoinedCopyright, "Copyright (c) 2026 Corvane tests. Test font \xC2\xA9");
    EXPECT_EQ(info.fCharCount, 3u);

    // The decrypted program as t1disasm shows it.
    int exitCode = 0;
    std::string text = testutil::Run({"/usr/bin/t1disasm", CORVANE_TEST_DATA "/testtypeone.pfb"}, exitCode);
    // The skip comes after the checks against fixed values, so those run even on a machine without
    // t1disasm.
    if (exitCode != 0) GTEST_SKIP() << "t1disasm not available";
    std::smatch m;
    // The match holds iterators into text, so text must stay alive and unchanged while the groups
    // are read.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("/FontName /(\\S+)")));
    EXPECT_EQ(font.ResourcePFBInfo.FontName, m[1].str());
    ASSERT_TRUE(std::regex_search(text, m, std::regex("/version \\((\\d+)\\.(\\d+)\\)")));
    // stoi reads base ten, so leading zeros as in 002 do not make the number octal.
    EXPECT_EQ(font.ResourcePFBInfo.FontVersion, uint32_t(std::stoi(m[1]) * 1000 + std::stoi(m[2])));
    ASSERT_TRUE(std::regex_search(text, m, std::regex("/CharStrings (\\d+) dict")));
    EXPECT_EQ(font.ResourcePFBInfo.GlyphCount, uint32_t(std::stoi(m[1])));
}

// A weight of 0 is reported as 400 and one of 1200 as 700. The style name joins weight and italic,
// and a font counts as regular when it is neither bold nor italic.
TEST(Type1, PfmHeaderRules) {
    struct Case {
        uint16_t weight;
        uint8_t italic;
        int reported;
        const char* subFamily;
        bool regular;
    } cases[] = {{0, 0, 400, "Regular", true},
                 {1200, 0, 700, "Bold", false},
                 {400, 1, 400, "Italic", false},
                 {700, 1, 700, "Bold Italic", false}};
    for (const Case& c : cases) {
        TPfb run(Pfm(c.weight, c.italic, "Face"), 0);
        ASSERT_EQ(run.message, "");
        EXPECT_EQ(run.font.SectionHeaderExt->Weight(), c.reported);
        EXPECT_EQ(run.font.SectionHeaderExt->SubFamily(), c.subFamily);
        EXPECT_EQ(run.font.SectionHeaderExt->IsRegular(), c.regular);
    }
    // A face name of 300 characters is cut to 256 and costs a warning, not the load.
    TPfb longFace(Pfm(400, 0, std::string(300, 'F')), 0);
    EXPECT_EQ(longFace.font.SectionHeaderExt->WindowsName().size(), 256u);
    EXPECT_EQ(longFace.font.Integrity().Issues(), "[W] TheFaceName too long");
    // The header is complete here; the value 28 in dfSizeFields alone makes it invalid.
    EXPECT_EQ(TPfb(Pfm(400, 0, "Face", 28), 0).message, "dfSizeFields not valid");
    // 100 bytes end inside the 147-byte header.
    EXPECT_EQ(TPfb(Pfm(400, 0, "Face").substr(0, 100), 0).message,
              "Failed to read PFM Section HeaderExt: Stream too short");
    // An index beyond the two files is no error, but nothing is read from the bytes either, so the
    // face name stays empty.
    TPfb third(Pfm(400, 0, "Face"), 2);
    EXPECT_EQ(third.message, "");
    EXPECT_EQ(third.font.SectionHeaderExt->WindowsName(), "");
}

TEST(Type1, PfbSegments) {
    // Encrypted once and as a whole, so that the split below cuts one continuous cipher stream.
    const std::string program = Eexec(kProgram);
    {
        TPfb run(Segment(1, kClear + kCopyright) + Segment(2, program) + "\x80\x03");
        ASSERT_EQ(run.message, "");
        EXPECT_EQ(run.font.ResourcePFBInfo.FontName, "Clear");
        EXPECT_EQ(run.font.ResourcePFBInfo.FontVersion, 2500u);
        EXPECT_EQ(run.font.ResourcePFBInfo.GlyphCount, 229u);
        EXPECT_EQ(run.font.ResourcePFBInfo.Copyright, "Copyright \xC2\xA9 2026");
        EXPECT_FALSE(run.font.ResourcePFBInfo.IsFixedPitch);
    }
    {
        // An eexec stream split over two binary segments decrypts as one.
        TPfb run(Segment(1, kClear) + Segment(2, program.substr(0, 17)) + Segment(2, program.substr(17)) +
                 "\x80\x03");
        EXPECT_EQ(run.message, "");
        // The cut at 17 falls behind the four filler bytes and "dup /Private ", well before
        // /CharStrings. The count is found only if the key carries on from the first segment and
        // no further bytes are dropped at the start of the second.
        EXPECT_EQ(run.font.ResourcePFBInfo.GlyphCount, 229u);
    }
    EXPECT_EQ(TPfb(Segment(1, std::string(kClear) + "/Blend 3") + "\x80\x03").message,
              "PostScript Multiple Master not supported!");
    // The count is accepted only in the form of a dict; the same number before "array" is refused.
    EXPECT_EQ(TPfb(Segment(1, kClear) + Segment(2, Eexec("/CharStrings 229 array")) + "\x80\x03").message,
              "Invalid glyph count");
    EXPECT_EQ(TPfb(Segment(1, kClear) + "\x7f\x01").message, "Invalid PFB segment header tag");
    EXPECT_EQ(TPfb(Segment(1, kClear) + "\x80\x07").message, "Invalid PFB segmnent header type");
    // 40 bytes are the six of the header and 34 of data, fewer than the length in the header
    // announces.
    EXPECT_EQ(TPfb(Segment(1, kClear).substr(0, 40)).message, "Failed to read PFB segment: Stream too short");
    // The end marker is required: without it the reader looks for another segment header and runs
    // out of bytes.
    EXPECT_EQ(TPfb(Segment(1, kClear)).message, "Failed to read PFB segment header: Stream too short");
    TPfb empty("", 1);
    EXPECT_EQ(empty.message, "Filesize (index 1) is 0 bytes");
    EXPECT_EQ(empty.font.Integrity().ErrorCode(), recZeroByteFile);
}

TEST(Type1, BadOctalEscapeIsRecordedAsDamage) {
    // The font text holds \389, where 8 and 9 are no octal digits, so the load must fail with an
    // integrity error instead of taking over a mangled notice.
    const std::string clear =
        "/FontInfo 2 dict dup begin /Notice (bad \\389 escape) def end /FontName /X def";
    TPfb run(Segment(1, clear) + Segment(2, Eexec(kProgram)) + "\x80\x03");
    EXPECT_EQ(run.message, "Invalid string for conversion to octal");
    EXPECT_TRUE(run.font.Integrity().ContainsErrors());
    EXPECT_EQ(run.font.Integrity().ErrorCode(), recIntegrityError);
}

// Each file is valid by itself and loads. The names, "PSName" and "Clear", are compared only when
// the information is extracted, so both loads stand outside the try block.
TEST(Type1, PfmAndPfbMustNameTheSameFont) {
    TPostScriptFont font;
    std::string pfm = Pfm(400, 0, "Face"); // PostScript name "PSName"
    std::string pfb = Segment(1, kClear) + Segment(2, Eexec(kProgram)) + "\x80\x03";
    font.LoadFromMemory(pfm.data(), pfm.size(), 0, 0);
    font.LoadFromMemory(pfb.data(), pfb.size(), 1, 0);
    TPostScriptFontInformation info;
    try {
        info.ExtractFromFont(&font);
        // Without this line an extraction that throws nothing would pass the test.
        FAIL() << "no mismatch found";
    } catch (const EFontIntegrityException& e) {
        EXPECT_EQ(e.Message(), "PFB PFM Mismatch!");
    }
}

// Equal texts appear once, a text that begins with the other replaces it, an empty one is left
// out, and unrelated ones are joined with " - ", the PFM's first.
TEST(Type1, JoinedCopyright) {
    struct Case {
        const char* pfm;
        const char* pfb;
        const char* joined;
    } cases[] = {{"Same", "Same", "Same"},
                 {"First sentence.", "First sentence. Second sentence.", "First sentence. Second sentence."},
                 {"", "Only PFB", "Only PFB"},
                 {"PFM text", "PFB text", "PFM text - PFB text"}};
    for (const Case& c : cases) {
        TPostScriptFont font;
        std::string pfm = Pfm(400, 0, "Face");
        std::memset(pfm.data() + 6, 0, 60);
        std::memcpy(pfm.data() + 6, c.pfm, std::strlen(c.pfm));
        // The font name must equal the PostScript name that Pfm writes, or the extraction ends
        // with the mismatch error.
        std::string clear =
            std::string("/FontInfo 2 dict dup begin /Notice (") + c.pfb + ") def end /FontName /PSName def";
        std::string pfb = Segment(1, clear) + Segment(2, Eexec(kProgram)) + "\x80\x03";
        font.LoadFromMemory(pfm.data(), pfm.size(), 0, 0);
        font.LoadFromMemory(pfb.data(), pfb.size(), 1, 0);
        TPostScriptFontInformation info;
        info.ExtractFromFont(&font);
        EXPECT_EQ(info.fJoinedCopyright, c.joined);
    }
}

// Linux's Type 1 fonts come without a PFM: the program alone, segmented or plain, names the font.
TEST(Type1, AProgramWithoutAPfmIsAFontOfItsOwn) {
    const std::string pfb = testutil::ReadFile(CORVANE_TEST_DATA "/testtypeone.pfb");
    const std::string pfa = testutil::ReadFile(CORVANE_TEST_DATA "/testtypeone.pfa");
    for (const std::string* bytes : {&pfb, &pfa}) {
        foundation::TByteReader stream(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        // This compares addresses: the search must return the very object that Class() refers to.
        EXPECT_EQ(TFontFormats::FindSuitableFormat(stream), &TPostScriptProgramFont::Class());
    }
    for (const char* ext : {".pfb", ".PFA", ".t1"})
        EXPECT_TRUE(TPostScriptProgramFont::Class().IsKnownFileExtension(ext)) << ext;
    // The content of a PFB leads to the program font, but its extension alone leads to no class.
    EXPECT_EQ(TFontFormats::FindClass(".pfb"), nullptr) << "a PFB beside its PFM is no font of its own";

    // The plain form's clear text may be edited without touching the encrypted part.
    auto edited = [&pfa](const std::string& aWeight, const std::string& aFull, const std::string& aAngle) {
        // Each call starts from a fresh copy of the plain file. New texts may differ in length, as
        // this form has no segment lengths that would have to match.
        std::string text = pfa;
        auto replace = [&text](const std::string& aOld, const std::string& aNew) {
            // If the fixture lacks the old text, find returns npos and replace throws
            // out_of_range, so an edit can't be lost unnoticed.
            text.replace(text.find(aOld), aOld.size(), aNew);
        };
        replace("/FullName (Test Type One)", "/FullName (" + aFull + ")");
        replace("/Weight (Regular)", "/Weight (" + aWeight + ")");
        replace("/ItalicAngle 0", "/ItalicAngle " + aAngle);
        return text;
    };
    // The edits vary weight, full name and angle separately. Angle -9.5 gives "Italic" though the
    // full name has no such word, and "Black" gives weight 900 with the style "Bold" when the full
    // name does not start with the family.
    struct Case {
        std::string bytes;
        const char* style;
        int weight;
        char regular, italic;
    } cases[] = {
        {pfb, "Regular", 400, 'Y', 'N'},
        {pfa, "Regular", 400, 'Y', 'N'},
        {edited("Bold", "Test Type One Bold Italic", "-12"), "Bold Italic", 700, 'N', 'Y'},
        {edited("Light", "Test Type One", "-9.5"), "Italic", 300, 'N', 'Y'},
        {edited("Black", "Other Name", "0"), "Bold", 900, 'N', 'N'},
    };
    for (const Case& c : cases) {
        TPostScriptProgramFont font;
        // A program font has a single file, so it is loaded at index 0, where TPostScriptFont
        // expects the PFM.
        font.LoadFromMemory(c.bytes.data(), c.bytes.size(), 0, lfCharacterCount);
        TPostScriptFontInformation info;
        info.ExtractFromFont(&font);
        EXPECT_EQ(info.fFontType, ftPostScript);
        EXPECT_EQ(info.fFamily, "Test Type One");
        EXPECT_EQ(info.fSubFamily, c.style) << c.style;
        // This holds for the edited cases too, so the value does not follow /FullName.
        EXPECT_EQ(info.fFullFontName, "TestTypeOne");
        EXPECT_EQ(info.fWeight, c.weight) << c.style;
        EXPECT_EQ(info.fRegular, c.regular) << c.style;
        EXPECT_EQ(info.fItalic, c.italic) << c.style;
        EXPECT_EQ(info.fSymbol, 'N');
        EXPECT_EQ(info.fVersion, 1002u);
        EXPECT_GT(info.fGlyphCount, 0u);
        EXPECT_NE(info.fJoinedCopyright.find("Corvane tests"), std::string::npos);
    }

    // Cut short, without its encrypted part, or without a name: damaged, never a font.
    const std::string noEexec = pfa.substr(0, pfa.find("eexec"));
    std::string noName = pfa;
    // The replacement has the same nine characters, so nothing else in the file moves and only the
    // name key is lost.
    noName.replace(noName.find("/FontName"), 9, "/FontNam_");
    for (const std::string& bytes : {pfb.substr(0, pfb.size() / 2), noEexec, noName}) {
        TPostScriptProgramFont font;
        // Loading and extraction stand in one block, so either step may be the one that refuses
        // the font.
        EXPECT_THROW(
            {
                font.LoadFromMemory(bytes.data(), bytes.size(), 0, 0);
                TPostScriptFontInformation info;
                info.ExtractFromFont(&font);
            },
            EFontIntegrityException);
    }
}

TEST(Type1Utils, StringsOctalsAndRegistryValues) {
    EXPECT_EQ(UnescapePostScriptString("a\\101b"), "aAb");
    // 9 can't begin an octal escape, so the backslash and the digit stay. In \389 below, the 3
    // does begin one and the broken escape is dropped whole.
    EXPECT_EQ(UnescapePostScriptString("a\\9b"), "a\\9b");
    EXPECT_EQ(UnescapePostScriptString("a\\\\b"), "a\\b");
    EXPECT_EQ(UnescapePostScriptString("\\(x\\)"), "(x)");
    EXPECT_EQ(UnescapePostScriptString("a\\389b"), "ab");
    EXPECT_EQ(UnescapePostScriptString("a\\qb"), "a\\qb");
    EXPECT_EQ(UnescapePostScriptString("end\\"), "end");
    EXPECT_EQ(UnescapePostScriptString("\\251"), "\xC2\xA9");
    EXPECT_EQ(OctToInt(""), 0u);
    // 7 * 64 + 7 * 8 + 7 = 511.
    EXPECT_EQ(OctToInt("777"), 511u);
    EXPECT_THROW(OctToInt("78"), EOctalConversion);

    // Copied into a string because setenv may invalidate the pointer that getenv returned. An
    // unset and an empty variable look alike here, and both end up unset.
    const std::string oldRoot = std::getenv("CORVANE_ROOT") ? std::getenv("CORVANE_ROOT") : "";
    setenv("CORVANE_ROOT", "/tmp/corvane-type1-root", 1);
    std::string paths;
    // With three entries the first is a marker and yields no path. Bare file names are placed in
    // the fonts directory under the root, and the two paths are joined by a bar.
    EXPECT_TRUE(Type1RegistryToPaths({"t", "ARIAL.PFM", "ARIAL.PFB"}, paths, true));
    EXPECT_EQ(paths, "/tmp/corvane-type1-root/fonts/ARIAL.PFM|/tmp/corvane-type1-root/fonts/ARIAL.PFB");
    // Two entries come without the marker. The absolute path is kept as it is, and with false as
    // the last argument the PFM path stands alone.
    EXPECT_TRUE(Type1RegistryToPaths({"/abs/a.pfm", "b.pfb"}, paths, false));
    EXPECT_EQ(paths, "/abs/a.pfm");
    EXPECT_FALSE(Type1RegistryToPaths({"one"}, paths, true));
    std::vector<std::string> list;
    // The way back: a path in the root's fonts directory shrinks to its file name, another path
    // stays whole, and the marker "T" is put in front.
    EXPECT_TRUE(PathsToType1Registry("/tmp/corvane-type1-root/fonts/A.PFM|/other/B.PFB", list));
    EXPECT_EQ(list, (std::vector<std::string>{"T", "A.PFM", "/other/B.PFB"}));
    EXPECT_FALSE(PathsToType1Registry("no bar", list));
    // The process's own root again, not the user's.
    if (oldRoot.empty())
        unsetenv("CORVANE_ROOT");
    else
        setenv("CORVANE_ROOT", oldRoot.c_str(), 1);
}
