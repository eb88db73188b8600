/*
 * Holds the fetched usage log in memory and cuts it into pages for the view. A load replaces
 * m_logs, puts the pager back on page 1 and only then emits its signals, so bindings read a log
 * and a page that agree. A page request from the pager goes to showPage(), which moves it without
 * a new fetch. Rows and the "Showing" text are worked out from m_logs and the pager at each read.
 */
#include "screens/usage/usage_screen.h"

#include "models/json_fields.h"
#include "services/api_service.h"
#include "theme/palette.h"
#include "utils/credit_display.h"
#include "utils/date_display.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace velmora {

UsageScreenState::RowLook UsageScreenState::lookFor(const QString &endpoint)
{
    if (endpoint == u"realtime_token")
        return { QStringLiteral("Realtime Stream"), QStringLiteral("live_tv"), Palette::accent() };
    if (endpoint == u"queue_video")
        return { QStringLiteral("Video Generation"), QStringLiteral("videocam"), Palette::success() };
    if (endpoint == u"queue_image")
        return { QStringLiteral("Image Generation"), QStringLiteral("image"), Palette::accent() };
    return { endpoint, QStringLiteral("image"), Palette::accent() };
}

int UsageScreenState::totalPagesFor(qsizetype count)
{
    // Rounds up: 41 records give (41 + 19) / 20 = 3 pages. An empty log gives 0, which the clamp
    // raises to 1.
    const qsizetype pages = (count + pageSize - 1) / pageSize;
    return int(std::clamp<qsizetype>(pages, 1, maxPages));
}

QString UsageScreenState::dateCell(const QJsonValue &timestamp)
{
    // Left to this page: a timestamp that is not text shows nothing.
    return timestamp.isString() ? DateDisplay::dateTime(timestamp.toString()) : QString();
}

UsageScreenState::UsageScreenState(QObject *parent)
    : QObject(parent)
    , m_pager(new Pager(this))
{
    m_pager->setChipsEnabled(true);
    connect(m_pager, &Pager::pageRequested, this, &UsageScreenState::showPage);
    _load();
}

QVariantList UsageScreenState::pageRows() const
{
    QVariantList rows;
    const qsizetype first = firstShown();
    for (qsizetype i = first; i < std::min<qsizetype>(first + pageSize, m_logs.size()); ++i) {
        // A record that is not an object shows as one without fields; a field
        // that is not text counts as absent.
        const QJsonObject record = m_logs.at(i).toObject();
        const QJsonValue endpoint = record.value(u"endpoint");
        const QJsonValue model = record.value(u"model_used");
        // A missing endpoint becomes an empty string, which matches no known kind and leaves the
        // label empty.
        const RowLook look = lookFor(endpoint.isString() ? endpoint.toString() : QString());
        rows.append(QVariantMap{
            { QStringLiteral("label"), look.label },
            { QStringLiteral("iconName"), look.iconName },
            { QStringLiteral("tone"), look.tone },
            { QStringLiteral("model"), model.isString() ? model.toString() : QStringLiteral("\u2013") },
            { QStringLiteral("time"), CreditDisplay::toTime(parseNum(record.value(u"credits_used"))) },
            { QStringLiteral("date"), dateCell(record.value(u"timestamp")) },
        });
    }
    return rows;
}

QString UsageScreenState::showingText() const
{
    const qsizetype first = firstShown();
    // The last page may be short: with 45 records, page 3 has first = 40 and onPage = 5, which
    // reads "Showing 41–45 of 45".
    const qsizetype onPage = std::clamp<qsizetype>(m_logs.size() - first, 0, pageSize);
    return QStringLiteral("Showing %1\u2013%2 of %3").arg(first + 1).arg(first + onPage).arg(m_logs.size());
}

QCoro::Task<> UsageScreenState::_load()
{
    // The object can be deleted while the fetch is awaited; this guard lives in the coroutine, so
    // it can still be asked afterwards.
    QPointer self(this);
    const quint64 sequence = ++m_sequence;
    setLoading(true);
    const auto logs = co_await ApiService::instance().getUsageHistory();
    // The guard is tested first because m_sequence cannot be read from a deleted object. A
    // superseded load leaves the loading flag alone, since the newer load clears it.
    if (!self || sequence != m_sequence)
        co_return; // the page has been closed, or a newer load has started
    if (logs) {
        m_logs = logs.value();
        m_pager->setPosition(1, totalPagesFor(m_logs.size()));
        Q_EMIT logsChanged();
        Q_EMIT pageChanged();
    }
    setLoading(false);
}

void UsageScreenState::showPage(int page)
{
    m_pager->setPosition(page, totalPagesFor(m_logs.size()));
    Q_EMIT pageChanged();
}

void UsageScreenState::refresh()
{
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    _load();
}

void UsageScreenState::setLoading(bool loading)
{
    // m_loading starts as true, so the first load emits nothing here until it ends.
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

} // namespace velmora
