// Picked images: the size is checked before reading, the type comes from the
// first bytes whatever the file is called, and every refusal says why.
#include "platform/image_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {
// Each sample is its format's opening bytes followed by filler, so none could be decoded as a
// picture. Reading them succeeds only as long as the check looks at the start of the file alone.
const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(60, 'j');
const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n") + QByteArray(60, 'p');
// The length has to be given because the text holds zero bytes: without it the array would end
// after five bytes and lose the WEBP mark.
const QByteArray webp = QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + QByteArray(60, 'w');
} // namespace

class ImageFileTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Stops the whole run when the file cannot be written, so a failed setup is not mistaken for a
    // refusal. The file is closed on return, which puts all its bytes on disk before the caller
    // reads them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void readsImagesByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        // The name keeps ".jpeg" while the extension reported is "jpg": it follows from the
        // content, not from the name.
        QTest::newRow("jpeg") << "receipt.jpeg" << jpeg << "jpg"
                              << "image/jpeg";
        QTest::newRow("png") << "face.png" << png << "png"
                             << "image/png";
        QTest::newRow("webp") << "face.webp" << webp << "webp"
                              << "image/webp";
        QTest::newRow("png named .jpg") << "odd.jpg" << png << "png"
                                        << "image/png";
    }
    void readsImagesByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = write(name, bytes);
        const auto image = ImageFile::read(QUrl::fromLocalFile(path));
        // The error is asked for only when the read failed, as a successful result holds none.
        QVERIFY2(image, qPrintable(image ? QString() : image.error().message));
        QCOMPARE(image->bytes, bytes);
        QCOMPARE(image->name, name);
        QTEST(image->extension(), "extension");
        QTEST(image->mimeType(), "mime");
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty with no file: missing
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << false << "The file could not be found.";
        QTest::newRow("empty") << QByteArray() << true << "The file is empty.";
        QTest::newRow("gif") << QByteArray("GIF89a") + QByteArray(40, 'g') << true
                             << "This file is not a JPEG, PNG or WEBP image.";
        QTest::newRow("text") << QByteArray("hello") << true << "This file is not a JPEG, PNG or WEBP image.";
        // Starts like a WEBP file and differs only in the mark after the size, so the first four
        // bytes are not enough to decide.
        QTest::newRow("riff but not webp")
            << QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16) << true << "This file is not a JPEG, PNG or WEBP image.";
        // 64 bytes and 1000 more pass the limit of 1000. The content is a good JPEG start, so size
        // is the only reason to refuse.
        QTest::newRow("over the limit") << jpeg + QByteArray(1000, 'x') << true << "The image is too large";
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        // Rows with a file write over the same one, while "none" is never created, so the missing
        // row stays missing in any order.
        const QString path = exists ? write(QStringLiteral("file"), bytes) : dir.filePath(QStringLiteral("none"));
        const auto image = ImageFile::read(path, 1000);
        QVERIFY(!image);
        QFETCH(QString, message);
        // Only the beginning is compared, because the message about size goes on with figures.
        QVERIFY2(image.error().message.startsWith(message), qPrintable(image.error().message));
    }

    // The size is told from the file system: a sparse file far over the limit
    // is refused without reading it.
    void largeFileRefusedBeforeReading()
    {
        const QString path = dir.filePath(QStringLiteral("huge.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        // Resizing lengthens the file without writing the data. The qint64 comes first so that the
        // product is not worked out in int, where 4 GB would overflow.
        QVERIFY(file.resize(qint64(4) * 1024 * 1024 * 1024));
        file.close();
        // Called without a limit, so the default applies, which the message gives as 10 MB.
        const auto image = ImageFile::read(path);
        QVERIFY(!image);
        QCOMPARE(
            image.error().message, QStringLiteral("The image is too large (4096 MB). Choose one of at most 10 MB."));
    }

    void exactlyAtTheLimit()
    {
        // 936 filler bytes bring the 64 to exactly 1000: the limit itself is still allowed.
        const QByteArray bytes = jpeg + QByteArray(1000 - jpeg.size(), 'x');
        QVERIFY(ImageFile::read(write(QStringLiteral("limit.jpg"), bytes), 1000));
    }
};

QTEST_GUILESS_MAIN(ImageFileTest)
#include "image_file_test.moc"
