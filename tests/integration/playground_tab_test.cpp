// The playground's realtime tab with the real session and router: the launch
// rules (the face image first, then 20 credits), what the launch hands to the
// stream route, the face image's pick (size cap, type by content, bytes kept
// as they are) or its drop, the face kept for the signed-in session, and
// the balance line.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "platform/image_drop.h"
#include "platform/image_file.h"
#include "screens/playground/realtime_tab.h"
#include "screens/playground/session_face.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;

namespace {

const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
// The lengths are given because the literals contain zero bytes, where a QByteArray built from the
// bare pointer would end. Change a literal and its length has to follow. The tails are filler
// text, so these samples suit checks of the opening bytes, not decoding.
const QByteArray jpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00 a face", 18);
const QByteArray pngBytes("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR face", 21);
const QByteArray webpBytes("RIFF\x10\x00\x00\x00WEBPVP8 face", 20);

} // namespace

// There is no init(): a test calls signIn() with the balance it needs, which builds the session
// and a tab wired to its auth and router. Picks, drops and launches then go through the tab, and
// refusals of all three are read from the same launchError() text.
class PlaygroundTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<RealtimeTabState> tab;
    // One directory serves the whole run, so a name used by several rows is simply overwritten; it
    // is removed together with the test object.
    QTemporaryDir dir;

    // A session signed in with this balance, or signed out (a negative one).
    void signIn(double credits)
    {
        session = std::make_unique<TestSession>();
        // Signed out means neither tokens nor a scripted profile, so start() has nothing to sign
        // in with.
        if (credits >= 0) {
            session->presetTokens();
            session->service().on("GET", mePath,
                ScriptedReply::json(200, QJsonObject{ { "id", 7 }, { "email", "ann@x.io" }, { "credits", credits } }));
        }
        // Tests read the balance straight after signIn() without waiting, so start() has to return
        // with the profile already in place.
        session->start();
        tab = std::make_unique<RealtimeTabState>();
        tab->setAuth(&session->auth());
        tab->setRouter(&session->router());
    }

    QUrl writeFile(const QString &name, const QByteArray &bytes)
    {
        // A short write counts as a failure too, and yields an empty URL. The file closes on
        // return, which flushes the bytes before a caller reads them by path.
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return QUrl::fromLocalFile(file.fileName());
    }

    QUrl writeSized(const QString &name, qint64 size)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The JPEG bytes at the front let the file pass the type check, so its size alone decides;
        // resize() then extends it without building the content in memory.
        file.write(jpegBytes);
        file.resize(size);
        return QUrl::fromLocalFile(file.fileName());
    }

