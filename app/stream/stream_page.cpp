/*
 * Turns the page template and the stream screen's values into one HTML document, and builds the
 * small script that updates its badges later. The template is read and cut into fixed text and
 * named slots on first use and then cached, so buildHtml() walks two lists instead of searching
 * the text. Each value is prepared for the place it goes to: Base64 data is filtered to its
 * alphabet, script strings go through escape(), and numbers are formatted.
 */
#include "stream/stream_page.h"

#include "utils/logging.h"

#include <QDebug>
#include <QFile>
#include <QList>

#include <cmath>

namespace velmora {

namespace {

constexpr QByteArrayView SlotOpen("{{");
constexpr QByteArrayView SlotClose("}}");

// The template cut once into fixed text and slots: fixed[0], slot[0],
// fixed[1], ..., slot[n-1], fixed[n].
struct Template {
    QList<QByteArray> fixed;
    QList<QByteArray> slotNames;
};

// Keeps fixed one entry longer than slotNames, which buildHtml() relies on. For example,
// a{{PORT}}b gives the fixed parts "a" and "b" and the slot "PORT".
Template parseTemplate()
{
    Template result;
    QFile file(QStringLiteral(":/qt/qml/Velmora/stream/stream_page.html"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStream).noquote() << "The page template is missing from the resources";
        // One empty part keeps constLast() in buildHtml() valid; the page then comes out empty.
        result.fixed.append(QByteArray());
        return result;
    }
    const QByteArray text = file.readAll();
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(SlotOpen, pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(SlotClose, open + SlotOpen.size());
        // An opening marker without a closing one is not a slot: the rest is kept as plain text.
        if (open < 0 || close < 0) {
            result.fixed.append(text.mid(pos));
            break;
        }
        result.fixed.append(text.mid(pos, open - pos));
        result.slotNames.append(text.mid(open + SlotOpen.size(), close - open - SlotOpen.size()));
        pos = close + SlotClose.size();
    }
    return result;
}

const Template &pageTemplate()
{
    static const Template cached = parseTemplate();
    return cached;
}

// Base64 text is written as it is; anything else in it is dropped, so a
// damaged value cannot change the markup or the script around it.
QByteArray base64Only(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            out.append(char(u));
    }
    return out;
}

QByteArray logoMarkup(const QString &logoBase64)
{
    const QByteArray data = base64Only(logoBase64);
    // Tested after filtering, so a value without a single Base64 character also falls back to the
    // text logo.
    if (data.isEmpty())
        return QByteArrayLiteral(R"(<span class="logo-text">NOVARKA</span>)");
    return R"(<img class="logo-img" src="data:image/png;base64,)" + data + R"(" alt="">)";
}

} // namespace

QString StreamPage::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'"':
            out += u"\\\"";
            break;
        case u'\'':
            out += u"\\'";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        // JavaScript before ES2019 treats these two separators as line ends, which would break off
        // a string literal.
        case 0x2028:
            out += u"\\u2028";
            break;
        case 0x2029:
            out += u"\\u2029";
            break;
        // The HTML parser looks for the closing script tag before the script runs, so this
        // character must not appear as itself; the script still reads back the same character.
        case u'<':
            out += u"\\x3C";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray StreamPage::buildHtml(const StreamPageValues &values)
{
    const Template &page = pageTemplate();
    const QByteArray port = QByteArray::number(values.port);

    QByteArray initCr;
    // NaN, infinity and an unknown balance leave the slot empty; 12.34 is written as 12.3.
    if (values.creditsRemaining && std::isfinite(*values.creditsRemaining))
        initCr = QByteArray::number(*values.creditsRemaining, 'f', 1);
    const QByteArray cameraPreferences = escape(values.cameraPreferences).toUtf8();

    QByteArray html;
    // Reserving the size up front avoids copying a face image of megabytes while the text grows;
    // 4096 leaves room for the short values.
    qsizetype size = values.faceUrl.bytes().size() + values.logoBase64.size() + cameraPreferences.size() + 4096;
    for (const QByteArray &fixed : page.fixed)
        size += fixed.size();
    html.reserve(size);

    // Slot names must match exactly, including case and spaces. An unknown one is logged and left
    // empty.
    for (qsizetype i = 0; i < page.slotNames.size(); ++i) {
        html += page.fixed.at(i);
        const QByteArray &name = page.slotNames.at(i);
        if (name == "PORT")
            html += port;
        else if (name == "LOGO")
            html += logoMarkup(values.logoBase64);
        else if (name == "TOKEN")
            html += escape(values.token).toUtf8();
        else if (name == "MODEL_ID")
            html += escape(values.modelId).toUtf8();
        else if (name == "FACE_URL")
            html += values.faceUrl.bytes();
        else if (name == "CAMERA_PREFS")
            html += cameraPreferences;
        else if (name == "INIT_CR")
            html += initCr;
        else
            qCWarning(lcStream).noquote() << "Unknown slot in the page template:" << name;
    }
    html += page.fixed.constLast();
    return html;
}

FaceDataUrl::FaceDataUrl(const QString &faceImageBase64)
{
    const QByteArray face = base64Only(faceImageBase64);
    // Without usable data the bytes stay empty rather than holding a bare prefix, so isEmpty()
    // tells whether there is a face.
    if (!face.isEmpty())
        m_bytes = "data:image/jpeg;base64," + face;
}

QString StreamPage::hudScript(const QString &creditsText, const QString &remainText)
{
    // Each text is put into its own piece before the pieces are joined, so a "%1" inside the
    // credits text is not replaced by the time left. The script skips a badge the page does not
    // have, and textContent shows the value as text, not markup.
    QString script = QStringLiteral("(function(){");
    if (!creditsText.isEmpty()) {
        script += QStringLiteral("var c=document.getElementById('hudCredits');"
                                 "if(c){c.textContent='%1';c.style.display='inline-block';}")
                      .arg(escape(creditsText));
    }
    if (!remainText.isEmpty()) {
        script += QStringLiteral("var r=document.getElementById('hudRemain');"
                                 "if(r){r.textContent='%1';r.style.display='inline-block';}")
                      .arg(escape(remainText));
    }
    script += QStringLiteral("})();");
    return script;
}

QList<QByteArray> StreamPage::slotNames()
{
    return pageTemplate().slotNames;
}

} // namespace velmora
