// The root view offscreen: the splash while the session loads, then the routes
// the session leads to; no QML warning on the way.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "theme/fonts.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// Whether a visible item shows exactly this text.
bool showsText(QQuickItem *root, const QString &text)
{
    if (!root->isVisible())
        return false;
    if (root->property("text").toString() == text)
        return true;
    for (QQuickItem *child : root->childItems()) {
        if (showsText(child, text))
            return true;
    }
    return false;
}

// The text of the visible item with this objectName, walking the item tree.
QString visibleText(QQuickItem *root, const QString &objectName)
{
    if (!root->isVisible())
        return {};
    if (root->objectName() == objectName)
        return root->property("text").toString();
    for (QQuickItem *child : root->childItems()) {
        const QString text = visibleText(child, objectName);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

void save(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

class RootViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void followsTheSession()
    {
        TestSession session(20ms);
        session.presetTokens(QStringLiteral("a"), QStringLiteral("r"));
        session.service().on("GET", TestSession::apiPath(QStringLiteral("/auth/me/")), ScriptedReply::dropped());
        AuthProvider &auth = session.auth();
        Router &router = session.router();
        auth.init(); // not awaited: the window shows the splash meanwhile

        QmlHarness harness;
        auto *window = qobject_cast<QQuickWindow *>(harness.create(QStringLiteral("VelmoraApp")));
        QVERIFY2(window, qPrintable(harness.warnings().join('\n')));
        QCOMPARE(window->title(), QStringLiteral("Velmora Platform"));
        QVERIFY(waitUntil([&] { return window->isExposed(); }));

        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QCOMPARE(visibleText(window->contentItem(), "splashStatus"), QStringLiteral("Connecting to server…"));
        QTest::qWait(300);
        save(window, QStringLiteral("splash"));

        // The retries run out: the sign-in screen.
        QVERIFY(waitUntil([&] { return router.location() == u"/login"; }, 5000));
        QVERIFY(waitUntil([&] { return showsText(window->contentItem(), QStringLiteral("Welcome back")); }));

        // The stream screen is shown signed out too; without a token it says why.
        router.push(QStringLiteral("/stream"));
        QVERIFY(waitUntil([&] { return !visibleText(window->contentItem(), "errorMessage").isEmpty(); }));
        router.back();

        // An unknown location while signed in is the router's error view.
        session.service().on("POST", TestSession::apiPath(QStringLiteral("/auth/login/")),
            ScriptedReply::json(200,
                QJsonObject{
                    { "access", "a" }, { "refresh", "r" }, { "user", QJsonObject{ { "email", "ann@x.io" } } } }));
        QVERIFY(QCoro::waitFor(auth.login(QStringLiteral("ann@x.io"), QStringLiteral("pw"))));
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));
        router.replace(QStringLiteral("/nowhere"));
        QVERIFY(
            waitUntil([&] { return visibleText(window->contentItem(), "routeErrorLocation").contains(u"/nowhere"); }));
        save(window, QStringLiteral("route_error"));

        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(RootViewTest)
#include "root_view_test.moc"
