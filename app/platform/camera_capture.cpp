/*
 * Runs the host side of the camera page: it supplies the page, tracks the camera's state and turns
 * the page's photo into a file. start() leaves Idle, after which the page's reports move the
 * status; takePhoto() asks the view for a picture, which comes back through the endpoint to
 * accept(), is decoded and saved, and leaves as picked(). Reports are ignored while Idle, and
 * photos are taken only while Live, so the status guards each call from the page. Whether a camera
 * is missing is shared by all CameraCapture objects of the run.
 */
#include "platform/camera_capture.h"

#include "platform/image_file.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace velmora {

namespace {

const QString dataUrlPrefix = QStringLiteral("data:image/jpeg;base64,");

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCamera).noquote() << "Missing resource" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Whether any capture view of this run has found no camera; every
// CameraCapture hears when that changes.
class CameraPresence : public QObject
{
    Q_OBJECT
public:
    // Made on first use as a child of the application object, so a QCoreApplication must exist by
    // then.
    static CameraPresence &instance()
    {
        static CameraPresence *presence = new CameraPresence(QCoreApplication::instance());
        return *presence;
    }
    bool missing() const { return m_missing; }
    // Stays quiet when nothing changes, as one signal reaches each CameraCapture.
    void setMissing(bool missing)
    {
        if (m_missing == missing)
            return;
        m_missing = missing;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    using QObject::QObject;
    bool m_missing = false;
};

} // namespace

// What the page sees of the host: two calls and nothing else.
class CameraCaptureEndpoint : public QObject
{
    Q_OBJECT
public:
    explicit CameraCaptureEndpoint(CameraCapture *capture)
        : QObject(capture)
        , m_capture(capture)
    { }

    Q_INVOKABLE void report(const QString &status, const QString &detail) { m_capture->report(status, detail); }
    Q_INVOKABLE void capture(const QString &dataUrl) { m_capture->accept(dataUrl); }

private:
    // Not owned. The capture is this object's parent and deletes it, so the pointer holds for the
    // endpoint's whole life.
    CameraCapture *m_capture;
};

CameraCapture::CameraCapture(QObject *parent)
    : QObject(parent)
    , m_endpoint(new CameraCaptureEndpoint(this))
{
    // Passes the shared change on as this object's own signal, so a view hears of a camera found
    // or lost by another one.
    connect(&CameraPresence::instance(), &CameraPresence::changed, this, &CameraCapture::cameraMissingChanged);
}

CameraCapture::~CameraCapture() = default;

bool CameraCapture::cameraMissing() const
{
    return CameraPresence::instance().missing();
}

QUrl CameraCapture::pageUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1/velmora-camera/"));
}

QString CameraCapture::pageHtml() const
{
    // Built once per run and reused; a resource that could not be read stays empty in the kept
    // text.
    static const QString html = [] {
        // The channel's script goes into the page itself: the page loads nothing.
        QString channelScript = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        // An HTML parser ends an inline script at the first "</script", even inside a string. In a
        // JavaScript string "<\/" means the same as "</", so the script still works.
        channelScript.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
        return readResource(QStringLiteral(":/qt/qml/Velmora/platform/camera_capture.html"))
            .replace(QStringLiteral("/*QWEBCHANNEL*/"), channelScript);
    }();
    return html;
}

QQmlWebChannel *CameraCapture::channel()
{
    // Created on first request, so a capture whose view is never loaded makes no channel. The page
    // must look the endpoint up under exactly this registered name.
    if (!m_channel) {
        m_channel = new QQmlWebChannel(this);
        m_channel->registerObject(QStringLiteral("velmoraCamera"), m_endpoint);
    }
    return m_channel;
}

void CameraCapture::takePhoto()
{
    if (m_status == Status::Live)
        Q_EMIT photoRequested();
}

void CameraCapture::start()
{
    // Must precede the page's first report, which report() would drop while the status is Idle.
    setStatus(Status::Starting, QStringLiteral("Starting the camera…"));
}

void CameraCapture::stop()
{
    setStatus(Status::Idle, {});
}

bool CameraCapture::isPageOrigin(const QUrl &origin) const
{
    const QUrl page = pageUrl();
    return origin.scheme() == page.scheme() && origin.host() == page.host() && origin.port(80) == page.port(80);
}

bool CameraCapture::allowsNavigation(const QUrl &url) const
{
    // The page arrives as a data: document under its own address; nothing
    // else is ever shown in the view.
    return url.scheme() == u"data" || url == pageUrl();
}

