/*
 * Rebuilds client messages from a byte stream that may be split anywhere, and writes the server's
 * frames. feed() collects header bytes one by one until parseHeader() accepts them, then unmasks
 * the payload in blocks, and frameDone() closes the frame. A finished message stops feed() until
 * takeMessage() is called, after which the caller feeds the unused rest. A failure is final:
 * feed() uses no further bytes.
 */
#include "stream/websocket_reader.h"

#include <QCryptographicHash>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

constexpr QByteArrayView AcceptGuid("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

bool isControl(WebSocketReader::Opcode opcode)
{
    return quint8(opcode) >= 0x8;
}

bool isKnown(quint8 opcode)
{
    return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

} // namespace

WebSocketReader::WebSocketReader(qsizetype maxMessageSize)
    : m_maxMessageSize(maxMessageSize)
{ }

// Drops the partial payloads and leaves a nonzero code, which stops feed(). The reason is kept as
// a pointer, so pass a string literal.
bool WebSocketReader::fail(quint16 code, const char *reason)
{
    m_failCode = code;
    m_failReason = reason;
    m_data.clear();
    m_control.clear();
    return false;
}

qsizetype WebSocketReader::feed(QByteArrayView bytes)
{
    qsizetype used = 0;
    while (used < bytes.size() && !hasFailed() && !m_hasMessage) {
        if (!m_inPayload) {
            m_header.append(bytes[used++]);
            // A frame without payload has to finish here, as no payload byte will follow to finish
            // it.
            if (parseHeader() && m_payloadLeft == 0)
                frameDone();
            continue;
        }
        const qsizetype count = qsizetype(std::min<quint64>(m_payloadLeft, quint64(bytes.size() - used)));
        QByteArray &target = isControl(m_opcode) ? m_control : m_data;
        const qsizetype from = target.size();
        target.append(bytes.sliced(used, count));
        char *out = target.data() + from;
        // The mask position carries over between calls: if a 10-byte payload arrives as 6 and then
        // 4 bytes, the second block starts at mask byte 6 & 3 = 2.
        for (qsizetype i = 0; i < count; ++i)
            out[i] = char(out[i] ^ m_mask[(m_maskOffset + quint64(i)) & 3]);
        m_maskOffset += quint64(count);
        m_payloadLeft -= quint64(count);
        used += count;
        if (m_payloadLeft == 0)
            frameDone();
    }
    return used;
}

// Called with each new header byte; true once the header is whole and valid.
bool WebSocketReader::parseHeader()
{
    if (m_header.size() < 2)
        return false;
    const auto first = quint8(m_header[0]);
    const auto second = quint8(m_header[1]);
    const quint8 code = first & 0x0F;
    const quint8 length7 = second & 0x7F;
    // Runs once per frame, when the second byte arrives, so a bad frame fails before its length
    // and mask are awaited.
    if (m_header.size() == 2) {
        if (first & 0x70)
            return fail(ProtocolError, "reserved bits set");
        if (!isKnown(code))
            return fail(ProtocolError, "unknown opcode");
        if (!(second & 0x80))
            return fail(ProtocolError, "unmasked client frame");
        const auto opcode = Opcode(code);
        if (isControl(opcode) && (!(first & 0x80) || length7 > 125))
            return fail(ProtocolError, "fragmented or long control frame");
        if (opcode == Opcode::Continuation && !m_inData)
            return fail(ProtocolError, "continuation without a message");
        if ((opcode == Opcode::Text || opcode == Opcode::Binary) && m_inData)
            return fail(ProtocolError, "new message inside a fragmented one");
    }
    // A whole header is 6, 8 or 14 bytes: two fixed ones, an extended length of 0, 2 or 8, and the
    // four mask bytes.
    const qsizetype lengthBytes = length7 == 126 ? 2 : length7 == 127 ? 8 : 0;
    if (m_header.size() < 2 + lengthBytes + 4)
        return false;

    quint64 length = length7;
    if (lengthBytes > 0) {
        length = 0;
        for (qsizetype i = 0; i < lengthBytes; ++i)
            length = (length << 8) | quint8(m_header[2 + i]);
        if (length >> 63)
            return fail(ProtocolError, "length out of range");
    }
    m_fin = first & 0x80;
    m_opcode = Opcode(code);
    if (!isControl(m_opcode)) {
        if (m_opcode != Opcode::Continuation) {
            m_dataOpcode = m_opcode;
            m_inData = true;
            m_data.clear();
        }
        // Checked before the payload is read. With a limit of 1000 and 600 bytes held from earlier
        // fragments, 400 more pass and 401 fail.
        if (length > quint64(m_maxMessageSize - m_data.size()))
            return fail(MessageTooBig, "message too big");
    }
    std::copy_n(m_header.constData() + 2 + lengthBytes, 4, reinterpret_cast<char *>(m_mask));
    m_header.clear();
    m_inPayload = true;
    m_payloadLeft = length;
    m_maskOffset = 0;
    return true;
}

void WebSocketReader::frameDone()
{
    m_inPayload = false;
    // A control frame is delivered at once, even between two fragments; m_data and m_inData stay
    // as they are, so the split message goes on afterwards. A data frame without the final bit
    // just waits for its continuation.
    if (isControl(m_opcode)) {
        m_message = { m_opcode, std::exchange(m_control, {}) };
        m_hasMessage = true;
    } else if (m_fin) {
        m_message = { m_dataOpcode, std::exchange(m_data, {}) };
        m_inData = false;
        m_hasMessage = true;
    }
}

WebSocketReader::Message WebSocketReader::takeMessage()
{
    m_hasMessage = false;
    return std::exchange(m_message, {});
}

QByteArray WebSocketReader::frame(Opcode opcode, QByteArrayView payload)
{
    QByteArray out;
    out.reserve(payload.size() + 10);
    out.append(char(0x80 | quint8(opcode)));
    const auto size = quint64(payload.size());
    // Uses the shortest length form: 5 takes one byte, 300 becomes 126, 0x01, 0x2C, and a size
    // above 65535 takes 127 and eight bytes.
    if (size < 126) {
        out.append(char(size));
    } else if (size <= 0xFFFF) {
        out.append(char(126));
        out.append(char(size >> 8));
        out.append(char(size & 0xFF));
    } else {
        out.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((size >> shift) & 0xFF));
    }
    out.append(payload);
    return out;
}

QByteArray WebSocketReader::closeFrame(quint16 code)
{
    // High byte first: 1002 is sent as 0x03 0xEA.
    const char payload[2] = { char(code >> 8), char(code & 0xFF) };
    return frame(Opcode::Close, QByteArrayView(payload, 2));
}

QByteArray WebSocketReader::acceptKey(QByteArrayView clientKey)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The key is hashed as the Base64 text the client sent, not as its decoded bytes.
    hash.addData(clientKey);
    hash.addData(AcceptGuid);
    return hash.result().toBase64();
}

bool WebSocketReader::isValidClientKey(QByteArrayView clientKey)
{
    // 16 bytes encode to 24 characters with padding. The decoded size is checked as well, since 24
    // characters can also stand for 17 or 18 bytes.
    if (clientKey.size() != 24)
        return false;
    const auto decoded
        = QByteArray::fromBase64Encoding(clientKey.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 16;
}

} // namespace velmora
