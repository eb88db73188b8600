/*
 * Validates raw video messages and compresses their planes to JPEG. RawFrame::parse() takes the
 * message over only when tag, flags, bounds and total size agree, and encodeJpeg() relies on that
 * exact size to find the planes by arithmetic alone. It points y, u and v into the message, then
 * redirects them to working copies wherever layout, padding or sample range must change, and the
 * compressor reads what they point at in the end. The range tables are shared by all threads,
 * while each thread has its own compressor.
 */
#include "stream/raw_frame.h"

#include <turbojpeg.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr QByteArrayView Magic("VRAW");
constexpr QByteArrayView I420Tag("I420");
constexpr QByteArrayView Nv12Tag("NV12");

// Video-range samples stretched to the full range that JPEG (JFIF) means.
struct RangeTables {
    std::array<uchar, 256> luma;
    std::array<uchar, 256> chroma;
    RangeTables()
    {
        for (int v = 0; v < 256; ++v) {
            // 16 becomes 0 and 235 becomes 255; 126 gives 110 * 255 / 219 = 128.08, so 128.
            // Samples outside 16..235 are clamped: 8 would give -9 and becomes 0.
            luma[v] = uchar(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
            // Chroma is scaled around its neutral value, so 128 stays 128. 240 gives 127.5 + 128 =
            // 255.5, which rounds to 256 and needs the clamp.
            chroma[v] = uchar(std::clamp(std::lround((v - 128) * 255.0 / 224.0 + 128.0), 0L, 255L));
        }
    }
};

const RangeTables &rangeTables()
{
    // The language runs this initialisation once even if several threads arrive together, and the
    // tables are only read afterwards.
    static const RangeTables tables;
    return tables;
}

void stretch(uchar *samples, qsizetype count, const std::array<uchar, 256> &table)
{
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = table[samples[i]];
}

// One compressor for each thread that encodes.
class Compressor
{
public:
    Compressor()
        : m_handle(tjInitCompress())
    { }
    ~Compressor()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
    tjhandle handle() const { return m_handle; }

private:
    tjhandle m_handle;
};

} // namespace

qsizetype RawFrame::messageSize(int width, int height)
{
    // Chroma has half the width and height, rounded up. A 5x3 frame has 15 luma bytes and two
    // planes of 3 * 2 = 6, so 27 bytes follow the header.
    const qsizetype chroma = qsizetype((width + 1) / 2) * ((height + 1) / 2);
    return HeaderSize + qsizetype(width) * height + 2 * chroma;
}

bool RawFrame::hasMagic(QByteArrayView bytes)
{
    return bytes.startsWith(Magic);
}

