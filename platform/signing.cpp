/*
 * Names the signer of a PE image, or gives nothing as soon as one check fails. The image's layout
 * leads to the PKCS#7 block in its certificate table, and the digest that block claims must equal
 * the one computed over the image. Then the signature over the claimed content is checked with the
 * signer's key, and last the signer's certificate is chained to a root. Each step rests on the one
 * before: digest ties file to content, signature ties content to certificate, chain ties
 * certificate to root. The shared state is the path of the trust file, kept under a lock.
 */
#include "platform/signing.h"

#include "platform/bytereader.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex gTrustLock;
std::string gTrustFile;

// Installers are far smaller; a larger file is not read at all.
constexpr uint64_t kMaxImageSize = uint64_t(1) << 30;

// Where the parts of a PE image that the signature leaves out lie.
struct TPeLayout {
    // All offsets count from the start of the image. After ParsePe succeeds they rise in the order
    // checksum, entry, table, which the subtractions in ImageDigest rely on.
    size_t ChecksumOffset = 0;
    size_t CertEntryOffset = 0; // the certificate table's data-directory entry (8 bytes)
    size_t CertOffset = 0;
    size_t CertSize = 0;
};

bool ParsePe(const std::string& aImage, TPeLayout& aLayout) {
    const size_t size = aImage.size();
    const TByteReader image(aImage);
    uint32_t pe = 0;
    if (size < 0x40 || aImage[0] != 'M' || aImage[1] != 'Z' || !image.ReadU32LEAt(0x3C, pe)) return false;
    // The first test keeps size - pe from wrapping. The 24 bytes are the 4-byte PE signature and
    // the 20-byte file header, after which the optional header starts.
    if (pe > size || size - pe < 24) return false;
    if (std::memcmp(aImage.data() + pe, "PE\0\0", 4) != 0) return false;
    uint16_t optSize = 0, magic = 0;
    if (!image.ReadU16LEAt(pe + 20, optSize)) return false;
    const size_t opt = size_t(pe) + 24;
    if (optSize > size - opt || optSize < 2 || !image.ReadU16LEAt(opt, magic)) return false;
    size_t countOffset, dirOffset;
    // PE32 (0x10B) and PE32+ (0x20B) differ in the width of some header fields, so the directory
    // count and the directories lie 16 bytes later in the second.
    if (magic == 0x10B) {
        countOffset = 92;
        dirOffset = 96;
    } else if (magic == 0x20B) {
        countOffset = 108;
        dirOffset = 112;
    } else {
        return false;
    }
    // The directory entry of the certificate table is the fifth; it must lie inside the header.
    if (optSize < dirOffset + 5 * 8) return false;
    uint32_t directoryCount = 0, certOffset = 0, certSize = 0;
    if (!image.ReadU32LEAt(opt + countOffset, directoryCount) || directoryCount < 5) return false;
    aLayout.ChecksumOffset = opt + 64;
    // Four entries of 8 bytes come first, so this is opt + 128 in PE32 and opt + 144 in PE32+.
    aLayout.CertEntryOffset = opt + dirOffset + 4 * 8;
    if (!image.ReadU32LEAt(aLayout.CertEntryOffset, certOffset) ||
        !image.ReadU32LEAt(aLayout.CertEntryOffset + 4, certSize))
        return false;
    aLayout.CertOffset = certOffset;
    aLayout.CertSize = certSize;
    if (aLayout.CertOffset == 0 || aLayout.CertSize < 8) return false;
    // A table that began before the end of its own directory entry would make the length of
    // ImageDigest's last span wrap around.
    if (aLayout.CertOffset < aLayout.CertEntryOffset + 8) return false;
    // The table closes the file: bytes after it would be outside the signature.
    if (aLayout.CertOffset > size || size - aLayout.CertOffset != aLayout.CertSize) return false;
    return true;
}

