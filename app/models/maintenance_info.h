#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace velmora {

// The service's maintenance notice, read from the body of a 503 maintenance reply.
class MaintenanceInfo
{
    Q_GADGET
    QML_VALUE_TYPE(maintenanceInfo)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(int retryAfter READ retryAfter CONSTANT)
    Q_PROPERTY(QDateTime scheduledStart READ scheduledStartOrInvalid CONSTANT)
    Q_PROPERTY(QDateTime scheduledEnd READ scheduledEndOrInvalid CONSTANT)
    Q_PROPERTY(bool hasTitle READ hasTitle CONSTANT)
    Q_PROPERTY(QString title READ titleOrEmpty CONSTANT)

public:
    static inline const QString defaultMessage = QStringLiteral("We are under maintenance. Please check back soon.");
    static constexpr int defaultRetryAfter = 3600;

    MaintenanceInfo() = default;

    // Fails (nullopt, with a reason in *error) when "retry_after" is not an
    // integer or "message"/"title" are neither text nor null. Unreadable dates
    // are not an error: they give no date.
    static std::optional<MaintenanceInfo> fromJson(const QJsonObject &json, QString *error = nullptr);

    // An ISO-8601 text as a local date-time; nullopt when it does not parse.
    static std::optional<QDateTime> parseUtc(const QString &text);

    QString message() const { return m_message; }
    int retryAfter() const { return m_retryAfter; }
    std::optional<QDateTime> scheduledStart() const { return m_scheduledStart; }
    std::optional<QDateTime> scheduledEnd() const { return m_scheduledEnd; }
    std::optional<QString> title() const { return m_title; }

    // Time left until the scheduled end: none without an end, zero once it has passed.
    std::optional<std::chrono::seconds> timeUntilEnd(const QDateTime &now = QDateTime::currentDateTime()) const;

    bool operator==(const MaintenanceInfo &) const = default;

private:
    QDateTime scheduledStartOrInvalid() const { return m_scheduledStart.value_or(QDateTime()); }
    QDateTime scheduledEndOrInvalid() const { return m_scheduledEnd.value_or(QDateTime()); }
    bool hasTitle() const { return m_title.has_value(); }
    QString titleOrEmpty() const { return m_title.value_or(QString()); }

    QString m_message = defaultMessage;
    int m_retryAfter = defaultRetryAfter;
    std::optional<QDateTime> m_scheduledStart;
    std::optional<QDateTime> m_scheduledEnd;
    std::optional<QString> m_title;
};

} // namespace velmora
