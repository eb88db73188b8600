/*
 * Answers the three password requests: ask for a reset code, set a new password with that code,
 * and change the password while signed in. Each handler first reads its fields and returns the
 * prepared failure if one is unfit. Hashing goes to the workers, so the last two can answer
 * through ApiResponse::later() and finish in a callback. A change also passes through the keyed
 * queue, so that limiter, stored hash and result are handled for one attempt before the next of
 * that account begins. The limiters in the context carry state from one request to the next.
 */
#include "password_routes.h"

#include "accounts.h"
#include "authenticator.h"
#include "clock.h"
#include "crypto.h"
#include "keyed_queue.h"
#include "outbox.h"
#include "password_hasher.h"
#include "password_reset.h"
#include "rate_limiter.h"
#include "request_input.h"
#include "router.h"
#include "service_context.h"
#include "token_issuer.h"

#include <QDebug>

namespace velmora::service {

namespace {

using Presence = RequestInput::Presence;
const int kMaxEmailLength = 320;
const int kMaxPassword = Accounts::kMaxPasswordLength;

// The wait goes into the Retry-After header as a number of seconds, and the text is for the user.
ApiResponse tooMany(const QString &message, qint64 retryAfterSecs)
{
    return ApiResponse::error(429, message).withHeader("Retry-After", QByteArray::number(retryAfterSecs));
}

ApiResponse forgotPassword(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto body = RequestInput::object(request, &failure);
    QString email;
    if (!body
        || !RequestInput::text(*body, QStringLiteral("email"), &email, &failure, Presence::Required, kMaxEmailLength))
        return failure;
    // Normalized before the limiter sees it, so spellings that normalize to the same address share
    // one count.
    email = Accounts::normalizeEmail(email);
    if (!Accounts::isValidEmail(email))
        return ApiResponse::error(400, QStringLiteral("Enter a valid email address."));

    const qint64 now = ctx.clock.nowMs();
    if (ctx.resetRequests.blocked(email, now)) {
        return tooMany(QStringLiteral("Too many code requests for this address. Try again later."),
            ctx.resetRequests.retryAfterSecs(email, now));
    }
    // Recorded before the account is looked up, so addresses without an account are limited just
    // like the others and the limit gives no hint either.
    ctx.resetRequests.record(email, now);
    switch (ctx.passwordReset.request(email)) {
    case PasswordReset::Requested::Failed:
        return ApiResponse::error(500, QStringLiteral("Could not send a code. Try again."));
    case PasswordReset::Requested::NoAccount:
        qInfo().noquote() << "[Service] reset code asked for an address without an account; nothing sent";
        break;
    case PasswordReset::Requested::Sent:
        break;
    }
    // The same answer either way, so the reply does not tell which addresses have accounts.
    return ApiResponse::json(200,
        QJsonObject{ { QStringLiteral("detail"),
            QStringLiteral("If an account uses this address, a 6-digit code has "
                           "been sent to it.") } });
}

ApiResponse verifyOtp(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto body = RequestInput::object(request, &failure);
    QString email, code, password, confirm;
    // The chain stops at the first field that fails, and failure then holds the answer for that
    // field.
    if (!body
        || !RequestInput::text(*body, QStringLiteral("email"), &email, &failure, Presence::Required, kMaxEmailLength)
        || !RequestInput::text(*body, QStringLiteral("code"), &code, &failure, Presence::Required, 32)
        || !RequestInput::text(
            *body, QStringLiteral("new_password"), &password, &failure, Presence::Required, kMaxPassword)
        || !RequestInput::text(
            *body, QStringLiteral("confirm_password"), &confirm, &failure, Presence::Required, kMaxPassword))
        return failure;
    // The new password is judged before the code is. verify() counts wrong tries and uses up a
    // right code, so a mistyped confirmation must not get that far.
    const QString problem = Accounts::passwordProblem(password);
    if (!problem.isEmpty())
        return ApiResponse::error(400, problem);
    if (password != confirm)
        return ApiResponse::error(400, QStringLiteral("Passwords do not match."));

    int triesLeft = 0;
    qint64 userId = 0;
    // Spaces around a pasted code are removed, so they do not cost a try.
    switch (ctx.passwordReset.verify(email, code.trimmed(), &triesLeft, &userId)) {
    case PasswordReset::Verified::Done:
        // The code is already used up here. The callbacks run after this function has returned, so
        // they hold copies of its locals; only ctx is held by reference and must outlive the work.
        return ApiResponse::later([&ctx, userId, password, email](ApiResponse::Deliver deliver) {
            ctx.hasher.hash(password, [&ctx, userId, email, deliver](const QString &hash) {
                // An empty hash means that hashing failed; the test comes first so that it is not
                // stored as the password.
                if (hash.isEmpty() || !ctx.passwordReset.complete(userId, hash)) {
                    deliver(ApiResponse::error(500, QStringLiteral("Could not reset the password. Try again.")));
                    return;
                }
                // The owner of the address proved it: the failed sign-ins that
                // locked the account (perhaps why the password was reset) no
                // longer count against the new password.
                ctx.loginByEmail.reset(Accounts::normalizeEmail(email));
                deliver(ApiResponse::json(200,
                    QJsonObject{ { QStringLiteral("detail"),
                        QStringLiteral("Your password has been reset. You can now sign in.") } }));
            });
        });
    case PasswordReset::Verified::NoCode:
        return ApiResponse::error(400, QStringLiteral("Invalid or expired code. Request a new one."));
    case PasswordReset::Verified::WrongCode:
        // Reads "1 try left" for one and "2 tries left" for two.
        return ApiResponse::error(400,
            QStringLiteral("Invalid code. %1 %2 left.")
                .arg(triesLeft)
                .arg(triesLeft == 1 ? QStringLiteral("try") : QStringLiteral("tries")));
    case PasswordReset::Verified::TooManyAttempts:
        return ApiResponse::error(400, QStringLiteral("Too many wrong codes. Request a new code."));
    case PasswordReset::Verified::Failed:
        // Leaves the switch for the shared error answer below it.
        break;
    }
    return ApiResponse::error(500, QStringLiteral("Could not reset the password. Try again."));
}

ApiResponse changePassword(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    // Signing in is checked before the body is read, so a request without a valid session learns
    // nothing about its fields.
    if (!principal)
        return failure;
    const auto body = RequestInput::object(request, &failure);
    QString current, password, confirm;
    if (!body
        || !RequestInput::text(
            *body, QStringLiteral("current_password"), &current, &failure, Presence::Required, kMaxPassword)
        || !RequestInput::text(
            *body, QStringLiteral("new_password"), &password, &failure, Presence::Required, kMaxPassword)
        || !RequestInput::text(
            *body, QStringLiteral("confirm_password"), &confirm, &failure, Presence::Required, kMaxPassword))
        return failure;

    // The account id is the key, so the sessions of one account share a queue and a count of wrong
    // passwords.
    const QString key = QString::number(principal->userId);
    const qint64 userId = principal->userId;
    const qint64 sessionId = principal->sessionId;
    // A problem with the new password is only noted here and reported once the current password
    // has matched. Answering at once would let such a request skip the limiter and the password
    // check. The first problem found is the one kept.
    QString problem = Accounts::passwordProblem(password);
    if (problem.isEmpty() && password != confirm)
        problem = QStringLiteral("Passwords do not match.");
    if (problem.isEmpty() && password == current)
        problem = QStringLiteral("The new password must differ from the current one.");
    // Carries both results out of a single piece of work, so checking the old password and hashing
    // the new one need one trip to the workers.
    struct Checked {
        bool matches = false;
        QString newHash; // made only when the change can go ahead
    };
    // Changes of one account are judged one after another, as if they had come one by one.
    return ApiResponse::later([=, &ctx](ApiResponse::Deliver deliver) {
        // The prefix keeps these keys apart from others in the same queue, so a change waits only
        // for jobs under the same prefixed key.
        ctx.attempts.run(QStringLiteral("password:") + key, [=, &ctx](KeyedQueue::Finished finished) {
            // Every way out of this job must go through reply(). Without the call to finished()
            // the key would stay busy, and later changes of the account would wait forever.
            const auto reply = [deliver, finished](ApiResponse response) {
                deliver(std::move(response));
                finished();
            };
            // The time and the limiter are read when the job's turn comes, not when the request
            // arrived, so a wrong password recorded by the job before it already counts.
            const qint64 now = ctx.clock.nowMs();
            if (ctx.passwordChanges.blocked(key, now)) {
                reply(tooMany(QStringLiteral("Too many wrong passwords. Try again later."),
                    ctx.passwordChanges.retryAfterSecs(key, now)));
                return;
            }
            // Read inside the queue too, so it is the hash that the previous change left. If two
            // requests both change A, to B and to C, the second is checked against B and fails.
            const QString hash = ctx.accounts.passwordHash(userId);
            // The worker gets only copied texts. The database and the limiters are used before and
            // after it, on the event loop.
            ctx.hasher.run<Checked>(
                [hash, current, password, problem] {
                    Checked checked;
                    // Without a stored hash the work of a check is still done, and the result
                    // below stays false.
                    if (hash.isEmpty())
                        Crypto::burnVerification(current);
                    checked.matches = !hash.isEmpty() && Crypto::verifyPassword(hash, current);
                    if (checked.matches && problem.isEmpty())
                        checked.newHash = Crypto::hashPassword(password);
                    return checked;
                },
                [=, &ctx](const Checked &checked) {
                    // Only a wrong current password is counted; a badly chosen new one is not.
                    if (!checked.matches) {
                        ctx.passwordChanges.record(key, now);
                        reply(ApiResponse::error(400, QStringLiteral("Current password is incorrect.")));
                        return;
                    }
                    if (!problem.isEmpty()) {
                        reply(ApiResponse::error(400, problem));
                        return;
                    }
                    // The account is fetched again, because it may have changed or gone while the
                    // worker ran.
                    const auto user = ctx.accounts.byId(userId);
                    if (!user || !ctx.accounts.setPasswordHash(user->id, checked.newHash)) {
                        reply(ApiResponse::error(500, QStringLiteral("Could not change the password. Try again.")));
                        return;
                    }
                    // Cleared only after the new hash is stored, so earlier wrong tries do not
                    // count against the new password.
                    ctx.passwordChanges.reset(key);
                    // Other devices signed in with the old password are signed out; this one stays.
                    ctx.tokens.revokeSessions(user->id, sessionId);
                    ctx.outbox.send(user->email, QStringLiteral("Your Velmora password was changed"),
                        QStringLiteral("The password of your Velmora account was just changed. If this was not "
                                       "you, reset your password at once."));
                    reply(ApiResponse::json(
                        200, QJsonObject{ { QStringLiteral("detail"), QStringLiteral("Password changed.") } }));
                });
        });
    });
}

} // namespace

// The handlers keep a reference to ctx, so it must live as long as the router can call them.
void PasswordRoutes::install(Router &router, ServiceContext &ctx)
{
    router.add("POST", QStringLiteral("/api/v1/auth/desktop/forgot-password/"),
        [&ctx](const ApiRequest &r) { return forgotPassword(ctx, r); });
    router.add("POST", QStringLiteral("/api/v1/auth/desktop/verify-otp/"),
        [&ctx](const ApiRequest &r) { return verifyOtp(ctx, r); });
    router.add("POST", QStringLiteral("/api/v1/auth/desktop/change-password/"),
        [&ctx](const ApiRequest &r) { return changePassword(ctx, r); });
}

} // namespace velmora::service
