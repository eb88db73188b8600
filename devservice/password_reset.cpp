/*
 * Takes a reset through three steps that share the reset_codes table: request() stores and sends a
 * code, verify() judges an entered one and uses it up, complete() stores the new password hash. A
 * code is open while used_at is null and its expiry lies ahead; setting used_at closes it, whether
 * it was replaced, spent or tried too often. The steps are separate because the hash is made
 * between verify() and complete(), which itself checks no code and relies on the caller having got
 * Done.
 */
#include "password_reset.h"

#include "accounts.h"
#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "outbox.h"
#include "service_config.h"
#include "token_issuer.h"

namespace velmora::service {

PasswordReset::PasswordReset(
    Database &db, Clock &clock, const ServiceConfig &config, Accounts &accounts, TokenIssuer &tokens, Outbox &outbox)
    : m_db(db)
    , m_clock(clock)
    , m_config(config)
    , m_accounts(accounts)
    , m_tokens(tokens)
    , m_outbox(outbox)
{ }

PasswordReset::Requested PasswordReset::request(const QString &email)
{
    const auto user = m_accounts.byEmail(email);
    if (!user)
        return Requested::NoAccount;
    const qint64 now = m_clock.nowMs();
    const QString code = Crypto::randomDigits(6);
    const QByteArray salt = Crypto::randomBytes(16);
    {
        // Closing the older codes and adding the new one belong together, so they share a
        // transaction. The block ends it before the message goes out.
        Database::Transaction tx(m_db);
        QSqlQuery q = m_db.query();
        if (!tx.ok()
            || !m_db.run(q, QStringLiteral("UPDATE reset_codes SET used_at = ? WHERE user_id = ? AND used_at IS NULL"),
                { now, user->id })
            || !m_db.run(q,
                QStringLiteral("INSERT INTO reset_codes (user_id, salt, code_hash, created_at, expires_at) "
                               "VALUES (?, ?, ?, ?, ?)"),
                { user->id, salt, Crypto::saltedDigest(salt, code), now, now + m_config.resetCodeTtlSecs * 1000 })
            || !tx.commit())
            return Requested::Failed;
    }
    // Whole minutes, rounded down: 600 seconds read as 10, 90 seconds as 1.
    const qint64 minutes = m_config.resetCodeTtlSecs / 60;
    // Sent only after the commit, so a code that reaches the owner is one that verify() can find.
    m_outbox.send(user->email, QStringLiteral("Your Velmora password reset code"),
        QStringLiteral("Your password reset code is %1.\nIt is valid for %2 minutes. If you did not ask to "
                       "reset your password, you can ignore this message.")
            .arg(code)
            .arg(minutes));
    return Requested::Sent;
}

PasswordReset::Verified PasswordReset::verify(const QString &email, const QString &code, int *triesLeft, qint64 *userId)
{
    *triesLeft = 0;
    *userId = 0;
    const auto user = m_accounts.byEmail(email);
    if (!user)
        return Verified::NoCode;
    const qint64 now = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    // A used or expired code is not selected at all, so the caller sees NoCode for it, the same as
    // for an unknown address.
    if (!m_db.run(q,
            QStringLiteral("SELECT id, salt, code_hash, attempts FROM reset_codes WHERE user_id = ? "
                           "AND used_at IS NULL AND expires_at > ? ORDER BY id DESC LIMIT 1"),
            { user->id, now }))
        return Verified::Failed;
    if (!q.next())
        return Verified::NoCode;
    const qint64 codeId = q.value(0).toLongLong();
    const QByteArray salt = q.value(1).toByteArray();
    const QByteArray hash = q.value(2).toByteArray();
    const int attempts = q.value(3).toInt();
    const int max = m_config.resetCodeMaxAttempts;

    QSqlQuery update = m_db.query();
    // Comes before the comparison, so a code that has reached the limit is refused even when it is
    // entered correctly.
    if (attempts >= max) {
        m_db.run(update, QStringLiteral("UPDATE reset_codes SET used_at = ? WHERE id = ?"), { now, codeId });
        return Verified::TooManyAttempts;
    }
    if (!Crypto::equal(Crypto::saltedDigest(salt, code), hash)) {
        // With a limit of 5 and 3 tries on record, a wrong code makes 4 and leaves 1. The next
        // wrong one makes 5, which closes the code and reports TooManyAttempts in place of zero
        // tries left.
        const int used = attempts + 1;
        if (used >= max) {
            m_db.run(update, QStringLiteral("UPDATE reset_codes SET attempts = ?, used_at = ? WHERE id = ?"),
                { used, now, codeId });
            return Verified::TooManyAttempts;
        }
        m_db.run(update, QStringLiteral("UPDATE reset_codes SET attempts = ? WHERE id = ?"), { used, codeId });
        *triesLeft = max - used;
        return Verified::WrongCode;
    }
    // Used up now, so a second request with the same code cannot also go on.
    if (!m_db.run(update, QStringLiteral("UPDATE reset_codes SET used_at = ? WHERE id = ? AND used_at IS NULL"),
            { now, codeId })
        || update.numRowsAffected() != 1)
        return Verified::Failed;
    *userId = user->id;
    return Verified::Done;
}

bool PasswordReset::complete(qint64 userId, const QString &passwordHash)
{
    // Looked up by id again, since the account may have changed while the password was being
    // hashed. The user is also needed for the address of the notice below.
    const auto user = m_accounts.byId(userId);
    if (!user || !m_accounts.setPasswordHash(userId, passwordHash))
        return false;
    // Whoever held the old password may hold a session too.
    m_tokens.revokeSessions(userId);
    m_outbox.send(user->email, QStringLiteral("Your Velmora password was reset"),
        QStringLiteral("The password of your Velmora account was reset with a code sent to this address. "
                       "Every device has been signed out."));
    return true;
}

} // namespace velmora::service
