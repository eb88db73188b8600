// libFuzzer target for the reference service's request reader (what guards
// every connection). The first byte picks how the rest is cut into pieces, so
// heads and chunk framing split anywhere are exercised; several requests may
// follow each other, as on a kept-alive connection.
#include "http_request_parser.h"

#include <cstdint>
#include <cstdlib>

using velmora::service::HttpRequestParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Small limits, so the fuzzer reaches them.
    const qsizetype maxHead = 512;
    HttpRequestParser parser([](const QByteArray &path) -> qint64 { return path.size() % 2 ? 64 : 2048; }, maxHead);
    const size_t chunk = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;

    while (left > 0) {
        const size_t n = chunk < left ? chunk : left;
        const qsizetype used = parser.feed(QByteArrayView(bytes, qsizetype(n)));
        if (used < 0 || size_t(used) > n)
            std::abort();
        if (size_t(used) < n && !parser.isComplete() && !parser.hasFailed())
            std::abort(); // stopped short while still reading
        if (parser.hasFailed()) {
            const int status = parser.errorStatus();
            if (status != 400 && status != 413 && status != 431 && status != 501 && status != 505)
                std::abort();
            if (parser.errorMessage().isEmpty())
                std::abort();
            break;
        }
        if (parser.readingBody() && parser.request().body.size() > 2048)
            std::abort();
        if (parser.isComplete()) {
            const auto request = parser.take();
            if (request.method.isEmpty() || !request.target.startsWith('/') || request.body.size() > 2048
                || request.minorVersion < 0 || request.minorVersion > 1)
                std::abort();
            if (!request.target.startsWith(request.path()))
                std::abort();
            if (!parser.isIdle())
                std::abort();
        }
        bytes += used;
        left -= size_t(used);
    }
    return 0;
}
