#pragma once

#include "screens/playground/session_face.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class AuthProvider;
class Router;

// The playground's realtime tab: the mode, the face image for the stream (its
// file for the previews, its bytes as Base64 for the stream), the balance as
// streaming time, and the launch, which only checks and navigates to /stream.
// The face image is held by the session's SessionFace (`face`), in memory, so
// that it is still there when the user comes back from a stream; a tab given
// none keeps its own for as long as it lives.
class RealtimeTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(velmora::SessionFace *face READ face WRITE setFace NOTIFY faceChanged)

    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(QString selectedModel READ selectedModel NOTIFY selectedModelChanged)
    Q_PROPERTY(bool hasFaceImage READ hasFaceImage NOTIFY faceImageChanged)
    Q_PROPERTY(QUrl faceImageUrl READ faceImageUrl NOTIFY faceImageChanged)
    Q_PROPERTY(QString faceImageName READ faceImageName NOTIFY faceImageChanged)
    Q_PROPERTY(QString launchError READ launchError NOTIFY launchErrorChanged)
    // What the stream still needs before it can launch (empty when nothing):
    // said by the tab and the notice while no face is chosen.
    Q_PROPERTY(QString missing READ missing NOTIFY faceImageChanged)
    // The balance (0 without a signed-in user), as "<time> remaining", and
    // whether it reaches the launch threshold (the line's colour).
    Q_PROPERTY(double credits READ credits NOTIFY balanceChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceChanged)
    Q_PROPERTY(bool enoughCredits READ enoughCredits NOTIFY balanceChanged)

public:
    static constexpr double minLaunchCredits = 20;
    static inline const QString noFaceMessage = QStringLiteral("Please upload a face image before launching.");
    static inline const QString noFaceNotice = QStringLiteral("Upload a face image to start streaming");
    static inline const QString noCreditsMessage
        = QStringLiteral("Not enough credits. You need at least 20 credits to start streaming.");

    explicit RealtimeTabState(QObject *parent = nullptr);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    Router *router() const { return m_router; }
    void setRouter(Router *router);
    SessionFace *face() const { return m_face ? m_face.data() : &m_ownFace; }
    void setFace(SessionFace *face);

    QVariantList modes() const;
    QString selectedModel() const { return m_selectedModel; }
    bool hasFaceImage() const { return face()->hasImage(); }
    QUrl faceImageUrl() const { return face()->imageUrl(); }
    QString faceImageName() const { return face()->name(); }
    std::optional<QString> faceImageBase64() const { return face()->base64(); }
    QString launchError() const { return m_launchError; }
    QString missing() const { return hasFaceImage() ? QString() : noFaceNotice; }
    double credits() const;
    QString balanceText() const;
    bool enoughCredits() const { return credits() >= minLaunchCredits; }

    // Taps a mode card.
    Q_INVOKABLE void selectMode(const QString &id);
    // The file the picker returned: read (after its size is checked) and
    // kept as it is, in Base64. A file that is refused leaves the tab's face
    // image as it was and says why in the banner.
    Q_INVOKABLE void pickFaceImage(const QUrl &file);
    // Files dropped on the face drop zone: one local file, then taken as a
    // picked one, with the same checks.
    Q_INVOKABLE void dropFaceImage(const QList<QUrl> &files);
    Q_INVOKABLE void removeFaceImage();
    // "Launch live stream": a face image and 20 credits, then /stream.
    Q_INVOKABLE void launch();

Q_SIGNALS:
    void authChanged();
    void routerChanged();
    void faceChanged();
    void selectedModelChanged();
    void faceImageChanged();
    void launchErrorChanged();
    void balanceChanged();

private:
    void setLaunchError(const QString &message);

    QPointer<AuthProvider> m_auth;
    QPointer<Router> m_router;
    QPointer<SessionFace> m_face;
    mutable SessionFace m_ownFace;
    QString m_selectedModel;
    QString m_launchError;
};

} // namespace velmora
