/*
 * Wraps libsodium behind Qt types: random secrets, SHA-256 digests and password hashes. Text is
 * converted to UTF-8 before it is hashed, so equal strings give equal digests on every machine.
 * The functions share no state beyond libsodium's own and one lazily made dummy hash.
 */
#include "crypto.h"

#include <sodium.h>

namespace velmora::service {

bool Crypto::init()
{
    // sodium_init() returns 1 when the library is already initialised, so a repeated call also
    // succeeds.
    return sodium_init() >= 0;
}

QByteArray Crypto::randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes;
}

QString Crypto::randomToken()
{
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Crypto::randomHex(int byteCount)
{
    return QString::fromLatin1(randomBytes(byteCount).toHex());
}

QString Crypto::randomDigits(int digits)
{
    QString code;
    code.reserve(digits);
    // randombytes_uniform() avoids the bias of a byte modulo 10, where 0 to 5 would come up 26
    // times in 256 and 6 to 9 only 25.
    for (int i = 0; i < digits; ++i)
        code.append(QChar(u'0' + char16_t(randombytes_uniform(10))));
    return code;
}

QByteArray Crypto::digest(const QString &token)
{
    const QByteArray text = token.toUtf8();
    QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(out.data()),
        reinterpret_cast<const unsigned char *>(text.constData()), quint64(text.size()));
    return out;
}

QByteArray Crypto::saltedDigest(const QByteArray &salt, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    crypto_hash_sha256_state state;
    // The salt goes in first; another order would no longer match the digests already stored.
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(salt.constData()), quint64(salt.size()));
    crypto_hash_sha256_update(
        &state, reinterpret_cast<const unsigned char *>(bytes.constData()), quint64(bytes.size()));
    QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

bool Crypto::equal(const QByteArray &a, const QByteArray &b)
{
    // sodium_memcmp() reads the same number of bytes from both sides, so the lengths must agree
    // first.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString Crypto::hashPassword(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The resulting string carries its own salt and cost limits, so verification needs no other
    // data. It fails when the memory for the hash cannot be had.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool Crypto::verifyPassword(const QString &hash, const QString &password)
{
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

void Crypto::burnVerification(const QString &password)
{
    // Made once, by whichever thread comes first (a static is initialised safely).
    static const QString dummyHash = hashPassword(randomToken());
    verifyPassword(dummyHash, password);
}

} // namespace velmora::service
