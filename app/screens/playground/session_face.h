#pragma once

#include "platform/image_file.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace velmora {

class AuthProvider;

// The face image chosen for streams, kept for the whole signed-in session so
// that coming back from a stream, or launching a second one, does not ask for
// it again. It lives in memory only (never written anywhere) and is dropped
// when the user signs out, or when another user is signed in.
class SessionFace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)

public:
    explicit SessionFace(QObject *parent = nullptr);

    // QML's one instance follows the application's session.
    static SessionFace *create(QQmlEngine *, QJSEngine *);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);

    bool hasImage() const { return m_base64.has_value(); }
    QUrl imageUrl() const { return m_imageUrl; }
    QString name() const { return m_name; }
    // The bytes as read, in standard Base64.
    std::optional<QString> base64() const { return m_base64; }

    // Keeps this image for whoever is signed in now.
    void set(const ImageFile &image);
    void clear();

Q_SIGNALS:
    void authChanged();
    void changed();

private:
    void followSession();

    QPointer<AuthProvider> m_auth;
    std::optional<qint64> m_ownerId; // the user it was chosen by (none: nobody signed in)
    QUrl m_imageUrl;
    QString m_name;
    std::optional<QString> m_base64;
};

} // namespace velmora
