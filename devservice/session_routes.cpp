#include "session_routes.h"

#include "accounts.h"
#include "authenticator.h"
#include "clock.h"
#include "credits.h"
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
const int kMaxEmailLength = 320;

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

    const qint64 now = ctx.clock.nowMs();
    const QString emailKey = Accounts::normalizeEmail(email);
    const QString addressKey = request.remote.toString();
    if (ctx.loginByEmail.blocked(emailKey, now))
        return tooManyAttempts(ctx.loginByEmail.retryAfterSecs(emailKey, now));
    if (ctx.loginByAddress.blocked(addressKey, now))
        return tooManyAttempts(ctx.loginByAddress.retryAfterSecs(addressKey, now));

    const auto user = ctx.accounts.byEmail(email);
    if (!user || !ctx.accounts.checkPassword(user->id, password)) {
        if (!user)
            ctx.accounts.checkPassword(0, password); // same time as a wrong password
        ctx.loginByEmail.record(emailKey, now);
        ctx.loginByAddress.record(addressKey, now);
        return ApiResponse::error(401, QStringLiteral("Invalid email or password."));
    }
    ctx.loginByEmail.reset(emailKey);
    return sessionReply(ctx, *user, 200);
}

ApiResponse registerAccount(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto body = RequestInput::object(request, &failure);
    if (!body)
        return failure;
    // Wrong types are reported per field, in the same lists as the other rules.
    QJsonObject errors;
    QString values[4];
    const QString names[4] = { QStringLiteral("email"), QStringLiteral("username"), QStringLiteral("password"),
        QStringLiteral("password2") };
    const int limits[4] = { kMaxEmailLength, 64, Accounts::kMaxPasswordLength, Accounts::kMaxPasswordLength };
    for (int i = 0; i < 4; ++i) {
        const QJsonValue value = body->value(names[i]);
        const QString field = i == 3 ? names[2] : names[i]; // the repeat is reported with the password
        QString problem;
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            problem = QStringLiteral("Must be a text.");
        else if (value.toString().size() > limits[i])
            problem = QStringLiteral("At most %1 characters.").arg(limits[i]);
        else
            values[i] = value.toString();
        if (!problem.isEmpty() && !errors.contains(field))
            errors.insert(field, QJsonArray{ problem });
    }
    if (errors.isEmpty())
        errors = ctx.accounts.registrationErrors(values[0], values[1], values[2], values[3]);
    if (errors.isEmpty()) {
        const auto user = ctx.accounts.create(values[0], values[1], values[2], ctx.config.signupCreditsMilli);
        if (user) {
            qInfo().noquote() << "[Service] new account" << user->id;
            return sessionReply(ctx, *user, 201);
        }
        // Another process may have taken the address or name meanwhile.
        errors = ctx.accounts.registrationErrors(values[0], values[1], values[2], values[3]);
        if (errors.isEmpty())
            return ApiResponse::error(500, QStringLiteral("Could not create the account. Try again."));
    }
    // Clients that only show "error" still get the first message.
    for (const QString &field : { names[0], names[2], names[1] }) {
        if (errors.contains(field)) {
            errors.insert(QStringLiteral("error"), errors.value(field).toArray().first());
            break;
        }
    }
    return ApiResponse::json(400, errors);
}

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
    if (!user)
        return ApiResponse::error(401, QStringLiteral("Token is invalid or expired."));
    return ApiResponse::json(200, user->toJson());
}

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
