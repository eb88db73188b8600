// libFuzzer target for the relay's WebSocket reader: the input is fed in
// chunks whose sizes come from the input itself, and every message taken out
// is checked against the limit.
#include "stream/websocket_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // A small limit, so the fuzzer reaches it.
    constexpr qsizetype Limit = 2048;
    velmora::WebSocketReader reader(Limit);
    const size_t chunk = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;
    while (left > 0 && !reader.hasFailed()) {
        const size_t n = chunk < left ? chunk : left;
        const qsizetype used = reader.feed(QByteArrayView(bytes, qsizetype(n)));
        if (used < 0 || size_t(used) > n)
            std::abort();
        while (reader.hasMessage()) {
            const velmora::WebSocketReader::Message message = reader.takeMessage();
            const auto opcode = quint8(message.opcode);
            if (message.payload.size() > Limit || (opcode >= 0x8 && message.payload.size() > 125))
                std::abort();
            if (opcode != 0x1 && opcode != 0x2 && opcode != 0x8 && opcode != 0x9 && opcode != 0xA)
                std::abort();
        }
        // Nothing used: a message waits (taken above) or the read failed.
        if (used == 0 && !reader.hasFailed())
            std::abort();
        bytes += used;
        left -= size_t(used);
    }
    if (reader.hasFailed()) {
        const quint16 code = reader.failCode();
        if (code != 1002 && code != 1009)
            std::abort();
    }
    return 0;
}