// One DER element: tag, and where its content lies.
struct TDer {
    uint8_t Tag = 0;
    size_t Start = 0;   // first byte of the element
    size_t Content = 0; // first byte of the content
    size_t Length = 0;  // content length
    size_t End() const { return Content + Length; }
};

// Reads the element at aPos without going past aEnd; the End() of the result is where a following
// sibling starts. The bytes 30 82 01 0A give tag 0x30, two length bytes, a length of 0x010A = 266
// and content that starts 4 bytes after the element.
bool ReadDer(const uint8_t* aData, size_t aEnd, size_t aPos, TDer& aDer) {
    if (aPos >= aEnd || aEnd - aPos < 2) return false;
    aDer.Start = aPos;
    aDer.Tag = aData[aPos++];
    if ((aDer.Tag & 0x1F) == 0x1F) return false; // multi-byte tags never occur here
    uint8_t first = aData[aPos++];
    size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        size_t count = first & 0x7F;
        // A count of zero is the indefinite form, which DER does not allow. Four length bytes at
        // most also keep the shifts below within range.
        if (count == 0 || count > 4 || aEnd - aPos < count) return false;
        for (size_t i = 0; i < count; ++i)
            length = length << 8 | aData[aPos++];
    }
    // aPos cannot be past aEnd here, so the subtraction does not wrap, and End() is known to stay
    // within the range.
    if (length > aEnd - aPos) return false;
    aDer.Content = aPos;
    aDer.Length = length;
    return true;
}

// The digest algorithm and value that the signed content claims for the image.
bool ReadIndirectData(const uint8_t* aData, size_t aSize, size_t& aInner, size_t& aInnerSize,
                      const EVP_MD*& aMd, std::string& aDigest) {
    TDer outer;
    // The outer SEQUENCE has to fill the buffer exactly; bytes left over after it make the content
    // invalid.
    if (!ReadDer(aData, aSize, 0, outer) || outer.Tag != 0x30 || outer.End() != aSize) return false;
    // A PKCS#7 signature covers the content without the outer tag and length, so just that range
    // is handed back for the signature check.
    aInner = outer.Content;
    aInnerSize = outer.Length;
    TDer data, digestInfo, algorithm, oid, digest;
    // The walk expects two SEQUENCEs, the second holding an algorithm SEQUENCE that begins with an
    // object identifier, followed by the digest as an OCTET STRING. Each element is read within
    // its parent's end, and a sibling starts where the one before it ended.
    if (!ReadDer(aData, outer.End(), outer.Content, data) || data.Tag != 0x30) return false;
    if (!ReadDer(aData, outer.End(), data.End(), digestInfo) || digestInfo.Tag != 0x30) return false;
    if (!ReadDer(aData, digestInfo.End(), digestInfo.Content, algorithm) || algorithm.Tag != 0x30)
        return false;
    if (!ReadDer(aData, algorithm.End(), algorithm.Content, oid) || oid.Tag != 0x06) return false;
    if (!ReadDer(aData, digestInfo.End(), algorithm.End(), digest) || digest.Tag != 0x04) return false;
    // The decoder wants the whole element with its tag and length, hence Start and not Content.
    const unsigned char* p = aData + oid.Start;
    ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &p, long(oid.End() - oid.Start));
    if (!object) return false;
    int nid = OBJ_obj2nid(object);
    ASN1_OBJECT_free(object);
    aMd = EVP_get_digestbynid(nid);
    if (!aMd) return false;
    aDigest.assign(reinterpret_cast<const char*>(aData + digest.Content), digest.Length);
    return true;
}

