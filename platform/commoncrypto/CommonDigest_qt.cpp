// Digests through QtCore's own MD5, so that the program links no crypto library for the one digest it needs.
#include "CommonDigest.h"

#include <QCryptographicHash>

#include <cstring>

unsigned char* CC_MD5(const void* data, CC_LONG len, unsigned char* md) {
    if (!md || (!data && len)) return nullptr;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (len) hash.addData(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(len)));
    const QByteArray digest = hash.result();
    if (digest.size() != CC_MD5_DIGEST_LENGTH) return nullptr;
    std::memcpy(md, digest.constData(), CC_MD5_DIGEST_LENGTH);
    return md;
}
