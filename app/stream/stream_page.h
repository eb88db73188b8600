#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora {

// The face image as the page's data URL: "data:image/jpeg;base64," and the
// Base64 text of the image file, any character that is not Base64 dropped (so
// it cannot end the script string it is written into). Made once per stream
// screen, as it can be megabytes long; copies share the text.
class FaceDataUrl
{
public:
    FaceDataUrl() = default;
    explicit FaceDataUrl(const QString &faceImageBase64);

    const QByteArray &bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

private:
    QByteArray m_bytes;
};

// What the stream page is built from: the stream screen's current values.
struct StreamPageValues {
    quint16 port = 0;
    QString token; // the stream token; empty when there is none
    QString modelId;
    FaceDataUrl faceUrl; // empty without a face image
    std::optional<double> creditsRemaining;
    QString logoBase64; // Base64 of the PNG logo; empty shows the text logo
    // The camera choice the client keeps, as compact JSON text (an object);
    // empty for none. The page reads it as data.
    QString cameraPreferences;
};

// Builds the stream page: the template app/stream/stream_page.html with its
// named slots filled in one pass, so a value is never substituted again.
class StreamPage
{
public:
    // The whole document, UTF-8.
    static QByteArray buildHtml(const StreamPageValues &values);

    // For a value written between single quotes in the page's script: escapes
    // backslash, both quotes, CR, LF, U+2028, U+2029 and '<', so the value can
    // end neither the string nor the script element.
    static QString escape(const QString &text);

    // A script for the host to run in the page that shows the balance and the
    // time left in the page's badges; an empty text leaves its badge as it is.
    static QString hudScript(const QString &creditsText, const QString &remainText);

    // The slot names of the template in document order, for checking it.
    static QList<QByteArray> slotNames();
};

} // namespace velmora
