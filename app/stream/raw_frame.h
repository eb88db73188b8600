#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace velmora {

// An uncompressed picture as the stream page sends it to the relay: the
// planes of a video frame, copied as they are, behind a 16-byte header.
//
//   0   "VRAW"
//   4   the pixel format: "I420" (Y, U, V planes) or "NV12" (Y, interleaved UV)
//   8   width, 16 bits, little-endian
//   10  height, 16 bits, little-endian
//   12  flags: bit 0 set when the samples use the full range (0-255) rather
//       than the video range (Y 16-235, chroma 16-240); no other bit is used
//   13  three zero bytes
//   16  the planes, rows packed without padding; chroma has half the
//       resolution both ways, rounded up
//
// A message is taken only when every field is known and its size is exactly
// what the header describes, within MaxWidth × MaxHeight.
struct RawFrame {
    enum class Format { I420, NV12 };

    static constexpr qsizetype HeaderSize = 16;
    static constexpr int MaxWidth = 1920;
    static constexpr int MaxHeight = 1080;
    static constexpr quint8 FullRangeFlag = 0x01;

    Format format = Format::I420;
    int width = 0;
    int height = 0;
    bool fullRange = false;
    QByteArray message; // header and planes

    // The size of a message holding one frame of this format and size.
    static qsizetype messageSize(int width, int height);
    // The largest message a frame within the limits takes.
    static constexpr qsizetype MaxMessageSize = HeaderSize + qsizetype(MaxWidth) * MaxHeight * 3 / 2;

    // Whether the bytes start like a raw frame (whatever follows).
    static bool hasMagic(QByteArrayView bytes);
    // The frame, or none when the message is not a well-formed raw frame;
    // then *reason (when given) says why, for the debug console.
    static std::optional<RawFrame> parse(QByteArray message, const char **reason = nullptr);

    // A header for a frame (tests and tools build frames with it).
    static QByteArray header(Format format, int width, int height, bool fullRange);

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    const uchar *planes() const { return reinterpret_cast<const uchar *>(message.constData()) + HeaderSize; }
};

// The frame as a baseline JPEG with 4:2:0 chroma at the given quality (1-100),
// straight from its planes (no RGB in between). Empty when encoding fails.
QByteArray encodeJpeg(const RawFrame &frame, int quality);

} // namespace velmora
