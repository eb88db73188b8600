/*
 * Answers the account requests on top of the services in ServiceContext. Each handler reads its
 * input or its caller's identity first and returns the prepared failure reply when that does not
 * work out. Login and registration wait for a password hash, so they return ApiResponse::later and
 * deliver the reply from a callback, while the others answer at once. The deferred callbacks copy
 * the texts they need but hold the context by reference, so it must outlive every pending request.
 */
#include "session_routes.h"

#include "accounts.h"
#include "authenticator.h"
#include "clock.h"
#include "credits.h"
#include "keyed_queue.h"
#include "password_hasher.h"
#include "rate_limiter.h"
#include "request_input.h"
#include "router.h"
#include "service_config.h"
#include "service_context.h"
#include "token_issuer.h"

#include <QDebug>
#include <QJsonArray>

namespace velmora::service {

namespace {

using Presence = RequestInput::Presence;
// Login and registration share this limit, so an address short enough to register is also short
// enough to sign in with.
const int kMaxEmailLength = 320;

// The common end of login (200) and registration (201). After a registration the account already
// exists when this is called, so a 500 from here leaves an account that can sign in later.
ApiResponse sessionReply(ServiceContext &ctx, const User &user, int status)
{
    const auto pair = ctx.tokens.openSession(user.id);
    if (!pair)
        return ApiResponse::error(500, QStringLiteral("Could not open a session. Try again."));
    return ApiResponse::json(status,
        QJsonObject{
            { QStringLiteral("access"), pair->access },
            { QStringLiteral("refresh"), pair->refresh },
            { QStringLiteral("user"), user.toJson() },
        });
}

ApiResponse tooManyAttempts(qint64 retryAfterSecs)
{
    // Rounds up so that the text never promises too early a retry: 60 seconds give 1 minute, 61
    // give 2. The header carries the exact seconds.
    const qint64 minutes = (retryAfterSecs + 59) / 60;
    return ApiResponse::error(429,
        QStringLiteral("Too many sign-in attempts. Try again in %1 minute%2.")
            .arg(minutes)
            .arg(minutes == 1 ? "" : "s"))
        .withHeader("Retry-After", QByteArray::number(retryAfterSecs));
}

ApiResponse login(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto body = RequestInput::object(request, &failure);
    QString email, password;
    if (!body
        || !RequestInput::text(*body, QStringLiteral("email"), &email, &failure, Presence::Required, kMaxEmailLength)
        || !RequestInput::text(
            *body, QStringLiteral("password"), &password, &failure, Presence::Required, Accounts::kMaxPasswordLength))
        return failure;

    // The normalised address is the key for both the queue and the failure count, so different
    // spellings that normalise alike cannot each get their own allowance.
    const QString emailKey = Accounts::normalizeEmail(email);
    const QString addressKey = request.remote.toString();
    // Attempts for one address are judged one after another (each sees the
    // outcome of the one before, as if they had come one by one); attempts for
    // other addresses run beside them.
    return ApiResponse::later([&ctx, email, password, emailKey, addressKey](ApiResponse::Deliver deliver) {
        // The prefix keeps these keys apart from other work in the same queue.
        ctx.attempts.run(QStringLiteral("sign-in:") + emailKey, [=, &ctx](KeyedQueue::Finished finished) {
            // Sends the answer and then ends this attempt's turn. Every path below has to call it
            // exactly once; a path that skipped it would leave the client without an answer and
            // the turn for this address unfinished.
            const auto reply = [deliver, finished](ApiResponse response) {
                deliver(std::move(response));
                finished();
            };
            // Taken when the turn starts, since the attempt may have waited behind others. The
            // same value is used to record and later forget the attempt, so the two calls refer to
            // the same entry.
            const qint64 now = ctx.clock.nowMs();
            // Both limits are tested before the lookup and the hashing, so a blocked attempt costs
            // neither and is not counted as a further failure.
            if (ctx.loginByEmail.blocked(emailKey, now)) {
                reply(tooManyAttempts(ctx.loginByEmail.retryAfterSecs(emailKey, now)));
                return;
            }
            if (ctx.loginByAddress.blocked(addressKey, now)) {
                reply(tooManyAttempts(ctx.loginByAddress.retryAfterSecs(addressKey, now)));
                return;
            }
            const auto user = ctx.accounts.byEmail(email);
            const QString hash = user ? ctx.accounts.passwordHash(user->id) : QString();
            // Attempts for other addresses from the same client run at once:
            // each counts as a failure until it succeeds, so together they
            // cannot pass the client's limit.
            ctx.loginByAddress.record(addressKey, now);
            // An unknown address is checked against a stand-in hash: the same time as a wrong password.
            ctx.hasher.verify(hash, password, [=, &ctx](bool matches) {
                // The user is tested as well as the match, because the check also runs for an
                // unknown address and the code below dereferences user. Both cases get the same
                // text, so the reply does not tell whether the address has an account.
                if (!user || !matches) {
                    ctx.loginByEmail.record(emailKey, now);
                    reply(ApiResponse::error(401, QStringLiteral("Invalid email or password.")));
                    return;
                }
                // A success clears the whole count for the email address but takes back only this
                // attempt's entry for the client. Otherwise one working account would wipe out the
                // client's failures on other accounts.
                ctx.loginByEmail.reset(emailKey);
                ctx.loginByAddress.forget(addressKey, now);
                reply(sessionReply(ctx, *user, 200));
            });
        });
    });
}

// 400 with the messages per field, and the first of them as "error" for
// clients that only show that.
ApiResponse registrationRefused(QJsonObject errors)
{
    // This order decides which message older fields-unaware clients see: with both a password and
    // a username problem, "error" holds the password's. Each entry must be a non-empty array,
    // since its first element is taken.
    for (const QString &field : { QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("username") }) {
        if (errors.contains(field)) {
            errors.insert(QStringLiteral("error"), errors.value(field).toArray().first());
            break;
        }
    }
    return ApiResponse::json(400, errors);
}

ApiResponse registerAccount(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto body = RequestInput::object(request, &failure);
    if (!body)
        return failure;
    // Wrong types are reported per field, in the same lists as the other rules.
    QJsonObject errors;
    // The three arrays run in parallel by index, so an entry added to one needs its partner in the
    // others and a new loop bound.
    QString values[4];
    const QString names[4] = { QStringLiteral("email"), QStringLiteral("username"), QStringLiteral("password"),
        QStringLiteral("password2") };
    const int limits[4] = { kMaxEmailLength, 64, Accounts::kMaxPasswordLength, Accounts::kMaxPasswordLength };
    for (int i = 0; i < 4; ++i) {
        const QJsonValue value = body->value(names[i]);
        const QString field = i == 3 ? names[2] : names[i]; // the repeat is reported with the password
        QString problem;
        // A missing or null field is left as an empty text for registrationErrors() to judge along
        // with the other rules.
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            problem = QStringLiteral("Must be a text.");
        else if (value.toString().size() > limits[i])
            problem = QStringLiteral("At most %1 characters.").arg(limits[i]);
        else
            values[i] = value.toString();
        // Keeps the first problem of a field. As password2 reports under password, a password that
        // is too long hides a repeat of the wrong type.
        if (!problem.isEmpty() && !errors.contains(field))
            errors.insert(field, QJsonArray{ problem });
    }
    // The account rules see the values only when all types and lengths are right, so one reply
    // never mixes the two kinds of message.
    if (errors.isEmpty())
        errors = ctx.accounts.registrationErrors(values[0], values[1], values[2], values[3]);
    if (!errors.isEmpty())
        return registrationRefused(errors);
    const QString email = values[0], username = values[1], password = values[2], repeat = values[3];
    return ApiResponse::later([&ctx, email, username, password, repeat](ApiResponse::Deliver deliver) {
        ctx.hasher.hash(password, [&ctx, email, username, password, repeat, deliver](const QString &hash) {
            const auto user = ctx.accounts.createWithHash(email, username, hash, ctx.config.signupCreditsMilli);
            if (user) {
                qInfo().noquote() << "[Service] new account" << user->id;
                deliver(sessionReply(ctx, *user, 201));
                return;
            }
            // Another request or process may have taken the address or name meanwhile.
            const QJsonObject errors = ctx.accounts.registrationErrors(email, username, password, repeat);
            // No errors on the second look means the input still passes the rules, so the failure
            // had another cause and is answered as a server error.
            deliver(errors.isEmpty()
                    ? ApiResponse::error(500, QStringLiteral("Could not create the account. Try again."))
                    : registrationRefused(errors));
        });
    });
}

// Needs no access token, as that may already have expired; the refresh token itself is the proof.
// The reply holds only a new access token, so the client goes on using the refresh token it has.
ApiResponse refresh(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto body = RequestInput::object(request, &failure);
    QString token;
    if (!body || !RequestInput::text(*body, QStringLiteral("refresh"), &token, &failure, Presence::Required, 256))
        return failure;
    const auto access = ctx.tokens.refresh(token);
    if (!access)
        return ApiResponse::error(401, QStringLiteral("Refresh token is invalid or expired."));
    return ApiResponse::json(200, QJsonObject{ { QStringLiteral("access"), *access } });
}

ApiResponse me(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    const auto user = ctx.accounts.byId(principal->userId);
    // A token can still be accepted after its account is gone; that is answered like an expired
    // token.
    if (!user)
        return ApiResponse::error(401, QStringLiteral("Token is invalid or expired."));
    return ApiResponse::json(200, user->toJson());
}

// A smaller form of me() for repeated calls: the user is read afresh each time, but only the
// balance is sent.
ApiResponse poll(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    const auto user = ctx.accounts.byId(principal->userId);
    if (!user)
        return ApiResponse::error(401, QStringLiteral("Token is invalid or expired."));
    return ApiResponse::json(200, QJsonObject{ { QStringLiteral("credits"), Credits::toJson(user->creditsMilli) } });
}

} // namespace

// The stored handlers refer to ctx, so it must live as long as the router can call them.
void SessionRoutes::install(Router &router, ServiceContext &ctx)
{
    router.add("POST", QStringLiteral("/api/v1/auth/login/"), [&ctx](const ApiRequest &r) { return login(ctx, r); });
    router.add("POST", QStringLiteral("/api/v1/auth/register/"),
        [&ctx](const ApiRequest &r) { return registerAccount(ctx, r); });
    router.add(
        "POST", QStringLiteral("/api/v1/auth/refresh/"), [&ctx](const ApiRequest &r) { return refresh(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/auth/me/"), [&ctx](const ApiRequest &r) { return me(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/auth/poll/"), [&ctx](const ApiRequest &r) { return poll(ctx, r); });
}

} // namespace velmora::service
