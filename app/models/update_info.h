#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// The newest desktop release the service offers, read from the version check.
class UpdateInfo
{
    Q_GADGET
    QML_VALUE_TYPE(updateInfo)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString downloadUrl READ downloadUrl CONSTANT)
    Q_PROPERTY(QString releaseNotes READ releaseNotesOrEmpty CONSTANT)
    Q_PROPERTY(bool mandatory READ mandatory CONSTANT)

public:
    UpdateInfo() = default;

    // "version" and "download_url" must be texts; "release_notes" and
    // "platform" are text or null/absent; "mandatory" is a flag or null/absent
    // (false). Any other type fails the parse (nullopt, reason in *error).
    static std::optional<UpdateInfo> fromJson(const QJsonObject &json, QString *error = nullptr);

    QString version() const { return m_version; }
    QString downloadUrl() const { return m_downloadUrl; }
    std::optional<QString> releaseNotes() const { return m_releaseNotes; }
    bool mandatory() const { return m_mandatory; }

    bool operator==(const UpdateInfo &) const = default;

private:
    QString releaseNotesOrEmpty() const { return m_releaseNotes.value_or(QString()); }

    QString m_version;
    QString m_downloadUrl;
    std::optional<QString> m_releaseNotes;
    bool m_mandatory = false;
};

} // namespace velmora