// The skipped fields change when a signature is added, so they cannot be part of the digest. With
// a PE32 header at pe = 0x80, opt is 0x98, the checksum lies at 0xD8 and the entry at 0x118: the
// spans hashed are 0 to 0xD7, 0xDC to 0x117, and 0x120 up to the table.
bool ImageDigest(const std::string& aImage, const TPeLayout& aLayout, const EVP_MD* aMd,
                 std::string& aDigest) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), aMd, nullptr) != 1) return false;
    const char* d = aImage.data();
    // Everything but the checksum, the certificate table's entry and the table itself.
    bool ok = EVP_DigestUpdate(ctx.get(), d, aLayout.ChecksumOffset) == 1 &&
              EVP_DigestUpdate(ctx.get(), d + aLayout.ChecksumOffset + 4,
                               aLayout.CertEntryOffset - aLayout.ChecksumOffset - 4) == 1 &&
              EVP_DigestUpdate(ctx.get(), d + aLayout.CertEntryOffset + 8,
                               aLayout.CertOffset - aLayout.CertEntryOffset - 8) == 1;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &length) != 1) return false;
    aDigest.assign(reinterpret_cast<const char*>(out), length);
    return true;
}

// Takes the first entry of that kind, as the search starts after index -1. An absent entry and one
// that cannot be converted both give an empty string. OpenSSL allocates the UTF-8 buffer, which
// has to be freed here.
std::string NameEntry(X509_NAME* aName, int aNid) {
    int index = X509_NAME_get_index_by_NID(aName, aNid, -1);
    if (index < 0) return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(aName, index));
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) return {};
    std::string text(reinterpret_cast<char*>(utf8), size_t(length));
    OPENSSL_free(utf8);
    return text;
}

std::string SimpleDisplayName(X509* aCert) {
    X509_NAME* subject = X509_get_subject_name(aCert);
    // The list is in order of preference; an empty entry falls through to the next.
    for (int nid :
         {NID_commonName, NID_organizationName, NID_organizationalUnitName, NID_pkcs9_emailAddress}) {
        std::string text = NameEntry(subject, nid);
        if (!text.empty()) return text;
    }
    return {};
}

// These deleters let unique_ptr own the OpenSSL objects, so that the early returns of
// SignerNameOfImage release them.
struct TP7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct TStoreFree {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct TStoreCtxFree {
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};

} // namespace

void SetSigningTrustFile(const std::string& aPemFile) {
    std::lock_guard<std::mutex> guard(gTrustLock);
    gTrustFile = aPemFile;
}

// Returns a copy made under the lock, so a later change of the trust file does not touch a check
// already under way.
std::string SigningTrustFile() {
    std::lock_guard<std::mutex> guard(gTrustLock);
    return gTrustFile;
}

