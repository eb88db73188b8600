#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::service {

// The service's use of libsodium: random secrets, token digests, password hashes.
// All of it may run on any thread (the password hashes run on workers).
class Crypto
{
public:
    // Must succeed once before anything else here is used.
    static bool init();

    static QByteArray randomBytes(int count);
    // 256 random bits as URL-safe Base64 without padding (43 characters).
    static QString randomToken();
    static QString randomHex(int byteCount);
    // A uniformly drawn decimal code of the given number of digits, with leading zeros.
    static QString randomDigits(int digits);

    // SHA-256 of a token's text: what the database keeps instead of the token.
    static QByteArray digest(const QString &token);
    // SHA-256 of a salt and a text (short codes are stored this way).
    static QByteArray saltedDigest(const QByteArray &salt, const QString &text);
    // Constant-time comparison; different lengths are simply unequal.
    static bool equal(const QByteArray &a, const QByteArray &b);

    // Argon2id hash in libsodium's self-describing string form; empty on failure.
    static QString hashPassword(const QString &password);
    static bool verifyPassword(const QString &hash, const QString &password);
    // Spends about the time of a verification, so a sign-in for an unknown
    // address takes as long as one with a wrong password.
    static void burnVerification(const QString &password);
};

} // namespace velmora::service
