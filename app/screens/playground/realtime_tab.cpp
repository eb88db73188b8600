/*
 * Gathers a face image and a mode for a stream, checks them against the balance and sends the user
 * to /stream. Picked and dropped files meet in pickFaceImage, which stores the image in the
 * SessionFace that face() returns: the one set from outside, or else the tab's own. Refusals reach
 * the user through setLaunchError. Changes of the face and of the session are passed on as the
 * tab's own signals, so that bound properties are read again.
 */
#include "screens/playground/realtime_tab.h"

#include "app_config.h"
#include "main/router.h"
#include "platform/image_drop.h"
#include "platform/image_file.h"
#include "services/auth_provider.h"
#include "utils/credit_display.h"

#include <QVariantMap>

namespace velmora {

RealtimeTabState::RealtimeTabState(QObject *parent)
    : QObject(parent)
    , m_selectedModel(QString::fromUtf8(config::defaultModel))
{
    // The tab's own face is the one in use until setFace supplies another, so its changes are
    // passed on from the start.
    connect(&m_ownFace, &SessionFace::changed, this, &RealtimeTabState::faceImageChanged);
}

void RealtimeTabState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (auth)
        connect(auth, &AuthProvider::changed, this, &RealtimeTabState::balanceChanged);
    // The tab's own face follows the same session, so that its image goes when the signed-in user
    // changes.
    m_ownFace.setAuth(auth);
    Q_EMIT authChanged();
    Q_EMIT balanceChanged();
}

void RealtimeTabState::setRouter(Router *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void RealtimeTabState::setFace(SessionFace *face)
{
    if (m_face == face)
        return;
    const bool had = hasFaceImage();
    // face() still returns the old object here. Assigning m_face first would make this disconnect
    // the new face and leave the old one connected. A null face switches back to the tab's own.
    disconnect(this->face(), &SessionFace::changed, this, &RealtimeTabState::faceImageChanged);
    m_face = face;
    connect(this->face(), &SessionFace::changed, this, &RealtimeTabState::faceImageChanged);
    Q_EMIT faceChanged();
    if (had || hasFaceImage())
        Q_EMIT faceImageChanged();
}

QVariantList RealtimeTabState::modes() const
{
    return { QVariantMap{
        { QStringLiteral("id"), QString::fromUtf8(config::defaultModel) },
        { QStringLiteral("name"), QStringLiteral("Live edit") },
        { QStringLiteral("desc"), QStringLiteral("Real-time AI video enhancement") },
        { QStringLiteral("icon"), QStringLiteral("auto_fix_high") },
    } };
}

double RealtimeTabState::credits() const
{
    return m_auth && m_auth->user() ? m_auth->user()->credits() : 0;
}

QString RealtimeTabState::balanceText() const
{
    return CreditDisplay::toTime(credits()) + QStringLiteral(" remaining");
}

void RealtimeTabState::selectMode(const QString &id)
{
    // Done before the comparison, so that tapping the mode already selected also clears the
    // message.
    setLaunchError({});
    if (m_selectedModel == id)
        return;
    m_selectedModel = id;
    Q_EMIT selectedModelChanged();
}

void RealtimeTabState::pickFaceImage(const QUrl &file)
{
    if (file.isEmpty())
        return; // the dialog was cancelled
    // Refused before a byte is read when it is over the limit; its type comes
    // from its first bytes. The bytes go on exactly as read.
    const ApiResult<ImageFile> image = ImageFile::read(file);
    if (!image) {
        setLaunchError(image.error().message);
        return;
    }
    face()->set(image.value());
    setLaunchError({});
}

void RealtimeTabState::dropFaceImage(const QList<QUrl> &files)
{
    const ApiResult<QUrl> file = ImageDrop::fileFrom(files);
    if (!file) {
        setLaunchError(file.error().message);
        return;
    }
    pickFaceImage(file.value());
}

void RealtimeTabState::removeFaceImage()
{
    face()->clear();
}

void RealtimeTabState::launch()
{
    const auto faceImage = faceImageBase64();
    if (!faceImage) {
        setLaunchError(noFaceMessage);
        return;
    }
    // The face is checked first, so a user who lacks both reads about the image. A balance of 19.5
    // stops here, while exactly 20 goes on.
    if (!enoughCredits()) {
        setLaunchError(noCreditsMessage);
        return;
    }
    if (!m_router)
        return;
    // Exactly three entries; the tab has no prompt input, so the prompt is none.
    const QVariantMap arguments{
        { QStringLiteral("model"), m_selectedModel },
        { QStringLiteral("prompt"), QVariant() },
        { QStringLiteral("faceImageBase64"), *faceImage },
    };
    m_router->replace(QStringLiteral("/stream"), arguments);
}

void RealtimeTabState::setLaunchError(const QString &message)
{
    if (m_launchError == message)
        return;
    m_launchError = message;
    Q_EMIT launchErrorChanged();
}

} // namespace velmora