void CameraCapture::report(const QString &status, const QString &detail)
{
    if (m_status == Status::Idle)
        return; // the view has gone
    if (status == u"live") {
        // Set before the status, so that whoever reacts to statusChanged() already reads the new
        // cameraMissing().
        CameraPresence::instance().setMissing(false);
        setStatus(Status::Live, {});
    } else if (status == u"nocamera") {
        CameraPresence::instance().setMissing(true);
        setStatus(Status::NoCamera, noCameraMessage);
    } else if (status == u"denied") {
        // A refusal says nothing about whether a camera exists, so the shared flag is left alone.
        setStatus(Status::Denied, deniedMessage);
    } else {
        // The detail is text from the page, so its length in the log is limited; the user gets a
        // fixed line.
        qCDebug(lcCamera).noquote() << "The camera could not be started:" << detail.left(200);
        setStatus(Status::Failed, QStringLiteral("The camera could not be started."));
    }
}

void CameraCapture::accept(const QString &dataUrl)
{
    if (m_status != Status::Live)
        return; // one photo per opening, and only from a live camera
    // Leaving Live first refuses a second photo sent meanwhile. The status stays Saving after a
    // success.
    setStatus(Status::Saving, {});
    auto saved = [&]() -> ApiResult<QString> {
        const auto jpeg = decodeJpeg(dataUrl);
        if (!jpeg)
            return jpeg.error();
        return saveCapture(jpeg.value());
    }();
    if (!saved) {
        qCDebug(lcCamera).noquote() << "The photo could not be kept:" << saved.error().message;
        // Back to Live, so the user can try again without reopening the view.
        setStatus(Status::Live, {});
        return;
    }
    Q_EMIT picked(QUrl::fromLocalFile(saved.value()));
}

// Checks the prefix and estimates the size from the text's length before decoding, so an oversized
// photo is refused without allocating its bytes.
ApiResult<QByteArray> CameraCapture::decodeJpeg(const QString &dataUrl)
{
    if (!dataUrl.startsWith(dataUrlPrefix))
        return ApiError::other(QStringLiteral("The photo is not a JPEG image."));
    // Base64 takes four characters for three bytes.
    if ((dataUrl.size() - dataUrlPrefix.size()) / 4 * 3 > ImageFile::defaultMaxBytes + 3)
        return ApiError::other(QStringLiteral("The photo is too large."));
    auto decoded = QByteArray::fromBase64Encoding(
        QStringView(dataUrl).mid(dataUrlPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return ApiError::other(QStringLiteral("The photo could not be read."));
    // The exact check. The estimate counts padding as data and allows for it: 10485760 bytes take
    // 13981016 characters, estimated as 10485762.
    if (decoded.decoded.size() > ImageFile::defaultMaxBytes)
        return ApiError::other(QStringLiteral("The photo is too large."));
    // The prefix is only the page's claim; the leading bytes decide.
    if (ImageFile::sniff(decoded.decoded.left(16)) != ImageFile::Type::Jpeg)
        return ApiError::other(QStringLiteral("The photo is not a JPEG image."));
    return std::move(decoded.decoded);
}

ApiResult<QString> CameraCapture::saveCapture(const QByteArray &jpeg)
{
    // Created owner-only (0700) on first use, removed with its photos at exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmora-capture-XXXXXX"));
    if (!folder.isValid())
        return ApiError::other(QStringLiteral("No private folder for the photo: %1").arg(folder.errorString()));
    QTemporaryFile file(folder.filePath(QStringLiteral("photo-XXXXXX.jpg")));
    // Otherwise the file would be deleted when this function returns, before picked() hands on its
    // path. A failed write therefore has to remove it by hand.
    file.setAutoRemove(false);
    if (!file.open()) // QTemporaryFile creates the file for its owner only
        return ApiError::other(QStringLiteral("The photo could not be saved: %1").arg(file.errorString()));
    // Writes are buffered, so a full disk may show only at the flush.
    if (file.write(jpeg) != jpeg.size() || !file.flush()) {
        file.remove();
        return ApiError::other(QStringLiteral("The photo could not be saved: %1").arg(file.errorString()));
    }
    return file.fileName();
}

void CameraCapture::setStatus(Status status, const QString &message)
{
    // An unchanged pair sends no signal; otherwise both fields are set before the one signal that
    // serves status, message and live.
    if (m_status == status && m_message == message)
        return;
    m_status = status;
    m_message = message;
    Q_EMIT statusChanged();
}

} // namespace velmora

#include "camera_capture.moc"