std::optional<std::string> SignerNameOfImage(const std::string& aImage, const std::string& aPemFile) {
    TPeLayout layout;
    if (!ParsePe(aImage, layout)) return std::nullopt;

    // WIN_CERTIFICATE: length, revision 2.0, type PKCS#7 signed data, then the signature.
    const size_t cert = layout.CertOffset;
    const TByteReader image(aImage);
    uint32_t length = 0;
    uint16_t revision = 0, type = 0;
    if (!image.ReadU32LEAt(cert, length) || !image.ReadU16LEAt(cert + 4, revision) ||
        !image.ReadU16LEAt(cert + 6, type))
        return std::nullopt;
    // The length includes the 8 header bytes, so length - 8 cannot wrap, and the parse stays
    // within the table.
    if (length < 8 || length > layout.CertSize) return std::nullopt;
    if (revision != 0x0200 || type != 0x0002) return std::nullopt;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(aImage.data() + cert + 8);
    std::unique_ptr<PKCS7, TP7Free> p7(d2i_PKCS7(nullptr, &p, long(length - 8)));
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign || !p7->d.sign->contents) return std::nullopt;

    // The signed content names the image's digest.
    PKCS7* content = p7->d.sign->contents;
    ASN1_OBJECT* indirect = OBJ_txt2obj("1.3.6.1.4.1.311.2.1.4", 1);
    // Content of another type would not have the structure that ReadIndirectData walks.
    bool isIndirect = indirect && content->type && OBJ_cmp(content->type, indirect) == 0;
    ASN1_OBJECT_free(indirect);
    if (!isIndirect || !content->d.other || content->d.other->type != V_ASN1_SEQUENCE ||
        !content->d.other->value.sequence)
        return std::nullopt;
    // The sequence and its bytes belong to p7, which therefore has to live until the signature
    // check below has read them.
    const ASN1_STRING* sequence = content->d.other->value.sequence;
    const uint8_t* data = ASN1_STRING_get0_data(sequence);
    const size_t dataSize = size_t(ASN1_STRING_length(sequence));
    size_t inner = 0, innerSize = 0;
    const EVP_MD* md = nullptr;
    std::string claimed, actual;
    if (!ReadIndirectData(data, dataSize, inner, innerSize, md, claimed)) return std::nullopt;
    // The comparison covers the length too, so a claimed digest that is cut short does not match.
    if (!ImageDigest(aImage, layout, md, actual) || actual != claimed) return std::nullopt;

    // The signature over that content, by its signer's key.
    std::unique_ptr<X509_STORE, TStoreFree> store(X509_STORE_new());
    if (!store) return std::nullopt;
    // When a given PEM file cannot be loaded the check fails; it does not fall back to the
    // system's store.
    if (aPemFile.empty() ? X509_STORE_set_default_paths(store.get()) != 1
                         : X509_STORE_load_file(store.get(), aPemFile.c_str()) != 1)
        return std::nullopt;
    // One signer, whose certificate travels with the signature.
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7.get());
    if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) != 1) return std::nullopt;
    PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(infos, 0);
    if (!info || !info->issuer_and_serial) return std::nullopt;
    // The certificate found still belongs to p7 and must not be freed here.
    X509* signer = X509_find_by_issuer_and_serial(p7->d.sign->cert, info->issuer_and_serial->issuer,
                                                  info->issuer_and_serial->serial);
    if (!signer) return std::nullopt;
    BIO* signedData = BIO_new_mem_buf(data + inner, int(innerSize));
    if (!signedData) return std::nullopt;
    // Puts digest filters in front of signedData. Once this succeeds signedData is part of the
    // chain and is freed with it; on failure it has to be freed by itself.
    BIO* chain = PKCS7_dataInit(p7.get(), signedData);
    if (!chain) {
        BIO_free(signedData);
        return std::nullopt;
    }
    char buffer[4096];
    // Reading to the end drives the content through the digest filters. PKCS7_signatureVerify
    // takes the digest from them, so it has to come after this loop and before the chain is freed.
    while (BIO_read(chain, buffer, sizeof buffer) > 0) {
    }
    const bool signatureValid = PKCS7_signatureVerify(chain, p7.get(), info, signer) == 1;
    // The digest filters and, at the end of the chain, the signed data.
    for (BIO* b = chain; b;) {
        BIO* next = BIO_pop(b);
        BIO_free(b);
        b = next;
    }
    if (!signatureValid) return std::nullopt;

    // Its certificate chains to a trusted root and may sign code.
    std::unique_ptr<X509_STORE_CTX, TStoreCtxFree> ctx(X509_STORE_CTX_new());
    // The certificates that travel with the signature can serve as links of the chain, but the
    // root has to come from the store.
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, p7->d.sign->cert) != 1)
        return std::nullopt;
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
    if (X509_verify_cert(ctx.get()) != 1) return std::nullopt;
    // A certificate without the extended key usage extension passes; one that has it must list
    // code signing.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) &&
        !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
        return std::nullopt;

    std::string name = SimpleDisplayName(signer);
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> FileSignerName(const std::string& aPath) {
    // Opening at the end makes tellg give the size, so the position has to go back to 0 before the
    // read.
    std::ifstream in(aPath, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    std::streamoff size = in.tellg();
    // A failed tellg gives -1, which the first test catches before the cast to unsigned could make
    // it huge.
    if (size <= 0 || uint64_t(size) > kMaxImageSize) return std::nullopt;
    std::string image(size_t(size), '\0');
    in.seekg(0);
    if (!in.read(image.data(), size)) return std::nullopt;
    return SignerNameOfImage(image, SigningTrustFile());
}

} // namespace platform
