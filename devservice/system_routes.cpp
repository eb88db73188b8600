/*
 * Answers two GET routes: a fixed health reply with the build's version, and the release settings
 * for the platform named in the query.
 */
#include "system_routes.h"

#include "router.h"
#include "runtime_settings.h"
#include "service_context.h"

#include <QRegularExpression>

namespace velmora::service {

namespace {

ApiResponse health(ServiceContext &, const ApiRequest &)
{
    return ApiResponse::json(200,
        QJsonObject{
            { QStringLiteral("status"), QStringLiteral("ok") },
            { QStringLiteral("version"), QStringLiteral(VELMORA_SERVICE_VERSION) },
        });
}

ApiResponse latestVersion(ServiceContext &ctx, const ApiRequest &request)
{
    static const QRegularExpression platformPattern(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    // Outer spaces are dropped before both checks, so " linux " is accepted as "linux" while
    // "Linux" fails the lower-case pattern.
    const QString platform = request.query.queryItemValue(QStringLiteral("platform"), QUrl::FullyDecoded).trimmed();
    if (platform.isEmpty())
        return ApiResponse::error(400, QStringLiteral("The \"platform\" query parameter is required."));
    // This checks only the form of the name, not whether a release exists for it; a well-formed
    // but unconfigured name still reaches the settings lookup.
    if (!platformPattern.match(platform).hasMatch())
        return ApiResponse::error(400, QStringLiteral("Unknown platform."));
    const ReleaseConfig release = ctx.settings.release(platform);
    QJsonObject reply{
        { QStringLiteral("platform"), platform },
        { QStringLiteral("version"), release.version },
        { QStringLiteral("download_url"), release.downloadUrl },
        { QStringLiteral("mandatory"), release.mandatory },
    };
    // Notes are optional: left out rather than sent empty.
    if (!release.releaseNotes.isEmpty())
        reply.insert(QStringLiteral("release_notes"), release.releaseNotes);
    return ApiResponse::json(200, reply);
}

} // namespace

void SystemRoutes::install(Router &router, ServiceContext &ctx)
{
    // Both handlers hold the context by reference, so it must outlive the router's use of them.
    router.add("GET", QStringLiteral("/api/v1/health/"), [&ctx](const ApiRequest &r) { return health(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/app/latest-version/"),
        [&ctx](const ApiRequest &r) { return latestVersion(ctx, r); });
}

} // namespace velmora::service
