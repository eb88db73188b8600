#pragma once

#include "services/api_result.h"

#include <QByteArray>
#include <QObject>
#include <QQmlWebChannel>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class CameraCaptureEndpoint;

// One photo from the user's camera, taken in a small web page of our own
// (getUserMedia, a live preview, canvas to JPEG at quality 85) shown by
// CameraCaptureView.qml. The page reaches this object through Qt WebChannel;
// the photo is written to a private temporary file and handed on as picked().
//
// The page is loaded as a document of the origin http://127.0.0.1 (a secure
// context for getUserMedia) without any server behind it, in the client's
// private profile (WebProfiles); the view grants the camera to that origin
// only. Nothing of the web engine is touched until the view is loaded.
class CameraCapture : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // A line for the user while the camera is not live; empty once it is.
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    Q_PROPERTY(bool live READ live NOTIFY statusChanged)
    // The last attempt in this run found no camera at all.
    Q_PROPERTY(bool cameraMissing READ cameraMissing NOTIFY cameraMissingChanged)
    // For the capture view.
    Q_PROPERTY(QString pageHtml READ pageHtml CONSTANT)
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)
    Q_PROPERTY(QQmlWebChannel *channel READ channel CONSTANT)

public:
    enum class Status { Idle, Starting, Live, Saving, NoCamera, Denied, Failed };
    Q_ENUM(Status)

    static inline const QString noCameraMessage = QStringLiteral("No camera found");
    static inline const QString deniedMessage = QStringLiteral("Camera access was refused.");

    explicit CameraCapture(QObject *parent = nullptr);
    ~CameraCapture() override;

    Status status() const { return m_status; }
    QString message() const { return m_message; }
    bool live() const { return m_status == Status::Live; }
    bool cameraMissing() const;

    QString pageHtml() const;
    // The address the page is shown under; its origin is the only one that
    // may use the camera.
    static QUrl pageUrl();
    QQmlWebChannel *channel();

    // Asks the view for the current picture (only while the camera is live);
    // it arrives as picked().
    Q_INVOKABLE void takePhoto();
    // The view is about to load the page / has gone away.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // Whether a permission request or a navigation comes from our own page.
    Q_INVOKABLE bool isPageOrigin(const QUrl &origin) const;
    Q_INVOKABLE bool allowsNavigation(const QUrl &url) const;

    // From the page: its camera's state ("live", "nocamera", "denied",
    // "failed" with a detail), and a photo as a data: URL.
    void report(const QString &status, const QString &detail);
    void accept(const QString &dataUrl);

    // The JPEG bytes of a "data:image/jpeg;base64," URL, refused when it is
    // anything else or larger than 10 MiB.
    static ApiResult<QByteArray> decodeJpeg(const QString &dataUrl);
    // Writes a photo to a new owner-only file in this run's private temporary
    // folder (removed when the application ends) and returns its path.
    static ApiResult<QString> saveCapture(const QByteArray &jpeg);

Q_SIGNALS:
    void statusChanged();
    void cameraMissingChanged();
    // For the view: take the page's current picture.
    void photoRequested();
    // A photo was taken and saved (a file: URL).
    void picked(const QUrl &fileUrl);

private:
    void setStatus(Status status, const QString &message);

    Status m_status = Status::Idle;
    QString m_message;
    CameraCaptureEndpoint *m_endpoint = nullptr;
    QQmlWebChannel *m_channel = nullptr;
};

} // namespace velmora
