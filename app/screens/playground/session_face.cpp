/*
 * Keeps one face image in memory along with the id of the user signed in when it was set. Each
 * change of the session runs followSession, which compares that id with the current one and clears
 * the image when they differ.
 */
#include "screens/playground/session_face.h"

#include "services/auth_provider.h"

namespace velmora {

SessionFace::SessionFace(QObject *parent)
    : QObject(parent)
{ }

SessionFace *SessionFace::create(QQmlEngine *, QJSEngine *)
{
    auto *face = new SessionFace;
    face->setAuth(AuthProvider::qmlInstance());
    return face;
}

void SessionFace::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (auth)
        connect(auth, &AuthProvider::changed, this, &SessionFace::followSession);
    Q_EMIT authChanged();
    followSession();
}

namespace {
// Who is signed in: none without a session or a user.
std::optional<qint64> signedInId(const AuthProvider *auth)
{
    if (!auth || !auth->user())
        return std::nullopt;
    return auth->user()->id();
}
} // namespace

void SessionFace::set(const ImageFile &image)
{
    // The id may be none: an image set while nobody is signed in stays until somebody signs in.
    m_ownerId = signedInId(m_auth);
    m_imageUrl = QUrl::fromLocalFile(image.path);
    m_name = image.name;
    m_base64 = QString::fromLatin1(image.bytes.toBase64());
    Q_EMIT changed();
}

void SessionFace::clear()
{
    // m_base64 marks whether an image is held, so clearing twice emits changed() once.
    if (!m_base64)
        return;
    m_ownerId.reset();
    m_imageUrl.clear();
    m_name.clear();
    m_base64.reset();
    Q_EMIT changed();
}

void SessionFace::followSession()
{
    // Signing out, or another user signing in, takes the face away.
    if (m_base64 && signedInId(m_auth) != m_ownerId)
        clear();
}

} // namespace velmora
