#ifndef SHA256_HASHER_H
#define SHA256_HASHER_H

// SHA-256 over bytes given piece by piece (OpenSSL's EVP, which uses the processor's SHA instructions).

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

class sha256_hasher
{
  public:
    sha256_hasher();
    ~sha256_hasher();
    sha256_hasher(const sha256_hasher&) = delete;
    sha256_hasher& operator=(const sha256_hasher&) = delete;

    void add(QByteArrayView bytes);
    // Lower-case hex of the bytes added so far (more may follow); empty when hashing failed.
    QByteArray hex() const;
    // The 32 bytes of the SHA-256 of the bytes added so far; false when hashing failed.
    bool digest(char* into32) const;

  private:
    evp_md_ctx_st* context;
    bool failed;
};

#endif
