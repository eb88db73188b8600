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
    const qsizetype pages = (count + pageSize - 1) / pageSize;
    return int(std::clamp<qsizetype>(pages, 1, maxPages));
}

QList<int> UsageScreenState::chipWindow(int page, int totalPages)
{
    QList<int> chips;
    if (totalPages <= allChipsUpTo) {
        for (int i = 0; i < totalPages; ++i)
            chips.append(i);
        return chips;
    }
    QList<int> pages{ 0, totalPages - 1 };
    for (const int near : { page - 1, page, page + 1 }) {
        if (near >= 0 && near < totalPages)
            pages.append(near);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && pages.at(i) - pages.at(i - 1) > 1)
            chips.append(ellipsis);
        chips.append(pages.at(i));
    }
    return chips;
}

QString UsageScreenState::dateCell(const QJsonValue &timestamp)
{
    // Left to this page: a timestamp that is not text shows nothing.
    return timestamp.isString() ? DateDisplay::dateTime(timestamp.toString()) : QString();
}

UsageScreenState::UsageScreenState(QObject *parent)
    : QObject(parent)
{
    _load();
}

QVariantList UsageScreenState::pageRows() const
{
    QVariantList rows;
    const qsizetype first = qsizetype(m_page) * pageSize;
    for (qsizetype i = first; i < std::min<qsizetype>(first + pageSize, m_logs.size()); ++i) {
        // A record that is not an object shows as one without fields; a field
        // that is not text counts as absent.
        const QJsonObject record = m_logs.at(i).toObject();
        const QJsonValue endpoint = record.value(u"endpoint");
        const QJsonValue model = record.value(u"model_used");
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
    const qsizetype first = qsizetype(m_page) * pageSize;
    const qsizetype onPage = std::clamp<qsizetype>(m_logs.size() - first, 0, pageSize);
    return QStringLiteral("Showing %1\u2013%2 of %3").arg(first + 1).arg(first + onPage).arg(m_logs.size());
}

QVariantList UsageScreenState::chips() const
{
    QVariantList chips;
    for (const int index : chipWindow(m_page, totalPages())) {
        const bool isEllipsis = index == ellipsis;
        chips.append(QVariantMap{
            { QStringLiteral("index"), index },
            { QStringLiteral("label"), isEllipsis ? QStringLiteral("\u2026") : QString::number(index + 1) },
            { QStringLiteral("current"), index == m_page },
            { QStringLiteral("ellipsis"), isEllipsis },
        });
    }
    return chips;
}

QCoro::Task<> UsageScreenState::_load()
{
    QPointer self(this);
    const quint64 sequence = ++m_sequence;
    setLoading(true);
    const auto logs = co_await ApiService::instance().getUsageHistory();
    if (!self || sequence != m_sequence)
        co_return; // the page has been closed, or a newer load has started
    if (logs) {
        m_logs = logs.value();
        m_page = 0;
        Q_EMIT logsChanged();
        Q_EMIT pageChanged();
    }
    setLoading(false);
}

void UsageScreenState::goToPage(int index)
{
    if (index < 0 || index >= totalPages() || index == m_page)
        return;
    m_page = index;
    Q_EMIT pageChanged();
}

void UsageScreenState::refresh()
{
    _load();
}

void UsageScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

} // namespace velmora
