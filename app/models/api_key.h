#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora {

// One API key of the signed-in user, as the key list reports it. The full key
// is never part of the record: the service shows it once, in the creation
// reply, and the page holds that text on its own.
class ApiKey
{
public:
    ApiKey() = default;

    // Absent or null keys take their defaults (id 0, name "My Key", empty
    // prefix and creation time, never used). A value of the wrong JSON type in
    // any field, including a "key" that is not text, fails the whole record
    // (nullopt, reason in *error).
    static std::optional<ApiKey> fromJson(const QJsonObject &json, QString *error = nullptr);

    qint64 id() const { return m_id; }
    QString name() const { return m_name; }
    QString prefix() const { return m_prefix; }
    QString createdAt() const { return m_createdAt; }
    std::optional<QString> lastUsedAt() const { return m_lastUsedAt; }

    bool operator==(const ApiKey &) const = default;

private:
    qint64 m_id = 0;
    QString m_name = QStringLiteral("My Key");
    QString m_prefix;
    QString m_createdAt;
    std::optional<QString> m_lastUsedAt;
};

} // namespace velmora
