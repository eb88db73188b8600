#pragma once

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
// The face image lives in memory for as long as the tab does.
class RealtimeTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)

    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(QString selectedModel READ selectedModel NOTIFY selectedModelChanged)
    Q_PROPERTY(bool hasFaceImage READ hasFaceImage NOTIFY faceImageChanged)
    Q_PROPERTY(QUrl faceImageUrl READ faceImageUrl NOTIFY faceImageChanged)
    Q_PROPERTY(QString faceImageName READ faceImageName NOTIFY faceImageChanged)
    Q_PROPERTY(QString launchError READ launchError NOTIFY launchErrorChanged)
    // The balance (0 without a signed-in user), as "<time> remaining", and
    // whether it reaches the launch threshold (the line's colour).
    Q_PROPERTY(double credits READ credits NOTIFY balanceChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceChanged)
    Q_PROPERTY(bool enoughCredits READ enoughCredits NOTIFY balanceChanged)

public:
    static constexpr double minLaunchCredits = 20;
    static inline const QString noFaceMessage = QStringLiteral("Please upload a face image before launching.");
    static inline const QString noCreditsMessage
        = QStringLiteral("Not enough credits. You need at least 20 credits to start streaming.");

    explicit RealtimeTabState(QObject *parent = nullptr);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    Router *router() const { return m_router; }
    void setRouter(Router *router);

    QVariantList modes() const;
    QString selectedModel() const { return m_selectedModel; }
    bool hasFaceImage() const { return m_faceImageBase64.has_value(); }
    QUrl faceImageUrl() const { return m_faceImageUrl; }
    QString faceImageName() const { return m_faceImageName; }
    std::optional<QString> faceImageBase64() const { return m_faceImageBase64; }
    QString launchError() const { return m_launchError; }
    double credits() const;
    QString balanceText() const;
    bool enoughCredits() const { return credits() >= minLaunchCredits; }

    // Taps a mode card.
    Q_INVOKABLE void selectMode(const QString &id);
    // The file the picker returned: read (after its size is checked) and
    // kept as it is, in Base64. A file that is refused leaves the tab's face
    // image as it was and says why in the banner.
    Q_INVOKABLE void pickFaceImage(const QUrl &file);
    Q_INVOKABLE void removeFaceImage();
    // "Launch live stream": a face image and 20 credits, then /stream.
    Q_INVOKABLE void launch();

Q_SIGNALS:
    void authChanged();
    void routerChanged();
    void selectedModelChanged();
    void faceImageChanged();
    void launchErrorChanged();
    void balanceChanged();

private:
    void setLaunchError(const QString &message);

    QPointer<AuthProvider> m_auth;
    QPointer<Router> m_router;
    QString m_selectedModel;
    QUrl m_faceImageUrl;
    QString m_faceImageName;
    std::optional<QString> m_faceImageBase64;
    QString m_launchError;
};

} // namespace velmora
