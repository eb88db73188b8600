/*
 * Serves the listing, creation and revoking of a user's API keys. Each handler authenticates first
 * and passes the resulting user id to the key store, so the user is never taken from the request's
 * path or body.
 */
#include "key_routes.h"

#include "api_keys.h"
#include "authenticator.h"
#include "request_input.h"
#include "router.h"
#include "service_config.h"
#include "service_context.h"

#include <QJsonArray>

namespace velmora::service {

namespace {

ApiResponse listKeys(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    QJsonArray keys;
    for (const ApiKey &key : ctx.keys.list(principal->userId))
        keys.append(key.toJson());
    return ApiResponse::json(200, keys);
}

ApiResponse createKey(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    const auto body = RequestInput::object(request, &failure, true);
    QString name;
    if (!body
        || !RequestInput::text(*body, QStringLiteral("name"), &name, &failure, RequestInput::Presence::Optional, 100))
        return failure;
    // Trimmed before the empty check, so a name of blanks gets the default just like a missing
    // one.
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("My Key");
    // Checked before creating, with the limit itself as the last allowed count: at a limit of 5, a
    // user with 4 live keys may add one, a user with 5 may not.
    if (ctx.keys.liveCount(principal->userId) >= ctx.config.maxApiKeysPerUser) {
        return ApiResponse::error(400,
            QStringLiteral("You can have at most %1 active keys. Revoke one first.").arg(ctx.config.maxApiKeysPerUser));
    }
    const auto created = ctx.keys.create(principal->userId, name);
    if (!created)
        return ApiResponse::error(500, QStringLiteral("Could not create the key. Try again."));
    QJsonObject reply = created->key.toJson();
    // The secret is added to this reply separately from the key's own JSON, which is all that
    // listKeys() returns.
    reply.insert(QStringLiteral("key"), created->secret);
    return ApiResponse::json(201, reply);
}

ApiResponse revokeKey(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    const QString idText = request.params.value(0);
    bool ok = false;
    // Text over 18 characters is not converted and leaves ok false, so it ends in the same 404 as
    // a malformed id or a failed revoke.
    const qint64 id = idText.size() <= 18 ? idText.toLongLong(&ok) : 0;
    if (!ok || id <= 0 || !ctx.keys.revoke(principal->userId, id))
        return ApiResponse::error(404, QStringLiteral("Key not found."));
    return ApiResponse::json(200, QJsonObject{ { QStringLiteral("detail"), QStringLiteral("Key revoked.") } });
}

} // namespace

// The handlers hold ctx by reference, so it must outlive the routes. The {} segment is what
// revokeKey() reads as parameter 0.
void KeyRoutes::install(Router &router, ServiceContext &ctx)
{
    router.add("GET", QStringLiteral("/api/v1/keys/"), [&ctx](const ApiRequest &r) { return listKeys(ctx, r); });
    router.add("POST", QStringLiteral("/api/v1/keys/"), [&ctx](const ApiRequest &r) { return createKey(ctx, r); });
    router.add("DELETE", QStringLiteral("/api/v1/keys/{}/"), [&ctx](const ApiRequest &r) { return revokeKey(ctx, r); });
}

} // namespace velmora::service
