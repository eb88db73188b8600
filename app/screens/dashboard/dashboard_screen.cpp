/*
 * Supplies the dashboard with the user's greeting and balance, the usage figures, the chart and
 * the recent activity. _loadStats() fetches everything with activity page 1, while the pager's
 * requests go to _loadActivityPage(), which replaces the rows only. Each loader notes a sequence
 * number before waiting and drops its answer if a newer one has been taken. A full load takes a
 * number from both counters, so it also supersedes a running page fetch.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "models/json_fields.h"
#include "services/api_service.h"
#include "services/error_handler.h"
#include "theme/palette.h"
#include "utils/credit_display.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace velmora {

DashboardScreenState::RowLook DashboardScreenState::lookFor(const QString &endpoint)
{
    if (endpoint == u"realtime_token")
        return { QStringLiteral("Realtime Stream"), QStringLiteral("live_tv"), Palette::accent() };
    if (endpoint == u"queue_video")
        return { QStringLiteral("Video Generation"), QStringLiteral("videocam"), Palette::success() };
    // Unknown endpoints get this look too, as do rows whose endpoint is not a text, since
    // activityRows() passes those as empty.
    return { QStringLiteral("Image Generation"), QStringLiteral("image"), Palette::accent() };
}

QString DashboardScreenState::failureOf(const QJsonObject &reply)
{
    const QJsonValue status = reply.value(u"statusCode");
    // A reply without a status is not a failure by itself, but a status that is not a number reads
    // as 0 and is one.
    const bool badStatus = !status.isUndefined() && status.toDouble() != 200;
    if (!badStatus && !reply.contains(u"error") && !reply.contains(u"detail"))
        return {};
    // A null error is passed over in favour of detail; the status is named only when neither says
    // anything.
    for (const auto key : { u"error", u"detail" }) {
        const QJsonValue value = reply.value(key);
        if (!value.isUndefined() && !value.isNull())
            return json::textForm(value);
    }
    return QStringLiteral("Server returned HTTP ") + json::textForm(status);
}

DashboardScreenState::DashboardScreenState(QObject *parent)
    : QObject(parent)
    , m_pager(new Pager(this))
{
    connect(m_pager, &Pager::pageRequested, this, [this](int page) { _loadActivityPage(page); });
    // The task runs at once up to its first wait, so the loading flag is already set when the
    // constructor returns.
    _loadStats();
}

// ---- the signed-in user ---------------------------------------------------

void DashboardScreenState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    // Without this, the previous provider's changes would go on signalling userChanged.
    disconnect(m_authConnection);
    m_auth = auth;
    if (m_auth)
        m_authConnection = connect(m_auth, &AuthProvider::changed, this, &DashboardScreenState::userChanged);
    Q_EMIT authChanged();
    Q_EMIT userChanged();
}

QString DashboardScreenState::greeting() const
{
    const bool signedIn = m_auth && m_auth->user();
    const QString name = signedIn ? m_auth->user()->username() : QStringLiteral("User");
    return QStringLiteral("Good day, ") + name + QStringLiteral(" \U0001F44B");
}

double DashboardScreenState::balance() const
{
    // Signed out, the balance reads as 0.
    return m_auth && m_auth->user() ? m_auth->user()->credits() : 0;
}

QString DashboardScreenState::balanceText() const
{
    return CreditDisplay::toTime(balance());
}

// ---- figures --------------------------------------------------------------

QString DashboardScreenState::timeUsedText() const
{
    // Until a first load succeeds there are no figures, and the time is that of 0 credits.
    return CreditDisplay::toTime(m_stats ? parseNum(m_stats->value(u"total_credits_used")) : 0);
}

QString DashboardScreenState::planText() const
{
    const QJsonValue plan = m_stats ? m_stats->value(u"plan") : QJsonValue();
    if (plan.isUndefined() || plan.isNull())
        return QStringLiteral("FREE");
    return json::textForm(plan).toUpper();
}

// ---- activity -------------------------------------------------------------

QVariantList DashboardScreenState::activityRows() const
{
    QVariantList rows;
    // mid() returns fewer rows when the page is shorter than rowsShown.
    for (const QJsonObject &row : m_rows.mid(0, rowsShown)) {
        const QJsonValue endpoint = row.value(u"endpoint");
        const QJsonValue model = row.value(u"model_used");
        const RowLook look = lookFor(endpoint.isString() ? endpoint.toString() : QString());
        rows.append(QVariantMap{
            { QStringLiteral("label"), look.label },
            { QStringLiteral("iconName"), look.iconName },
            { QStringLiteral("tone"), look.tone },
            { QStringLiteral("model"), model.isString() ? model.toString() : QString() },
            { QStringLiteral("time"), CreditDisplay::toTime(parseNum(row.value(u"credits_used"))) },
        });
    }
    return rows;
}

ApiResult<DashboardScreenState::ActivityPage> DashboardScreenState::readActivity(const QJsonObject &reply)
{
    QString why;
    // An absent list counts as no rows and an absent page count as 1; one that cannot be read
    // fails the whole reply.
    const auto rows = json::optionalArray(reply, u"recent_activity", &why);
    const auto totalPages = json::optionalInteger(reply, u"activity_total_pages", &why);
    if (!rows || !totalPages)
        return ApiError::decode(why);
    ActivityPage page;
    for (const QJsonValue &row : rows->value_or(QJsonArray())) {
        // One malformed row refuses the page, so a partly read page is never shown.
        if (!row.isObject())
            return ApiError::decode(
                QStringLiteral("FormatException: \"recent_activity\" holds a row that is not an object"));
        page.rows.append(row.toObject());
    }
    // Clamped while still 64 bits wide: a negative count becomes 0, and one too large for an int
    // becomes the largest int instead of wrapping.
    page.totalPages = int(std::clamp<qint64>(totalPages->value_or(1), 0, std::numeric_limits<int>::max()));
    return page;
}

void DashboardScreenState::applyActivity(const ActivityPage &page, int pageNumber)
{
    m_rows = page.rows;
    // The empty state stands alone: no pager under it.
    m_pager->setPosition(pageNumber, m_rows.isEmpty() ? 1 : page.totalPages);
    setActivityLoading(false);
    // setActivityLoading() signals only when the flag changes. After a full load it is usually
    // false already, so the new rows need this signal.
    Q_EMIT activityChanged();
}

// ---- loaders --------------------------------------------------------------

QCoro::Task<> DashboardScreenState::_loadStats()
{
    // The screen may be destroyed during the wait; the pointer then turns null and is tested
    // before any member is read.
    QPointer self(this);
    const quint64 sequence = ++m_statsSequence;
    // A page fetch still running is superseded: this load brings page 1.
    const quint64 activitySequence = ++m_activitySequence;
    setActivityLoading(false);
    setLoading(true);
    setError({});

    const auto reply = co_await ApiService::instance().getDashboard(1);
    // The loading flag is left alone here, because it now belongs to the newer load.
    if (!self || sequence != m_statsSequence)
        co_return; // the page has been closed, or a newer load has started
    if (!reply) {
        // The figures, chart and rows of an earlier load stay in place beside the message; the
        // same holds for the two failures below.
        setError(ErrorHandler::sanitize(reply.error()));
        setLoading(false);
        co_return;
    }
    const QString failure = failureOf(reply.value());
    if (!failure.isEmpty()) {
        setError(failure);
        setLoading(false);
        co_return;
    }
    // Read before m_stats is assigned, so a malformed activity list cannot leave new figures
    // beside old rows.
    const auto activity = readActivity(reply.value());
    if (!activity) {
        setError(ErrorHandler::sanitize(activity.error()));
        setLoading(false);
        co_return;
    }

    // The whole reply is read: now the page changes at once.
    m_stats = reply.value();
    QList<double> points;
    // An absent daily_usage reads as an empty array, which gives a chart without points and an
    // axis from 0 to 1.
    for (const QJsonValue &day : m_stats->value(u"daily_usage").toArray())
        points.append(parseNum(day.toObject().value(u"credits")));
    m_chart = ChartScale(points);
    Q_EMIT statsChanged();
    // If this load took number 5 and the user then asked for another page, the counter is at 6:
    // the figures are updated, but the rows are left to that page fetch.
    if (activitySequence == m_activitySequence)
        applyActivity(activity.value(), 1);
    setLoading(false);
}

QCoro::Task<> DashboardScreenState::_loadActivityPage(int page)
{
    QPointer self(this);
    const quint64 sequence = ++m_activitySequence;
    setActivityLoading(true);

    const auto reply = co_await ApiService::instance().getDashboard(page);
    // As in _loadStats(), a superseded fetch leaves the busy state to whichever load took over.
    if (!self || sequence != m_activitySequence)
        co_return;
    // A failure, or an answer that reports an error, leaves the rows and the
    // page number as they were.
    const auto activity
        = reply && failureOf(reply.value()).isEmpty() ? readActivity(reply.value()) : ApiResult<ActivityPage>();
    if (!activity) {
        setActivityLoading(false);
        co_return;
    }
    applyActivity(activity.value(), page);
}

void DashboardScreenState::refresh()
{
    // Nothing waits for the task. A refresh during a load supersedes it, and only the newer answer
    // is applied.
    _loadStats();
}

// ---- state ----------------------------------------------------------------

void DashboardScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void DashboardScreenState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void DashboardScreenState::setActivityLoading(bool loading)
{
    if (m_activityLoading == loading)
        return;
    m_activityLoading = loading;
    // The pager's busy state changes together with the flag, before the signal, so handlers see
    // both in step.
    m_pager->setBusy(loading);
    Q_EMIT activityChanged();
}

} // namespace velmora
