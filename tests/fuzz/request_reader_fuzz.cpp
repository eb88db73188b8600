// libFuzzer target for the relay server's request reader. The input is fed in
// chunks whose sizes come from the input itself, so the incremental paths
// (a head split anywhere, a body read in place) are exercised as well.
#include "stream/http_request_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Small limits, so the fuzzer reaches them.
    velmora::HttpRequestReader reader(512, 2048);
    const size_t chunk = 1 + data[0] % 64;
    const bool inPlace = data[0] & 0x80;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;

    while (left > 0) {
        const size_t n = chunk < left ? chunk : left;
        qsizetype used = 0;
        if (inPlace && reader.state() == velmora::HttpRequestReader::State::ReadingBody) {
            used = std::min<qsizetype>(reader.bodyRemaining(), qsizetype(n));
            std::memcpy(reader.bodyWritePointer(used), bytes, size_t(used));
            reader.bodyWritten(used);
        } else {
            used = reader.feed(QByteArrayView(bytes, qsizetype(n)));
        }
        if (used < 0 || size_t(used) > n)
            std::abort();
        // The body grows with what arrived: never room for much more than
        // twice the bytes received, whatever length the head announced.
        const QByteArray &body = reader.request().body;
        if (body.capacity() > 2 * (body.size() + 64) + 64)
            std::abort();
        if (reader.isComplete() || reader.hasFailed())
            break;
        bytes += used;
        left -= size_t(used);
    }

    if (reader.hasFailed()) {
        const int status = reader.errorStatus();
        if (status != 400 && status != 413 && status != 431 && status != 501 && status != 505)
            std::abort();
    } else if (reader.isComplete()) {
        const velmora::HttpRequest &request = reader.request();
        if (!request.target.startsWith(request.path) || request.method.isEmpty())
            std::abort();
        if (request.body.size() > 2048)
            std::abort();
    }
    return 0;
}