std::optional<RawFrame> RawFrame::parse(QByteArray message, const char **reason)
{
    const auto fail = [reason](const char *why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // The length is tested first because the fixed offsets read below must lie inside the message.
    if (message.size() < HeaderSize || !hasMagic(message))
        return fail("no raw frame header");
    RawFrame frame;
    const QByteArrayView tag = QByteArrayView(message).sliced(4, 4);
    if (tag == I420Tag)
        frame.format = Format::I420;
    else if (tag == Nv12Tag)
        frame.format = Format::NV12;
    else
        return fail("an unknown pixel format");
    const auto *bytes = reinterpret_cast<const uchar *>(message.constData());
    frame.width = qFromLittleEndian<quint16>(bytes + 8);
    frame.height = qFromLittleEndian<quint16>(bytes + 10);
    const quint8 flags = bytes[12];
    if ((flags & ~FullRangeFlag) != 0 || bytes[13] != 0 || bytes[14] != 0 || bytes[15] != 0)
        return fail("unknown flags");
    // The lower bound matters to encodeJpeg() too, which repeats the row at height - 1 and the
    // column at width - 1.
    if (frame.width < 1 || frame.height < 1 || frame.width > MaxWidth || frame.height > MaxHeight)
        return fail("a size out of bounds");
    // Surplus bytes are refused just like missing ones.
    if (message.size() != messageSize(frame.width, frame.height))
        return fail("a size that does not match its header");
    frame.fullRange = flags & FullRangeFlag;
    frame.message = std::move(message);
    return frame;
}

QByteArray RawFrame::header(Format format, int width, int height, bool fullRange)
{
    // The zero fill also sets bytes 13 to 15, which parse() requires to be zero.
    QByteArray header(HeaderSize, '\0');
    std::memcpy(header.data(), Magic.data(), 4);
    const QByteArrayView tag = format == Format::I420 ? I420Tag : Nv12Tag;
    std::memcpy(header.data() + 4, tag.data(), 4);
    // The casts keep only 16 bits, so a larger width or height would not survive the round trip
    // through parse().
    qToLittleEndian<quint16>(quint16(width), header.data() + 8);
    qToLittleEndian<quint16>(quint16(height), header.data() + 10);
    header[12] = char(fullRange ? FullRangeFlag : 0);
    return header;
}

QByteArray encodeJpeg(const RawFrame &frame, int quality)
{
    // Created at a thread's first encode and reused for its later frames; destroyed when the
    // thread ends.
    thread_local Compressor compressor;
    if (!compressor.handle())
        return {};
    const qsizetype lumaSize = qsizetype(frame.width) * frame.height;
    const qsizetype chromaSize = qsizetype(frame.chromaWidth()) * frame.chromaHeight();
    // The planes as JPEG takes them: separate, full range. A copy only where
    // they must change.
    QByteArray luma;
    QByteArray chroma;
    const uchar *y = frame.planes();
    // These two offsets hold for I420, where U and V are separate planes. NV12 replaces both
    // below.
    const uchar *u = y + lumaSize;
    const uchar *v = u + chromaSize;
    if (frame.format == RawFrame::Format::NV12) {
        chroma.resize(2 * chromaSize);
        auto *split = reinterpret_cast<uchar *>(chroma.data());
        const uchar *interleaved = y + lumaSize;
        // NV12 alternates U and V bytes. With a chromaSize of 3, U0 V0 U1 V1 U2 V2 becomes U0 U1
        // U2 V0 V1 V2.
        for (qsizetype i = 0; i < chromaSize; ++i) {
            split[i] = interleaved[2 * i];
            split[chromaSize + i] = interleaved[2 * i + 1];
        }
        u = split;
        v = split + chromaSize;
    }
    // libjpeg-turbo reads 4:2:0 luma in whole 2x2 blocks: a plane of an odd
    // width or height would be read one column or row past its end. Such a
    // plane goes through a copy padded to even, its last column and row repeated.
    const int lumaStride = frame.width + (frame.width & 1);
    const int lumaRows = frame.height + (frame.height & 1);
    // Video-range luma is copied even when its size is even, because stretch() writes in place and
    // the caller's frame is const.
    if (!frame.fullRange || lumaStride != frame.width || lumaRows != frame.height) {
        luma.resize(qsizetype(lumaStride) * lumaRows);
        auto *padded = reinterpret_cast<uchar *>(luma.data());
        for (int row = 0; row < lumaRows; ++row) {
            // A height of 3 reads the rows 0, 1, 2, 2.
            const uchar *source = y + qsizetype(std::min(row, frame.height - 1)) * frame.width;
            uchar *target = padded + qsizetype(row) * lumaStride;
            std::memcpy(target, source, size_t(frame.width));
            if (lumaStride > frame.width)
                target[frame.width] = source[frame.width - 1];
        }
        y = padded;
    }
    if (!frame.fullRange) {
        const RangeTables &tables = rangeTables();
        // The copy is certain to exist here, since a frame that is not full range took the branch
        // above.
        stretch(reinterpret_cast<uchar *>(luma.data()), luma.size(), tables.luma);
        // NV12 chroma is already in a copy of its own after the split; I420 chroma is copied only
        // now.
        if (chroma.isEmpty()) {
            chroma.resize(2 * chromaSize);
            std::memcpy(chroma.data(), u, size_t(chromaSize));
            std::memcpy(chroma.data() + chromaSize, v, size_t(chromaSize));
        }
        stretch(reinterpret_cast<uchar *>(chroma.data()), 2 * chromaSize, tables.chroma);
        u = reinterpret_cast<const uchar *>(chroma.constData());
        v = u + chromaSize;
    }

    const uchar *planes[3] = { y, u, v };
    // Rows in the message are exactly `width` bytes apart, those in the copy lumaStride: 5 and 6
    // for a width of 5. Chroma needs no padding, its size being rounded up already.
    const int strides[3] = { luma.isEmpty() ? frame.width : lumaStride, frame.chromaWidth(), frame.chromaWidth() };
    uchar *jpeg = nullptr;
    unsigned long jpegSize = 0;
    // The true width and height are passed, not the padded ones, so an odd-sized frame keeps its
    // size. The null buffer makes the library allocate one, which tjFree() releases after the
    // copy, on failure too.
    const int result = tjCompressFromYUVPlanes(
        compressor.handle(), planes, frame.width, strides, frame.height, TJSAMP_420, &jpeg, &jpegSize, quality, 0);
    QByteArray encoded;
    if (result == 0 && jpeg)
        encoded = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(jpegSize));
    tjFree(jpeg);
    return encoded;
}

} // namespace velmora
