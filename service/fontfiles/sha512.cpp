/*
 * Hashes a buffer with one OpenSSL call and widens each digest byte to a UTF-16 unit.
 */
#include "service/fontfiles/sha512.h"

#include <openssl/sha.h>

namespace service {

std::u16string TSHA512Hash::HashBin(const void* aData, size_t aSize) {
    unsigned char digest[SHA512_DIGEST_LENGTH];
    static const unsigned char empty = 0;
    // With aSize 0 the pointer passed is that of a static byte, so aData may be null then.
    SHA512(aSize ? static_cast<const unsigned char*>(aData) : &empty, aSize, digest);
    std::u16string out(SHA512_DIGEST_LENGTH, u'\0');
    for (size_t i = 0; i < SHA512_DIGEST_LENGTH; ++i)
        out[i] = char16_t(digest[i]);
    return out;
}

} // namespace service
