#include "evidence/sha256_hasher.h"

#include <openssl/evp.h>

sha256_hasher::sha256_hasher() : context(EVP_MD_CTX_new())
{
    failed = !context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;
}

sha256_hasher::~sha256_hasher()
{
    EVP_MD_CTX_free(context);
}

void sha256_hasher::add(QByteArrayView bytes)
{
    if (!failed && !bytes.isEmpty() && EVP_DigestUpdate(context, bytes.data(), size_t(bytes.size())) != 1)
        failed = true;
}

QByteArray sha256_hasher::hex() const
{
    if (failed)
        return QByteArray();
    // Finalise a copy: more bytes may still be added.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool ok =
        copy && EVP_MD_CTX_copy_ex(copy, context) == 1 && EVP_DigestFinal_ex(copy, digest, &size) == 1;
    EVP_MD_CTX_free(copy);
    if (!ok)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}
