// Renders the application icon from the logo for the desktop packages:
//   <out>/hicolor/<N>x<N>/apps/velmora.png   the icon theme sizes (Linux)
//   <out>/Velmora.icns                       the bundle icon (macOS)
// Usage: make_app_icons <logo.svg> <out folder>
// The .icns is written here rather than with Apple's iconutil so that every
// platform builds the same file; its entries hold PNG images, which macOS
// reads for every size.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>
#include <utility>

namespace {

QByteArray renderPng(QSvgRenderer &renderer, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing into images needs no application object and no display.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_app_icons <logo.svg> <out folder>\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "make_app_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);

    for (int side : { 16, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString path = QStringLiteral("%1/hicolor/%2x%2/apps/velmora.png").arg(out).arg(side);
        if (!writeFile(path, renderPng(renderer, side))) {
            std::fprintf(stderr, "make_app_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    // An icns file: "icns", its total length, then entries of a four-letter
    // type, the entry's length (with its 8-byte head) and the image.
    const std::pair<const char *, int> entries[] = {
        { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 }, { "ic07", 128 }, { "ic08", 256 }, { "ic09", 512 },
        { "ic10", 1024 }, // 512 at 2x
        { "ic11", 32 }, // 16 at 2x
        { "ic12", 64 }, // 32 at 2x
        { "ic13", 256 }, // 128 at 2x
        { "ic14", 512 }, // 256 at 2x
    };
    QByteArray body;
    for (const auto &[type, side] : entries) {
        const QByteArray png = renderPng(renderer, side);
        body.append(type, 4);
        appendBigEndian32(body, quint32(png.size() + 8));
        body.append(png);
    }
    QByteArray icns("icns");
    appendBigEndian32(icns, quint32(body.size() + 8));
    icns.append(body);
    const QString icnsPath = out + QStringLiteral("/Velmora.icns");
    if (!writeFile(icnsPath, icns)) {
        std::fprintf(stderr, "make_app_icons: cannot write %s\n", qPrintable(icnsPath));
        return 1;
    }
    return 0;
}
