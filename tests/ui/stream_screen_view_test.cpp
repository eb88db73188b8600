// The stream screen offscreen, before its page is up: the progress overlay
// while the token is fetched, the error overlay with "Try Again" and "Back to
// Playground", and the overlay after a sign-out. Its web view is not loaded
// in any of these (Qt WebEngine is not even set up here). Any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/stream/realtime_stream_screen.h"
#include "theme/fonts.h"

#include <QQuickItem>
#include <QTest>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
// Each test scripts its own reply for this path before it shows the screen; init() leaves it
// unset.
const QString tokenPath = TestSession::apiPath(QStringLiteral("/stream/token/"));

// Searches the QObject tree, not the visual one: an item whose QObject parent lies outside root is
// not found even when it is on screen.
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// Empty for a missing or hidden item, so the waits on a message below also wait for its overlay.
QString textOf(QQuickItem *root, const QString &objectName)
{
    QQuickItem *item = shown(root, objectName);
    return item ? item->property("text").toString() : QString();
}

} // namespace

class StreamScreenViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }
    // Runs before each test: a signed-in session already at "/stream", with the values a launch
    // passes along. The invalid QVariant stands for "no prompt".
    void init()
    {
        session = std::make_unique<TestSession>();
        session->presetTokens();
        session->service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 7 }, { "email", "ann@x.io" }, { "credits", 152 } }));
        session->start();
        session->router().replace(QStringLiteral("/stream"),
            { { QStringLiteral("model"), QStringLiteral("lucy-latest") }, { QStringLiteral("prompt"), QVariant() },
                { QStringLiteral("faceImageBase64"), QStringLiteral("QUJD") } });
    }
    void cleanup() { session.reset(); }

    void loadingThenError()
    {
        // The 600 ms delay keeps the request open while the loading overlay is checked and its
        // screenshot taken.
        session->service().on("POST", tokenPath,
            ScriptedReply::json(402,
                QJsonObject{ { "error",
                    "Not enough credits. You need at least 20 credits to "
                    "start streaming." } })
                .after(600));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("RealtimeStreamScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QVERIFY(shown(root, "loadingOverlay"));
        QCOMPARE(textOf(root, "loadingText"), QStringLiteral("Getting stream token…"));
        harness.screenshot(QStringLiteral("stream_loading"));

        QVERIFY(waitUntil([&] { return shown(root, "errorOverlay") != nullptr; }));
        QVERIFY(!shown(root, "loadingOverlay"));
        // The server's "error" text is shown word for word behind a fixed prefix.
        QCOMPARE(textOf(root, "errorMessage"),
            QStringLiteral("Error: Exception: Not enough credits. You need at least 20 credits to start streaming."));
        QVERIFY(shown(root, "tryAgainButton"));
        QVERIFY(shown(root, "backToPlaygroundButton"));
        // The page's loader never loaded anything.
        QCOMPARE(root->findChild<QObject *>("streamPage")->property("status").toInt(), 0); // Loader.Null
        harness.screenshot(QStringLiteral("stream_error"));

        // "Try Again" asks for a new token.
        session->service().on("POST", tokenPath, ScriptedReply::json(500, QJsonObject{}));
        click(harness.window(), shown(root, "tryAgainButton"));
        // One request from opening the screen and one from the button.
        QVERIFY(waitUntil([&] { return session->service().count(tokenPath) == 2; }));
        QVERIFY(waitUntil(
            [&] { return textOf(root, "errorMessage") == u"Error: Exception: Failed to get stream token."; }));

        // "Back to Playground" leaves.
        click(harness.window(), shown(root, "backToPlaygroundButton"));
        QVERIFY(waitUntil([&] { return session->router().location() == u"/playground"; }));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void signedOutOffersOnlyTheWayBack()
    {
        // The token request stays open for the whole test, so the error overlay can come from the
        // sign-out alone and not from a failed fetch.
        session->service().on("POST", tokenPath, ScriptedReply::never());
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("RealtimeStreamScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        // Runs the event loop until the sign-out has finished; the overlay is then checked without
        // a further wait.
        QCoro::waitFor(session->auth().logout());
        QVERIFY(shown(root, "errorOverlay"));
        QCOMPARE(textOf(root, "errorMessage"), RealtimeStreamScreenState::signedOutMessage);
        QVERIFY(!shown(root, "tryAgainButton"));
        QVERIFY(shown(root, "backToPlaygroundButton"));
        // The one button left has to take the keyboard focus by itself, so the screen can be left
        // without a mouse.
        QVERIFY(shown(root, "backToPlaygroundButton")->hasActiveFocus());
        harness.screenshot(QStringLiteral("stream_signed_out"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(StreamScreenViewTest)
#include "stream_screen_view_test.moc"