private Q_SLOTS:
    void cleanup()
    {
        // The tab holds pointers to the session's auth and router, so it goes first.
        tab.reset();
        session.reset();
    }

    void launchRules_data()
    {
        QTest::addColumn<double>("credits"); // negative: nobody signed in
        QTest::addColumn<bool>("face");
        QTest::addColumn<QString>("error");
        // The limit is inclusive: 20 launches, and 19.9 in the next row does not.
        QTest::newRow("exactly 20 credits") << 20.0 << true << QString();
        QTest::newRow("19.9 credits") << 19.9 << true << RealtimeTabState::noCreditsMessage;
        QTest::newRow("signed out counts as 0") << -1.0 << true << RealtimeTabState::noCreditsMessage;
        QTest::newRow("no face, plenty of credits") << 500.0 << false << RealtimeTabState::noFaceMessage;
        // Both conditions fail here, which fixes their order: the missing face is reported, not
        // the balance.
        QTest::newRow("no face comes before credits") << 19.9 << false << RealtimeTabState::noFaceMessage;
    }

    void launchRules()
    {
        QFETCH(double, credits);
        QFETCH(bool, face);
        QFETCH(QString, error);
        signIn(credits);
        // Remembered to show that a refused launch leaves the router where it was.
        const QString before = session->router().location();
        if (face)
            tab->pickFaceImage(writeFile(QStringLiteral("face.png"), pngBytes));
        // Holds for the signed-out row too: picking an image needs no session, so the refusal
        // there comes from the balance.
        QCOMPARE(tab->hasFaceImage(), face);

        tab->launch();
        QCOMPARE(tab->launchError(), error);
        if (!error.isEmpty()) {
            QCOMPARE(session->router().location(), before);
            return;
        }
        // Exactly three entries: the model, no prompt, the file's own bytes.
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));
        const QVariantMap arguments = session->router().arguments();
        // A QVariantMap returns its keys sorted, hence the alphabetical order. The comparison also
        // fails if a further argument is added to the launch.
        QCOMPARE(arguments.keys(),
            QStringList({ QStringLiteral("faceImageBase64"), QStringLiteral("model"), QStringLiteral("prompt") }));
        QCOMPARE(arguments.value(QStringLiteral("model")).toString(), QStringLiteral("lucy-latest"));
        // The key is there, as checked above, but its value is null rather than an empty text.
        QVERIFY(arguments.value(QStringLiteral("prompt")).isNull());
        QCOMPARE(
            arguments.value(QStringLiteral("faceImageBase64")).toString(), QString::fromLatin1(pngBytes.toBase64()));
    }

    void balanceLine_data()
    {
        QTest::addColumn<double>("credits");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enough");
        // Two credits buy a second: 20 gives 10s and 152 gives 76 seconds, written as 1m 16s.
        // Fractions are cut off, so 19.9 makes 9.95 and shows 9s.
        QTest::newRow("20") << 20.0 << QStringLiteral("10s remaining") << true;
        QTest::newRow("19.9") << 19.9 << QStringLiteral("9s remaining") << false;
        QTest::newRow("152") << 152.0 << QStringLiteral("1m 16s remaining") << true;
        QTest::newRow("signed out") << -1.0 << QStringLiteral("0s remaining") << false;
    }

    void balanceLine()
    {
        QFETCH(double, credits);
        signIn(credits);
        // QTEST compares with the named column of the current row, which is why these two are not
        // fetched.
        QTEST(tab->balanceText(), "text");
        QTEST(tab->enoughCredits(), "enough");
    }

    // The line follows the session's balance.
    void balanceFollowsTheSession()
    {
        signIn(100);
        // Created after signIn(), so that signals from the sign-in itself are not counted.
        QSignalSpy changed(tab.get(), &RealtimeTabState::balanceChanged);
        session->auth().updateCredits(19);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!tab->enoughCredits());
        // 19 credits make 9.5 seconds, shown as 9.
        QCOMPARE(tab->balanceText(), QStringLiteral("9s remaining"));
    }

    void pickFaceImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size"); // > 0: a file of this size instead
        QTest::addColumn<QString>("error");
        QTest::newRow("jpeg") << QStringLiteral("me.jpg") << jpegBytes << qint64(0) << QString();
        QTest::newRow("png, not converted") << QStringLiteral("me.png") << pngBytes << qint64(0) << QString();
        QTest::newRow("webp") << QStringLiteral("me.webp") << webpBytes << qint64(0) << QString();
        // The name says JPEG and the content WEBP; the pick is accepted because the content
        // decides.
        QTest::newRow("webp named .jpg") << QStringLiteral("odd.jpg") << webpBytes << qint64(0) << QString();
        // The cap itself is still allowed. The bytes column stays empty in the sized rows, as
        // writeSized() makes the content.
        QTest::newRow("exactly 10 MiB") << QStringLiteral("big.jpg") << QByteArray() << ImageFile::defaultMaxBytes
                                        << QString();
        // The message counts in units of 1024 * 1024 bytes, so 12 MiB reads as "12 MB".
        QTest::newRow("12 MiB") << QStringLiteral("huge.jpg") << QByteArray() << qint64(12 * 1024 * 1024)
                                << QStringLiteral("The image is too large (12 MB). Choose one of at most 10 MB.");
        QTest::newRow("not an image") << QStringLiteral("notes.jpg") << QByteArray("just text") << qint64(0)
                                      << QStringLiteral("This file is not a JPEG, PNG or WEBP image.");
        // An empty file has its own message, although it would fail the type check as well.
        QTest::newRow("empty") << QStringLiteral("empty.png") << QByteArray() << qint64(0)
                               << QStringLiteral("The file is empty.");
    }

    // A picked file is kept exactly as read; a refused one leaves the face
    // image chosen before and says why.
    void pickFaceImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        signIn(100);
        // Gives the refused rows an earlier image to fall back on, and the accepted ones something
        // to replace.
        tab->pickFaceImage(writeFile(QStringLiteral("first.jpg"), jpegBytes));
        QVERIFY(tab->hasFaceImage());
        tab->selectMode(QStringLiteral("lucy-latest"));

        const QUrl url = size > 0 ? writeSized(name, size) : writeFile(name, bytes);
        // Stops here if the file couldn't be written; the tab would otherwise get an empty URL,
        // which counts as a cancelled pick.
        QVERIFY(!url.isEmpty());
        tab->pickFaceImage(url);
        QCOMPARE(tab->launchError(), error);
        QVERIFY(tab->hasFaceImage());
        if (!error.isEmpty()) {
            QCOMPARE(tab->faceImageName(), QStringLiteral("first.jpg"));
            QCOMPARE(*tab->faceImageBase64(), QString::fromLatin1(jpegBytes.toBase64()));
            return;
        }
        QCOMPARE(tab->faceImageName(), name);
        QCOMPARE(tab->faceImageUrl(), url);
        // Read back from disk instead of taken from the bytes column, which is empty for the row
        // at the size cap.
        QFile file(url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(*tab->faceImageBase64(), QString::fromLatin1(file.readAll().toBase64()));
    }

    // Cancel changes nothing; removing keeps a banner, a mode tap clears it, a
    // good pick clears it.
    void removeCancelAndErrors()
    {
        signIn(100);
        tab->pickFaceImage(writeFile(QStringLiteral("a.jpg"), jpegBytes));
        // An empty URL is what a cancelled pick looks like to the tab.
        tab->pickFaceImage(QUrl());
        QVERIFY(tab->hasFaceImage());

        // Five credits are too few while the face is still set, so the launch fails on the balance
        // and leaves a banner to test with.
        session->auth().updateCredits(5);
        tab->launch();
        QCOMPARE(tab->launchError(), RealtimeTabState::noCreditsMessage);
        tab->removeFaceImage();
        QVERIFY(!tab->hasFaceImage());
        QVERIFY(tab->faceImageName().isEmpty());
        QVERIFY(tab->faceImageUrl().isEmpty());
        QCOMPARE(tab->launchError(), RealtimeTabState::noCreditsMessage);

        // This mode is the one already selected by default, as launchRules() shows by launching
        // without a choice; tapping it clears the banner all the same.
        tab->selectMode(QStringLiteral("lucy-latest"));
        QVERIFY(tab->launchError().isEmpty());
        // The balance is still 5, but with the image removed the face rule answers first.
        tab->launch();
        QCOMPARE(tab->launchError(), RealtimeTabState::noFaceMessage);
        // The banner goes although the credits are still too few: a pick checks the image, and the
        // balance counts again at the next launch.
        tab->pickFaceImage(writeFile(QStringLiteral("b.jpg"), jpegBytes));
        QVERIFY(tab->launchError().isEmpty());
        QCOMPARE(tab->selectedModel(), QStringLiteral("lucy-latest"));
        QCOMPARE(tab->modes().size(), 1);
    }

    // Files dropped on the zone: one local file, then the checks of a pick.
    void dropFaceImage_data()
    {
        QTest::addColumn<QStringList>("names"); // files written with the JPEG bytes; "https:" a web address
        QTest::addColumn<QString>("error");
        QTest::newRow("one image") << QStringList{ "dropped.jpg" } << QString();
        QTest::newRow("two files") << QStringList{ "a.jpg", "b.jpg" } << ImageDrop::oneAtATimeMessage;
        QTest::newRow("a web address") << QStringList{ "https:" } << ImageDrop::notAFileMessage;
        // An empty drop gives the same message as a web address, since neither holds a local file.
        QTest::newRow("nothing") << QStringList() << ImageDrop::notAFileMessage;
        QTest::newRow("not an image") << QStringList{ "notes.txt" }
                                      << QStringLiteral("This file is not a JPEG, PNG or WEBP image.");
    }
    void dropFaceImage()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        signIn(100);
        QList<QUrl> urls;
        for (const QString &name : names) {
            // The "https:" entry is a marker, not a file name; it becomes a web URL and nothing is
            // written to disk.
            if (name == u"https:")
                urls.append(QUrl(QStringLiteral("https://example.com/face.jpg")));
            else
                urls.append(writeFile(name, name.endsWith(u".txt") ? QByteArray("just text") : jpegBytes));
        }
        tab->dropFaceImage(urls);
        QCOMPARE(tab->launchError(), error);
        // No image was chosen before the drop, so after a refusal there must be none.
        QCOMPARE(tab->hasFaceImage(), error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(tab->faceImageName(), names.first());
    }

    // The face stays while the user is signed in: a new tab (coming back
    // from a stream) has it and launches with it; signing out drops it.
    void faceStaysForTheSignedInSession()
    {
        signIn(100);
        // Kept outside the tab, so the image can outlast it. It watches the session's auth itself,
        // which is how it learns of the sign-out.
        SessionFace face;
        face.setAuth(&session->auth());
        // Attached before the pick, so that the picked image lands in the shared face and not just
        // in this tab.
        tab->setFace(&face);
        QCOMPARE(tab->missing(), RealtimeTabState::noFaceNotice);
        tab->pickFaceImage(writeFile(QStringLiteral("me.png"), pngBytes));
        QVERIFY(tab->missing().isEmpty());
        tab->launch();
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));

        // The first tab is destroyed here, so whatever image the new one shows can only come from
        // the shared face.
        tab = std::make_unique<RealtimeTabState>();
        tab->setAuth(&session->auth());
        tab->setRouter(&session->router());
        // Connected before setFace(), because taking over a face that already has an image is
        // expected to signal once.
        QSignalSpy faceChanged(tab.get(), &RealtimeTabState::faceImageChanged);
        tab->setFace(&face);
        QCOMPARE(faceChanged.count(), 1);
        QVERIFY(tab->hasFaceImage());
        QCOMPARE(tab->faceImageName(), QStringLiteral("me.png"));
        // The first launch left the router on /stream. Without going back, the location check
        // after the second launch would pass even if that launch did nothing.
        session->router().replace(QStringLiteral("/playground"));
        tab->launch();
        QVERIFY(tab->launchError().isEmpty());
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));
        QCOMPARE(session->router().arguments().value(QStringLiteral("faceImageBase64")).toString(),
            QString::fromLatin1(pngBytes.toBase64()));

        // A balance change is no sign-out.
        session->auth().updateCredits(50);
        QVERIFY(face.hasImage());
        QCoro::waitFor(session->auth().logout());
        QVERIFY(!face.hasImage());
        QVERIFY(!tab->hasFaceImage());
        // One signal from setFace() and one from the sign-out; the launch and the balance change
        // add none.
        QCOMPARE(faceChanged.count(), 2);
    }
};

// Runs without a GUI application, so what these tests reach in the tab and its image checks has to
// work without one.
QTEST_GUILESS_MAIN(PlaygroundTabTest)
#include "playground_tab_test.moc"
