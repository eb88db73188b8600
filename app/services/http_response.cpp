/*
 * Turns the raw bytes of an HTTP answer into text and JSON. text() picks the character set from
 * the Content-Type header, json() parses that text, and jsonObject() and jsonArray() narrow the
 * parsed value to one shape. A body that does not parse or has the wrong shape comes back as a
 * decode error, and the status plays no part here.
 */
#include "services/http_response.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace velmora {

namespace {

struct ContentType {
    QByteArray mimeType; // lower case, without parameters
    QByteArray charset; // lower case; empty when not given
};

// The first part is the type and the rest are parameters, so Application/JSON; Charset="UTF-8"
// gives application/json and utf-8. An empty header leaves both fields empty, and of several
// charsets the last one counts.
ContentType parseContentType(const QByteArray &header)
{
    ContentType type;
    const QList<QByteArray> parts = header.split(';');
    type.mimeType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals > 0 && parameter.left(equals).trimmed().toLower() == "charset") {
            QByteArray value = parameter.mid(equals + 1).trimmed();
            // The size check keeps a lone quote from being taken as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            type.charset = value.toLower();
        }
    }
    return type;
}

bool isJsonType(const QByteArray &mimeType)
{
    return mimeType == "application/json" || mimeType.endsWith("+json");
}

} // namespace

// The first match wins; a missing header looks the same as an empty one.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpResponse::text() const
{
    const ContentType type = parseContentType(header("Content-Type"));
    if (type.charset.isEmpty())
        return isJsonType(type.mimeType) ? QString::fromUtf8(body) : QString::fromLatin1(body);
    if (type.charset == "us-ascii" || type.charset == "ascii")
        return QString::fromLatin1(body);
    // A charset Qt has no converter for falls through to UTF-8 below.
    if (auto encoding = QStringConverter::encodingForName(type.charset.constData())) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

ApiResult<QJsonValue> HttpResponse::json() const
{
    // QJsonDocument reads only UTF-8, so a body in another character set is decoded first and
    // encoded again.
    const QByteArray utf8 = text().trimmed().toUtf8();
    QJsonParseError error;
    // QJsonDocument only takes arrays and objects at the top; wrap the text so
    // bare strings and numbers decode too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    // Inside the brackets, a body of 1,2 parses as two elements and an empty one as none, both
    // without a parse error, so the element count is checked too.
    if (utf8.isEmpty() || error.error != QJsonParseError::NoError || document.array().size() != 1) {
        const QString reason = utf8.isEmpty() ? QStringLiteral("empty body") : error.errorString();
        return ApiError::decode(QStringLiteral("FormatException: invalid JSON in response (%1)").arg(reason));
    }
    return document.array().first();
}

ApiResult<QJsonObject> HttpResponse::jsonObject() const
{
    auto value = json();
    if (!value)
        return value.error();
    if (!value->isObject())
        return ApiError::decode(QStringLiteral("FormatException: expected a JSON object in response"));
    return value->toObject();
}

ApiResult<QJsonArray> HttpResponse::jsonArray() const
{
    auto value = json();
    if (!value)
        return value.error();
    if (!value->isArray())
        return ApiError::decode(QStringLiteral("FormatException: expected a JSON list in response"));
    return value->toArray();
}

} // namespace velmora
