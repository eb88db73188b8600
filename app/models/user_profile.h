#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// The signed-in user. Immutable: a balance change makes a new record.
class UserProfile
{
    Q_GADGET
    QML_VALUE_TYPE(userProfile)
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(double credits READ credits CONSTANT)
    Q_PROPERTY(QString plan READ plan CONSTANT)
    Q_PROPERTY(bool isVerified READ isVerified CONSTANT)
    Q_PROPERTY(QString createdAt READ createdAt CONSTANT)

public:
    UserProfile() = default;

    // Absent or null keys take their defaults; a key holding another JSON type
    // fails the whole record (nullopt, reason in *error).
    static std::optional<UserProfile> fromJson(const QJsonObject &json, QString *error = nullptr);

    UserProfile copyWith(double credits) const;

    qint64 id() const { return m_id; }
    QString email() const { return m_email; }
    QString username() const { return m_username; }
    double credits() const { return m_credits; }
    QString plan() const { return m_plan; }
    bool isVerified() const { return m_isVerified; }
    QString createdAt() const { return m_createdAt; }

    bool operator==(const UserProfile &) const = default;

private:
    qint64 m_id = 0;
    QString m_email;
    QString m_username;
    double m_credits = 0;
    QString m_plan = QStringLiteral("free");
    bool m_isVerified = false;
    QString m_createdAt;
};

} // namespace velmora
