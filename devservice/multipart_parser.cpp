/*
 * Reads a form body in one forward pass, with pos as the only cursor. A caller takes the boundary
 * from the Content-Type header with boundaryOf() and gives it to parse(), which walks from
 * delimiter to delimiter and collects one part per turn. Both use headerParameters() to take
 * header values apart. A failure anywhere discards the parts read so far, so the caller gets the
 * whole list or a reason.
 */
#include "multipart_parser.h"

#include <QHash>

namespace velmora::service {

namespace {

// Splits "form-data; name=\"a\"; filename=\"b.png\"" into its lower-case
// parameter names and their (unquoted) values. The first item, the type, is
// stored under the empty name.
QHash<QByteArray, QByteArray> headerParameters(const QByteArray &value)
{
    QHash<QByteArray, QByteArray> params;
    qsizetype i = 0;
    const qsizetype n = value.size();
    auto skipSpaces = [&] {
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    skipSpaces();
    qsizetype start = i;
    while (i < n && value[i] != ';')
        ++i;
    params.insert(QByteArray(), value.mid(start, i - start).trimmed().toLower());
    // Each turn starts with i on a ';' or at the end, so the loop moves forward even on empty
    // items such as ";;".
    while (i < n) {
        ++i; // the ';'
        skipSpaces();
        start = i;
        while (i < n && value[i] != '=' && value[i] != ';')
            ++i;
        const QByteArray name = value.mid(start, i - start).trimmed().toLower();
        QByteArray param;
        if (i < n && value[i] == '=') {
            ++i;
            skipSpaces();
            if (i < n && value[i] == '"') {
                ++i;
                while (i < n && value[i] != '"') {
                    // A backslash makes the next byte literal, so a\"b inside the quotes gives
                    // a"b. A ';' inside the quotes does not end the value either.
                    if (value[i] == '\\' && i + 1 < n)
                        ++i;
                    param.append(value[i]);
                    ++i;
                }
                if (i < n)
                    ++i; // closing quote
                // Anything between the closing quote and the next ';' is dropped.
                while (i < n && value[i] != ';')
                    ++i;
            } else {
                start = i;
                while (i < n && value[i] != ';')
                    ++i;
                param = value.mid(start, i - start).trimmed();
            }
        }
        // The first of two equal names wins. Skipping empty names also keeps an item like "=x"
        // away from the empty key, which holds the type.
        if (!name.isEmpty() && !params.contains(name))
            params.insert(name, param);
    }
    return params;
}

} // namespace

QByteArray MultipartParser::boundaryOf(const QByteArray &contentType)
{
    const auto params = headerParameters(contentType);
    if (params.value(QByteArray()) != "multipart/form-data")
        return {};
    const QByteArray boundary = params.value("boundary");
    // RFC 2046 allows a boundary of at most 70 characters.
    if (boundary.isEmpty() || boundary.size() > 70)
        return {};
    // Bytes from 0x80 up are refused whether char is signed or not: they are negative and fail the
    // first test, or large and fail the second.
    for (char c : boundary) {
        if (c < 0x20 || c > 0x7e)
            return {};
    }
    return boundary;
}

std::optional<QList<MultipartPart>> MultipartParser::parse(
    const QByteArray &body, const QByteArray &boundary, QString *error)
{
    if (boundary.isEmpty()) {
        *error = QStringLiteral("no multipart boundary");
        return std::nullopt;
    }
    const QByteArray dashBoundary = "--" + boundary;
    // The line break before a boundary belongs to the delimiter, so it does not end up in the data
    // of the part before it.
    const QByteArray delimiter = "\r\n" + dashBoundary;

    // The first boundary starts the body or follows a preamble line.
    qsizetype pos;
    if (body.startsWith(dashBoundary)) {
        pos = dashBoundary.size();
    } else {
        const qsizetype found = body.indexOf(delimiter);
        if (found < 0) {
            *error = QStringLiteral("the body has no multipart boundary");
            return std::nullopt;
        }
        pos = found + delimiter.size();
    }

    QList<MultipartPart> parts;
    for (;;) {
        // Here pos is just behind a boundary. A body that closes at once, such as "--b--" for the
        // boundary b, gives an empty list and no error.
        if (body.mid(pos, 2) == "--")
            return parts; // the closing delimiter; an epilogue is ignored
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        // mid() returns fewer bytes near the end of the body, so a truncated body fails here too.
        // So does a longer word that merely begins with the boundary: with b, the line "--bc" is
        // refused.
        if (body.mid(pos, 2) != "\r\n") {
            *error = QStringLiteral("a multipart boundary is not followed by a line break");
            return std::nullopt;
        }
        pos += 2;
        // Tested before the part is read, so 16 parts pass and a 17th is refused.
        if (parts.size() >= kMaxParts) {
            *error = QStringLiteral("too many multipart parts");
            return std::nullopt;
        }

        // The search starts two bytes back, because the line break that ended the boundary line
        // can also be the first half of the blank line. In "--b\r\n\r\nx" the match is at pos - 2,
        // which means there are no headers.
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos - 2);
        MultipartPart part;
        if (headerEnd == pos - 2) {
            pos += 2; // a part without headers
        } else {
            if (headerEnd < 0 || headerEnd - pos > kMaxPartHeaderBytes) {
                *error = QStringLiteral("a multipart part has no end to its headers");
                return std::nullopt;
            }
            // Splitting at '\n' leaves a '\r' on the lines before the last; trimmed() removes it.
            const QList<QByteArray> lines = body.mid(pos, headerEnd - pos).split('\n');
            for (QByteArray line : lines) {
                line = line.trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) {
                    *error = QStringLiteral("a multipart header line is malformed");
                    return std::nullopt;
                }
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-disposition") {
                    const auto params = headerParameters(value);
                    if (params.value(QByteArray()) != "form-data" || !params.contains("name")) {
                        *error = QStringLiteral("a multipart part is not a named form-data field");
                        return std::nullopt;
                    }
                    part.name = QString::fromUtf8(params.value("name"));
                    // An empty filename still marks the part as a file; only a missing parameter
                    // makes it a plain field.
                    part.isFile = params.contains("filename");
                    part.fileName = QString::fromUtf8(params.value("filename"));
                } else if (name == "content-type") {
                    part.contentType = value;
                }
            }
            pos = headerEnd + 4;
        }
        // This also refuses a part without headers, or one whose name parameter is empty.
        if (part.name.isEmpty()) {
            *error = QStringLiteral("a multipart part has no field name");
            return std::nullopt;
        }

        // A match right at pos is valid and gives a part with empty data.
        const qsizetype next = body.indexOf(delimiter, pos);
        if (next < 0) {
            *error = QStringLiteral("the multipart body is cut short");
            return std::nullopt;
        }
        part.data = body.mid(pos, next - pos);
        parts.append(part);
        pos = next + delimiter.size();
    }
}

} // namespace velmora::service
