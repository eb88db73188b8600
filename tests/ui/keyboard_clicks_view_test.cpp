// The clickables the shell, the playground and the stream screen draw
// themselves answer Return and Enter as they answer a click: a sidebar entry,
// the user pill and its menu's entries, a mode card and "Remove" on the face
// preview, and "Try Again" after a failed start. Any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/playground/realtime_tab.h"
#include "services/api_service.h"
#include "services/update_service.h"
#include "theme/fonts.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// Each test scripts the backend's replies and presets the tokens before session.start(), then
// loads a view in a QmlHarness and waits until its window is active. It finds an item with
// shown(), and press() gives that item the focus and sends the key. The outcome is read from the
// state behind the view: the router's location, a property of the tab, or the number of requests
// the service has counted. activate() has to succeed before the first press(), because the key is
// sent to the window and not to the item.
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString versionPath = TestSession::apiPath(QStringLiteral("/app/latest-version/"));
const QString tokenPath = TestSession::apiPath(QStringLiteral("/stream/token/"));
const QJsonObject ann{ { "id", 7 }, { "email", "ann@x.io" }, { "username", "ann" }, { "credits", 152 } };

// The visible item of that name in the visual tree under root (Repeater
// delegates and the popups' overlay included).
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    // A hidden item with the right name does not end the search, so a visible one later in the
    // tree is still found. When several visible items share the name, the first in depth-first
    // order is returned. The root must not be null.
    if (root->objectName() == objectName && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = shown(child, objectName))
            return found;
    }
    return nullptr;
}

// Keys go to the active window only.
bool activate(QQuickWindow *window)
{
    // Exposure comes some time after creation, so it is awaited before activation is requested. A
    // timeout in either wait returns false, and the test stops before it sends a key.
    if (!waitUntil([&] { return window->isExposed(); }))
        return false;
    window->requestActivate();
    return QTest::qWaitForWindowActive(window);
}

// Gives the item the keyboard focus as Tab would, then presses the key.
bool press(QQuickWindow *window, QQuickItem *item, int key)
{
    // Callers pass the result of shown() straight in, so an item that was not found fails the
    // check instead of being dereferenced.
    if (!item)
        return false;
    // forceActiveFocus() also focuses the enclosing focus scopes, which setting the item's own
    // focus would not do.
    item->forceActiveFocus(Qt::TabFocusReason);
    if (!waitUntil([&] { return item->hasActiveFocus(); }))
        return false;
    QTest::keyClick(window, Qt::Key(key));
    return true;
}

} // namespace

// Each test has a _data twin that calls keys(), so it runs once per key, and each run builds its
// own session and harness.
class KeyboardClicksViewTest : public QObject
{
    Q_OBJECT

    static void keys()
    {
        // Qt has separate codes for the main Return key and the keypad's Enter, so a handler that
        // knows just one of them passes one row and fails the other.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void shell_data() { keys(); }
    void shell()
    {
        QFETCH(int, key);
        TestSession session{ 20ms };
        // Declared before the harness, so it is destroyed after it and outlives the QML that uses
        // it.
        UpdateService updates{ ApiService::instance() };
        session.service().on("GET", mePath, ScriptedReply::json(200, ann));
        session.service().on("GET", versionPath, ScriptedReply::json(404, QJsonObject()));
        session.presetTokens();
        UpdateService::setQmlInstance(&updates);
        QmlHarness harness;
        session.start();
        auto *window = qobject_cast<QQuickWindow *>(harness.create(QStringLiteral("VelmoraApp")));
        QVERIFY2(window, qPrintable(harness.warnings().join('\n')));
        QVERIFY(activate(window));
        // press() looks at its item once and does not wait for it, so the sidebar entry has to be
        // visible beforehand.
        QVERIFY(waitUntil([&] { return shown(window->contentItem(), "nav:/usage") != nullptr; }));

        QVERIFY(press(window, shown(window->contentItem(), "nav:/usage"), key));
        QVERIFY(waitUntil([&] { return session.router().location() == u"/usage"; }));

        QVERIFY(press(window, shown(window->contentItem(), "userPill"), key));
        // The entry is shown once the pill's key press has opened the menu, so each poll searches
        // again and the last result is kept for the next press.
        QQuickItem *apiKeys = nullptr;
        QVERIFY(waitUntil([&] { return (apiKeys = shown(window->contentItem(), "menuApiKeys")); }));
        QVERIFY(press(window, apiKeys, key));
        QVERIFY(waitUntil([&] { return session.router().location() == u"/keys"; }));

        UpdateService::setQmlInstance(nullptr);
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void playground_data() { keys(); }
    void playground()
    {
        QFETCH(int, key);
        TestSession session;
        session.presetTokens();
        session.service().on("GET", mePath, ScriptedReply::json(200, ann));
        session.start();
        session.router().replace(QStringLiteral("/playground"));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QVERIFY(activate(harness.window()));
        auto *tab = root->property("tab").value<RealtimeTabState *>();

        // A refused launch leaves its message; choosing a mode clears it.
        tab->launch();
        // Without this check the comparison with an empty string below would pass even if the key
        // did nothing.
        QVERIFY(!tab->launchError().isEmpty());
        QVERIFY(press(harness.window(), shown(root, "modeCard"), key));
        QCOMPARE(tab->launchError(), QString());

        QTemporaryDir dir;
        const QString face = dir.filePath(QStringLiteral("face.png"));
        QImage(64, 64, QImage::Format_RGB32).save(face, "PNG");
        tab->pickFaceImage(QUrl::fromLocalFile(face));
        // The picked file is taken in asynchronously, so the test waits here, whereas the removal
        // below must be complete when the key press returns.
        QVERIFY(waitUntil([&] { return tab->hasFaceImage(); }));
        QVERIFY(press(harness.window(), shown(root, "removeFaceButton"), key));
        QVERIFY(!tab->hasFaceImage());
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void streamRetry_data() { keys(); }
    void streamRetry()
    {
        QFETCH(int, key);
        TestSession session;
        session.presetTokens();
        session.service().on("GET", mePath, ScriptedReply::json(200, ann));
        // The failing token reply is what brings up the "Try Again" button.
        session.service().on("POST", tokenPath, ScriptedReply::json(500, QJsonObject()));
        session.start();
        session.router().replace(QStringLiteral("/stream"),
            { { QStringLiteral("model"), QStringLiteral("lucy-latest") }, { QStringLiteral("prompt"), QVariant() },
                { QStringLiteral("faceImageBase64"), QStringLiteral("QUJD") } });
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("RealtimeStreamScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QVERIFY(activate(harness.window()));
        QQuickItem *retry = nullptr;
        QVERIFY(waitUntil([&] { return (retry = shown(root, "tryAgainButton")); }));
        QVERIFY(press(harness.window(), retry, key));
        // The screen's own start makes the first token request and the key the second. A key
        // without effect would leave the count at 1 and time out.
        QVERIFY(waitUntil([&] { return session.service().count(tokenPath) == 2; }));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(KeyboardClicksViewTest)
#include "keyboard_clicks_view_test.moc"
