/*
 * Exercises signer lookup on PE images, both from bytes in memory and from files on disk. Fixtures
 * are read whole into strings; the tests then change single bytes or header fields in copies and
 * check whether a signer name still comes back. Two small helpers decode the header, so that the
 * changes land on known fields. The in-memory calls take the trust file as an argument, while the
 * last test sets it beforehand through a separate call.
 */
#include "platform/signing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace platform;

namespace {

const std::string kDir = std::string(CORVANE_TEST_DATA) + "/signing/";

// A file that cannot be opened gives an empty string rather than an error, so tests check for that
// before they index into the image.
std::string ReadFixture(const std::string& aName) {
    std::ifstream in(kDir + aName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian value: bytes 80 01 00 00 give 0x180. Going through uint8_t keeps bytes of
// 0x80 and above from being sign-extended. There is no range check; pos + 3 must lie inside the
// string.
uint32_t Get32(const std::string& s, size_t pos) {
    return uint32_t(uint8_t(s[pos])) | uint32_t(uint8_t(s[pos + 1])) << 8 |
           uint32_t(uint8_t(s[pos + 2])) << 16 | uint32_t(uint8_t(s[pos + 3])) << 24;
}

// Where the signed image keeps its certificate table.
size_t CertTableOffset(const std::string& aImage) {
    // The field at 0x3C holds the PE header's offset. Its 4-byte signature and the 20-byte file
    // header come before the optional header, hence 24.
    size_t opt = Get32(aImage, 0x3C) + 24;
    // Data directories start at 96 in a 32-bit (PE32) optional header, and entry 4 of 8 bytes each
    // is the certificate table. Its address is a plain file offset, so it can index the string
    // directly.
    return Get32(aImage, opt + 96 + 4 * 8);
}

} // namespace

TEST(Signing, SignedImageNamesItsSignerWhenTheRootIsTrusted) {
    std::string image = ReadFixture("signed.exe");
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(SignerNameOfImage(image, kDir + "root.pem"), std::optional<std::string>("Corvane Testing"));
}

TEST(Signing, FilesWithoutAValidTrustedSignatureHaveNoSigner) {
    const std::string signedImage = ReadFixture("signed.exe");
    ASSERT_FALSE(signedImage.empty());
    const size_t table = CertTableOffset(signedImage);
    // A table at 0x400 or later guarantees that the byte changed at 0x200 lies before it and not
    // in the signature data.
    ASSERT_GT(table, 0x400u - 1);

    std::string codeChanged = signedImage;
    codeChanged[0x200] = char(0x90); // one byte of the signed code
    std::string checksumChanged = signedImage;
    // Offset 64 of the optional header is the image checksum. This row shows that a changed file
    // is not refused merely for being changed.
    checksumChanged[Get32(signedImage, 0x3C) + 24 + 64] ^= 0x01; // outside the digest: still valid
    std::string signatureChanged = signedImage;
    signatureChanged[signedImage.size() - 300] ^= 0x40;
    std::string trailing = signedImage + "appended";
    // The header still records the full table size, which now runs past the end of the data.
    std::string cut = signedImage.substr(0, signedImage.size() - 16);
    std::string notPe = signedImage;
    notPe[0] = 'X';

    struct Case {
        const char* what;
        std::string image;
        std::string trust;
        bool hasSigner;
    } cases[] = {
        {"unsigned", ReadFixture("unsigned.exe"), kDir + "root.pem", false},
        {"one code byte changed", codeChanged, kDir + "root.pem", false},
        {"checksum field changed", checksumChanged, kDir + "root.pem", true},
        {"signature bytes changed", signatureChanged, kDir + "root.pem", false},
        {"data after the table", trailing, kDir + "root.pem", false},
        {"table cut short", cut, kDir + "root.pem", false},
        {"not a PE file", notPe, kDir + "root.pem", false},
        {"signer from an unknown root", ReadFixture("untrusted.exe"), kDir + "root.pem", false},
        {"test root not trusted by the system", signedImage, "", false},
        {"empty", "", kDir + "root.pem", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignerNameOfImage(c.image, c.trust).has_value(), c.hasSigner) << c.what;
}

TEST(Signing, HostileHeaderFieldsAreRefusedWithoutReadingOutside) {
    std::string image = ReadFixture("signed.exe");
    ASSERT_FALSE(image.empty());
    const size_t opt = Get32(image, 0x3C) + 24;
    auto put32 = [](std::string& s, size_t pos, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[pos + size_t(i)] = char(v >> (8 * i));
    };
    // Each row spoils one field of an otherwise valid image, so a refusal can only come from that
    // field. Values near the 32-bit limit also catch wrapping sums: 0xFFFFFFF0 + 24 would become 8
    // in 32-bit arithmetic and look like a valid offset.
    struct Case {
        size_t pos;
        uint32_t value;
    } cases[] = {
        {0x3C, 0xFFFFFFF0},                   // PE header beyond the file
        {opt + 96 + 32, 0xFFFFFFF0},          // certificate table beyond the file
        {opt + 96 + 36, 0x7FFFFFFF},          // certificate table longer than the file
        {CertTableOffset(image), 0xFFFFFFFF}, // certificate record longer than its table
        {opt + 92, 2},                        // too few data directories
    };
    for (const Case& c : cases) {
        std::string changed = image;
        put32(changed, c.pos, c.value);
        EXPECT_FALSE(SignerNameOfImage(changed, kDir + "root.pem").has_value()) << c.pos;
    }
}

TEST(Signing, FileSignerUsesTheConfiguredTrustAndReadsFromDisk) {
    SetSigningTrustFile(kDir + "root.pem");
    EXPECT_EQ(FileSignerName(kDir + "signed.exe"), std::optional<std::string>("Corvane Testing"));
    EXPECT_FALSE(FileSignerName(kDir + "missing.exe").has_value());
    // The file accepted above must now be refused, so a result remembered from the first lookup
    // would fail here.
    SetSigningTrustFile("");
    EXPECT_FALSE(FileSignerName(kDir + "signed.exe").has_value());
}
