// Digests through OpenSSL's EVP interface.
#include "CommonDigest.h"

#include <openssl/evp.h>

unsigned char* CC_MD5(const void* data, CC_LONG len, unsigned char* md) {
    if (!md || (!data && len)) return nullptr;
    unsigned int size = 0;
    // When data is null and len is 0, EVP_Digest gets the address of a static byte instead, so it
    // is never handed a null pointer.
    static const unsigned char empty = 0;
    if (EVP_Digest(data ? data : &empty, len, md, &size, EVP_md5(), nullptr) != 1 || size != CC_MD5_DIGEST_LENGTH)
        return nullptr;
    return md;
}
