#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velmora {

// The relay's side of a WebSocket (RFC 6455, no extensions): reads what the
// client sends, strictly and within a size limit, and writes the server's
// frames.
//
// Bytes are fed as they arrive; whole messages (fragments joined, payloads
// unmasked) are taken out one at a time. A client frame that breaks the
// protocol (unmasked, reserved bits or opcodes, a fragmented or oversized
// control frame, a continuation out of place) or a message past the limit
// ends the read with the close code to answer with.
class WebSocketReader
{
public:
    enum class Opcode : quint8 {
        Continuation = 0x0,
        Text = 0x1,
        Binary = 0x2,
        Close = 0x8,
        Ping = 0x9,
        Pong = 0xA,
    };

    // Close codes the relay sends.
    static constexpr quint16 NormalClosure = 1000;
    static constexpr quint16 ProtocolError = 1002;
    static constexpr quint16 UnsupportedData = 1003;
    static constexpr quint16 MessageTooBig = 1009;

    struct Message {
        Opcode opcode = Opcode::Binary;
        QByteArray payload;
    };

    explicit WebSocketReader(qsizetype maxMessageSize);

    // Consumes bytes. Returns how many were used: fewer than given once a
    // message is complete (take it, then feed the rest) or the read failed.
    qsizetype feed(QByteArrayView bytes);

    bool hasMessage() const { return m_hasMessage; }
    Message takeMessage();

    bool hasFailed() const { return m_failCode != 0; }
    quint16 failCode() const { return m_failCode; }
    // A short reason for the debug console (never holds payload bytes).
    const char *failReason() const { return m_failReason; }

    // One unfragmented, unmasked server frame.
    static QByteArray frame(Opcode opcode, QByteArrayView payload);
    // A close frame with its code.
    static QByteArray closeFrame(quint16 code);
    // Sec-WebSocket-Accept for the client's Sec-WebSocket-Key.
    static QByteArray acceptKey(QByteArrayView clientKey);
    // A Sec-WebSocket-Key as a client must send it: 16 bytes in Base64.
    static bool isValidClientKey(QByteArrayView clientKey);

private:
    bool fail(quint16 code, const char *reason); // always false
    bool parseHeader();
    void frameDone();

    qsizetype m_maxMessageSize;
    quint16 m_failCode = 0;
    const char *m_failReason = "";

    // The frame being read: its header bytes so far, then its payload.
    QByteArray m_header;
    bool m_inPayload = false;
    bool m_fin = false;
    Opcode m_opcode = Opcode::Continuation;
    quint8 m_mask[4] = {};
    quint64 m_payloadLeft = 0;
    quint64 m_maskOffset = 0;

    // A data message spread over fragments, and a control frame read between them.
    QByteArray m_data;
    Opcode m_dataOpcode = Opcode::Continuation;
    bool m_inData = false;
    QByteArray m_control;

    bool m_hasMessage = false;
    Message m_message;
};

} // namespace velmora
