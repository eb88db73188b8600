// libFuzzer target for the reference service's multipart/form-data reader.
// The input is a Content-Type value, a newline, and the body; the boundary
// comes from the Content-Type as it does for a proof upload.
#include "multipart_parser.h"

#include <cstdint>
#include <cstdlib>

using velmora::service::MultipartParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);

    const QByteArray boundary = MultipartParser::boundaryOf(contentType);
    if (boundary.size() > 70)
        std::abort();
    // Also try a fixed boundary, so bodies are explored even when the type is not valid.
    for (const QByteArray &b : { boundary, QByteArray("XyZ") }) {
        QString error;
        const auto parts = MultipartParser::parse(body, b, &error);
        if (!parts) {
            if (error.isEmpty())
                std::abort();
            continue;
        }
        if (parts->size() > MultipartParser::kMaxParts)
            std::abort();
        qsizetype total = 0;
        for (const auto &part : *parts) {
            if (part.name.isEmpty())
                std::abort();
            total += part.data.size();
        }
        if (total > body.size())
            std::abort();
    }
    return 0;
}
