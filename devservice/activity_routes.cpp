/*
 * Answers two GET routes about the signed-in user's consumption: a dashboard with daily totals and
 * one page of recent activity, and the complete usage list. Both handlers authenticate first and
 * return the prepared failure response if that does not succeed, so usage is read only for the
 * user named by the principal. Amounts are added up in milli-credits and converted when the JSON
 * is built.
 */
#include "activity_routes.h"

#include "accounts.h"
#include "authenticator.h"
#include "clock.h"
#include "credits.h"
#include "request_input.h"
#include "router.h"
#include "service_context.h"
#include "usage_log.h"

#include <QJsonArray>

namespace velmora::service {

namespace {

ApiResponse dashboard(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    int days = 0, page = 0, pageSize = 0;
    // The arguments after the name are the default, the minimum and the maximum. The || chain
    // stops at the first parameter that is refused, so failure describes that one.
    if (!RequestInput::queryInt(request, QStringLiteral("days"), 30, 1, 365, &days, &failure)
        || !RequestInput::queryInt(request, QStringLiteral("activity_page"), 1, 1, 1000000, &page, &failure)
        || !RequestInput::queryInt(request, QStringLiteral("activity_page_size"), 8, 1, 100, &pageSize, &failure))
        return failure;
    // The account is loaded separately because a principal can be accepted while its user row is
    // not found; the client then gets the 401 of an invalid token.
    const auto user = ctx.accounts.byId(principal->userId);
    if (!user)
        return ApiResponse::error(401, QStringLiteral("Token is invalid or expired."));

    const QDate today = ctx.clock.now().date();
    QJsonArray daily;
    qint64 totalMilli = 0;
    int totalCalls = 0;
    // The first date is days - 1 back, so that it and today together span the requested number: 30
    // gives today minus 29. The totals below therefore cover this window only.
    for (const UsageLog::Day &day : ctx.usage.daily(user->id, today.addDays(1 - days), today)) {
        daily.append(QJsonObject{
            { QStringLiteral("date"), day.date.toString(Qt::ISODate) },
            { QStringLiteral("credits"), Credits::toJson(day.creditsMilli) },
            { QStringLiteral("calls"), day.calls },
        });
        totalMilli += day.creditsMilli;
        totalCalls += day.calls;
    }

    const int count = ctx.usage.count(user->id);
    // Rounds up: 17 entries at 8 per page give (17 + 7) / 8 = 3 pages. An empty log still reports
    // one page. The requested page is not reduced to this total.
    const int totalPages = std::max(1, (count + pageSize - 1) / pageSize);
    QJsonArray activity;
    for (const UsageEntry &entry : ctx.usage.page(user->id, page, pageSize))
        activity.append(entry.toJson());

    return ApiResponse::json(200,
        QJsonObject{
            { QStringLiteral("days"), days },
            { QStringLiteral("credits"), Credits::toJson(user->creditsMilli) },
            { QStringLiteral("plan"), user->plan },
            { QStringLiteral("total_credits_used"), Credits::toJson(totalMilli) },
            { QStringLiteral("total_calls"), totalCalls },
            { QStringLiteral("daily_usage"), daily },
            { QStringLiteral("recent_activity"), activity },
            { QStringLiteral("activity_page"), page },
            { QStringLiteral("activity_page_size"), pageSize },
            { QStringLiteral("activity_total_pages"), totalPages },
            { QStringLiteral("activity_count"), count },
        });
}

// Takes no paging parameters and returns a bare array instead of an object.
ApiResponse usage(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    QJsonArray entries;
    for (const UsageEntry &entry : ctx.usage.all(principal->userId))
        entries.append(entry.toJson());
    return ApiResponse::json(200, entries);
}

} // namespace

void ActivityRoutes::install(Router &router, ServiceContext &ctx)
{
    // The handlers keep a reference to ctx, so the context must outlive every request the router
    // dispatches.
    router.add(
        "GET", QStringLiteral("/api/v1/auth/dashboard/"), [&ctx](const ApiRequest &r) { return dashboard(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/auth/usage/"), [&ctx](const ApiRequest &r) { return usage(ctx, r); });
}

} // namespace velmora::service
