/*
 * Keeps one OpenSSL digest context; any failed step sets failed, after which add does nothing and
 * digest and hex give nothing. digest finalises a copy of the context, so bytes can still be added
 * after a hash is read.
 */
#include "evidence/sha256_hasher.h"

#include <openssl/evp.h>

#include <cstring>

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
    // Empty pieces are skipped without a call.
    if (!failed && !bytes.isEmpty() && EVP_DigestUpdate(context, bytes.data(), size_t(bytes.size())) != 1)
        failed = true;
}

QByteArray sha256_hasher::hex() const
{
    char digest_bytes[32];
    return digest(digest_bytes) ? QByteArray(digest_bytes, 32).toHex() : QByteArray();
}

bool sha256_hasher::digest(char* into32) const
{
    if (failed)
        return false;
    // Finalise a copy: more bytes may still be added.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool ok =
        copy && EVP_MD_CTX_copy_ex(copy, context) == 1 && EVP_DigestFinal_ex(copy, digest, &size) == 1;
    EVP_MD_CTX_free(copy);
    // A digest size other than 32 also counts as failure.
    if (!ok || size != 32)
        return false;
    std::memcpy(into32, digest, 32);
    return true;
}
