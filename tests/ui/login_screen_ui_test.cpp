// The sign-in screen offscreen: it loads without QML warnings at both window
// sizes, and the key interactions work through the view (typing, Enter, the
// eye, the mode switch, the terms links, the reset link, the error banner),
// with what a screen reader reads of the password. Each look is rendered to PNG.
#include "fixtures/accessibility.h"
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/login_screen.h"
#include "theme/fonts.h"
#include "widgets/legal_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// These paths serve twice: to script the service's reply and to count the requests that reached
// it, so a test and its count always mean the same endpoint.
const QString loginPath = TestSession::apiPath(QStringLiteral("/auth/login/"));
const QString registerPath = TestSession::apiPath(QStringLiteral("/auth/register/"));

// The brand panel fades in over 1 s; screenshots wait for it.
constexpr int settleMs = 1100;

// Searches the whole object tree below the parent by object name, hidden items included, which is
// why the tests check isVisible() separately. An unknown name returns null, and many callers
// dereference the result at once, so the warning printed here tells which name was wrong.
QQuickItem *child(QObject *parent, const char *name)
{
    auto *item = parent->findChild<QQuickItem *>(QLatin1String(name));
    if (!item)
        qWarning("no item named %s", name);
    return item;
}

// Types into an AppTextField (through its inner TextField, as a user would).
void typeInto(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    // A failed QVERIFY returns only from this helper. The failure is recorded, but the calling
    // test carries on with its next line.
    QVERIFY(field);
    auto *input = field->property("field").value<QQuickItem *>();
    QVERIFY(input);
    // QTest sends the keys to the window, which passes them to the item with active focus, so the
    // focus has to sit on the inner input. Text goes in at the cursor: a second call adds to what
    // the field already holds.
    input->forceActiveFocus();
    // toLatin1() gives 0 for a character outside Latin-1, so the texts typed here have to stay
    // within it.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// A point of the scene over the given link of a rich Text.
std::optional<QPoint> linkPoint(QQuickItem *text, const QString &link)
{
    // Probes the text on a grid of 2 pixels and takes the middle hit, so the result is a point
    // that really lies on the link even when the link wraps over two lines. Hits are stored row by
    // row: for a link covering 20 columns and 7 rows there are 140, and index 70 is the eleventh
    // column of the fourth row.
    QList<QPointF> hits;
    for (qreal y = 1; y < text->height(); y += 2) {
        for (qreal x = 1; x < text->width(); x += 2) {
            QString at;
            // linkAt is called by name through the meta object because the C++ class behind a QML
            // Text is not public. It gives an empty string where there is no link, and a call that
            // fails leaves the string empty too, so neither counts as a hit.
            QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (at == link)
                hits.append(QPointF(x, y));
        }
    }
    if (hits.isEmpty())
        return std::nullopt;
    // Scene coordinates are what QTest::mouseClick expects for a window, and it takes whole
    // pixels.
    return text->mapToScene(hits[hits.size() / 2]).toPoint();
}

} // namespace

// Each test function, and each data row, gets its own session from init() and then loads its own
// view with showScreen(). The tests act through real mouse and key events, then compare the items,
// the LoginScreenState behind them and the requests the scripted service received. cleanup() fails
// a test whose view printed a QML warning.
class LoginScreenUiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<QmlHarness> harness;
    // Belongs to the view in the harness and is not deleted here. It is valid from showScreen()
    // until cleanup() resets the harness.
    QQuickItem *screen = nullptr;

    // Gives null when the screen's "login" property does not hold a LoginScreenState. signInLayout
    // checks for that once; the other tests rely on it.
    LoginScreenState *login() const { return screen->property("login").value<LoginScreenState *>(); }
    QQuickWindow *window() const { return harness->window(); }
    QString fieldError(const char *name) const { return child(screen, name)->property("errorText").toString(); }
    QString warnings() const { return harness->warnings().join(QLatin1Char('\n')); }

    // Shows the screen; false (with the QML errors printed) when it fails to load.
    bool showScreen(QSize size = QSize(1280, 800))
    {
        // Expects init() to have started the session already, as the screen picks up the session's
        // auth and router while loading.
        harness = std::make_unique<QmlHarness>();
        screen = harness->show(QStringLiteral("LoginScreen"), {}, size);
        if (!screen)
            qWarning().noquote() << warnings();
        return screen != nullptr;
    }

private Q_SLOTS:
    // Runs once, before the first window is made, so that the layouts and screenshots use the
    // application's fonts.
    void initTestCase() { velmora::registerApplicationFonts(); }

    void init()
    {
        // A new session for each test also means new request counts and no scripted replies left
        // from the test before.
        session = std::make_unique<TestSession>();
        session->start();
    }
    void cleanup()
    {
        // This runs after failed tests too. The harness is null if a test ended before
        // showScreen(), so it is tested first. The view is then dropped before the session,
        // because the screen holds pointers to the session's auth and router.
        QVERIFY2(!harness || harness->warnings().isEmpty(), qPrintable(warnings()));
        harness.reset();
        screen = nullptr;
        session.reset();
    }

    void signInLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("png");
        // The row name labels the result in the log, while the second column names the picture, so
        // that one size does not overwrite the other's file.
        QTest::newRow("1280x800") << QSize(1280, 800) << "login_signin";
        QTest::newRow("960x640") << QSize(960, 640) << "login_signin_960x640";
    }
    void signInLayout()
    {
        QFETCH(QSize, size);
        QFETCH(QString, png);
        QVERIFY(showScreen(size));
        // The brand panel starts hidden and fades in (the headline over 0.2 - 0.8 s).
        QVERIFY(child(screen, "headline")->opacity() < 1.0);
        QVERIFY(login());
        // Compares addresses: the screen has to use the very objects of this session, since the
        // tests read the outcome of their clicks from them.
        QCOMPARE(login()->auth(), &session->auth());
        QCOMPARE(login()->router(), &session->router());

        // 5 : 4 split; the form is at most 380 wide and inside its panel.
        QQuickItem *brand = child(screen, "brandPanel");
        // Nine parts in total, five for the brand: about 711.1 pixels of 1280 and 533.3 of 960.
        // The tolerance of 1 allows for rounding to whole pixels.
        QVERIFY(qAbs(brand->width() - size.width() * 5.0 / 9.0) <= 1.0);
        QQuickItem *email = child(screen, "emailField");
        const QRectF emailRect = email->mapRectToScene(email->boundingRect());
        // The lower bound catches a form that has been squeezed. At 960 the form's panel is about
        // 426.7 wide, so the full 380 still fits.
        QVERIFY(emailRect.width() <= 380.0 && emailRect.width() >= 300.0);
        QVERIFY(emailRect.left() > brand->width() && emailRect.right() < size.width());

        QCOMPARE(child(screen, "heading")->property("text").toString(), QStringLiteral("Welcome back"));
        QCOMPARE(child(screen, "subheading")->property("text").toString(), QStringLiteral("Sign in to your account"));
        // Both modes share one set of items. The ones for creating an account exist here already
        // and are only hidden.
        QVERIFY(!child(screen, "usernameField")->isVisible());
        QVERIFY(!child(screen, "termsBox")->isVisible());
        QVERIFY(!child(screen, "errorBanner")->isVisible());
        QVERIFY(child(screen, "forgotPassword")->isVisible());
        QCOMPARE(child(screen, "submitButton")->property("text").toString(), QStringLiteral("Sign In"));
        QCOMPARE(child(screen, "modeSwitch")->property("text").toString(), QStringLiteral("Create one"));

        // The headline is done at 0.8 s and the panel at 1 s, so after 1.1 s the opacity has
        // reached its end value and the picture is repeatable.
        QTest::qWait(settleMs);
        QCOMPARE(child(screen, "headline")->opacity(), 1.0);
        harness->screenshot(png);
    }

    void createAccountMessages()
    {
        QVERIFY(showScreen());
        click(window(), child(screen, "modeSwitch"));
        QCOMPARE(child(screen, "heading")->property("text").toString(), QStringLiteral("Create account"));
        QCOMPARE(child(screen, "subheading")->property("text").toString(),
            QStringLiteral("Join the platform and start streaming"));
        QCOMPARE(child(screen, "submitButton")->property("text").toString(), QStringLiteral("Create Account"));
        QVERIFY(child(screen, "usernameField")->isVisible());
        QVERIFY(child(screen, "termsBox")->isVisible());
        QVERIFY(!child(screen, "forgotPassword")->isVisible());

        // Nothing is checked while typing.
        typeInto(window(), child(screen, "emailField"), QStringLiteral("ann"));
        // "ann" is no valid address, yet the message stays empty until the first submit below.
        QCOMPARE(fieldError("emailField"), QString());

        click(window(), child(screen, "submitButton"));
        QCOMPARE(fieldError("emailField"), QStringLiteral("Invalid email"));
        QCOMPARE(fieldError("usernameField"), QStringLiteral("Username required"));
        QCOMPARE(fieldError("passwordField"), QStringLiteral("Password required"));
        // The box is unticked here too, but its message waits until the fields themselves pass.
        // The next submit, with valid fields, is the one that brings it up.
        QVERIFY(!child(screen, "termsError")->isVisible());

        typeInto(window(), child(screen, "emailField"), QStringLiteral("@x.io"));
        typeInto(window(), child(screen, "usernameField"), QStringLiteral("ann"));
        typeInto(window(), child(screen, "passwordField"), QStringLiteral("password1"));
        click(window(), child(screen, "submitButton"));
        QCOMPARE(fieldError("emailField"), QString());
        QVERIFY(child(screen, "termsError")->isVisible());
        QCOMPARE(
            child(screen, "termsError")->property("text").toString(), QStringLiteral("You must agree to continue"));
        // Neither submit so far may have reached the service: one was stopped by the fields, the
        // other by the unticked box.
        QCOMPARE(session->service().count(registerPath), 0);

        // A later failing submit keeps the terms line up next to the field messages.
        child(screen, "usernameField")->setProperty("text", QString());
        // Five characters, below the minimum of 8 that "password1" met with its 9. Setting the
        // property replaces the text, where typing would add to it; the messages checked below
        // show that such a change reaches the form's state.
        child(screen, "passwordField")->setProperty("text", QStringLiteral("short"));
        click(window(), child(screen, "submitButton"));
        QCOMPARE(fieldError("usernameField"), QStringLiteral("Username required"));
        QCOMPARE(fieldError("passwordField"), QStringLiteral("Minimum 8 characters"));
        QVERIFY(child(screen, "termsError")->isVisible());
        QTest::qWait(settleMs);
        harness->screenshot(QStringLiteral("login_create_account_errors"));

        click(window(), child(screen, "termsCheckBox"));
        // Ticking alone takes the terms line away; no new submit is needed.
        QVERIFY(login()->agreedToTerms());
        QVERIFY(!child(screen, "termsError")->isVisible());

        // Back to signing in: the box is unticked, the texts stay.
        click(window(), child(screen, "modeSwitch"));
        QVERIFY(!login()->isRegister());
        QCOMPARE(child(screen, "emailField")->property("text").toString(), QStringLiteral("ann@x.io"));
        // The password is still the short one. Its message is gone because the switch of mode
        // clears the messages, not because the field was corrected.
        QCOMPARE(fieldError("passwordField"), QString());
        // The user name field is hidden while signing in but still there. Its text has to survive
        // the next switch, in the item and in the state alike.
        child(screen, "usernameField")->setProperty("text", QStringLiteral("ann"));
        click(window(), child(screen, "modeSwitch"));
        // Agreement does not carry over a change of mode: the user has to tick the box again.
        QVERIFY(!child(screen, "termsCheckBox")->property("checked").toBool());
        QCOMPARE(child(screen, "usernameField")->property("text").toString(), QStringLiteral("ann"));
        QCOMPARE(login()->username(), QStringLiteral("ann"));

        // The user name's rule is checked beside the field, and the field
        // stops at 30 characters however much is typed.
        typeInto(window(), child(screen, "usernameField"), QStringLiteral("!") + QString(40, QLatin1Char('n')));
        // The field held 3 characters and 41 more are typed. "ann" and "!" make 4, so 26 of the 40
        // letters fit before the limit of 30.
        QCOMPARE(login()->username(), QStringLiteral("ann!") + QString(26, QLatin1Char('n')));
        click(window(), child(screen, "submitButton"));
        // Compared with the state's own constant, so the wording can change in one place. The "!"
        // is what breaks the rule, since plain "ann" passed before.
        QCOMPARE(fieldError("usernameField"), LoginScreenState::usernameRuleMessage);
        QCOMPARE(session->service().count(registerPath), 0);
    }

    void shortWindowScrollsToEveryControl()
    {
        QVERIFY(showScreen(QSize(960, 640)));
        click(window(), child(screen, "modeSwitch"));
        click(window(), child(screen, "submitButton")); // every message shown
        QQuickItem *scroller = child(screen, "formScroll");
        // The messages make the form taller, and the new layout may take a few frames. The
        // scroller becomes interactive once its content no longer fits.
        QVERIFY(waitUntil([&] { return scroller->property("interactive").toBool(); }, 1000));
        // The largest valid scroll offset: content 700 high in a view of 640 could move by 60.
        const qreal max = scroller->property("contentHeight").toReal() - scroller->height();
        QVERIFY(max > 0);
        scroller->setProperty("contentY", max);
        QQuickItem *last = child(screen, "modeSwitch");
        // In the scroller's own coordinates the visible part runs from 0 to its height, so these
        // bounds show whether the last control is in full view.
        const QRectF shown = last->mapRectToItem(scroller, last->boundingRect());
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= scroller->height(), qPrintable(QString::number(shown.bottom())));
        QTest::qWait(settleMs);
        harness->screenshot(QStringLiteral("login_create_account_960x640_scrolled"));
    }

    void enterSubmitsAndTheBannerShowsTheServiceError()
    {
        // The reply is held back for 200 ms so that the second Enter arrives while the first
        // request is still under way.
        session->service().on("POST", loginPath,
            ScriptedReply::json(401, QJsonObject{ { "error", "Invalid email or password." } }).after(200));
        QVERIFY(showScreen());
        typeInto(window(), child(screen, "emailField"), QStringLiteral(" ann@x.io "));
        typeInto(window(), child(screen, "passwordField"), QStringLiteral(" secret"));
        // A double Enter sends one request.
        QTest::keyClick(window(), Qt::Key_Return);
        QTest::keyClick(window(), Qt::Key_Return);

        QQuickItem *banner = child(screen, "errorBanner");
        QVERIFY(waitUntil([&] { return banner->isVisible(); }));
        QCOMPARE(banner->property("text").toString(), QStringLiteral("Invalid email or password."));
        const auto sent = session->service().requestsTo(loginPath);
        QCOMPARE(sent.size(), 1);
        // The address is sent without its outer spaces, but the password keeps its leading one, as
        // a space can be part of a password. The comparison also fails on any extra key.
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
            (QJsonObject{ { "email", "ann@x.io" }, { "password", " secret" } }));
        QTest::qWait(settleMs);
        harness->screenshot(QStringLiteral("login_error_banner"));

        // Counted again after the long wait, so that a second request sent late would be noticed
        // as well.
        QCOMPARE(session->service().count(loginPath), 1);

        // The message belongs to the sign-in: the other form starts without it.
        click(window(), child(screen, "modeSwitch"));
        QVERIFY(waitUntil([&] { return !banner->isVisible(); }));
    }

    // Ticking the terms box with the mouse and pressing Enter submits the form
    // (Enter does not untick the box).
    void enterOnTheTermsBoxSubmits()
    {
        // An error reply keeps the user on the form, so the box can still be inspected after the
        // request.
        session->service().on("POST", registerPath, ScriptedReply::json(400, QJsonObject{ { "error", "Taken" } }));
        QVERIFY(showScreen());
        click(window(), child(screen, "modeSwitch"));
        typeInto(window(), child(screen, "emailField"), QStringLiteral("ann@x.io"));
        typeInto(window(), child(screen, "usernameField"), QStringLiteral("ann"));
        typeInto(window(), child(screen, "passwordField"), QStringLiteral("password1"));
        QQuickItem *box = child(screen, "termsCheckBox");
        click(window(), box);
        QVERIFY(box->property("checked").toBool());
        // Puts the focus on the box explicitly, so Enter passes through the box's own key handling
        // before it can submit.
        box->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return session->service().count(registerPath) == 1; }));
        QVERIFY(box->property("checked").toBool());
    }

    void busyWhileSigningInThenDashboard()
    {
        const QJsonObject user{ { "id", 1 }, { "email", "ann@x.io" }, { "username", "ann" } };
        // The delay of 300 ms leaves time to see the busy state before the answer ends it.
        session->service().on("POST", loginPath,
            ScriptedReply::json(200, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", user } })
                .after(300));
        QVERIFY(showScreen());
        typeInto(window(), child(screen, "emailField"), QStringLiteral("ann@x.io"));
        typeInto(window(), child(screen, "passwordField"), QStringLiteral("pw"));
        QQuickItem *button = child(screen, "submitButton");
        click(window(), button);
        QVERIFY(waitUntil([&] { return button->property("busy").toBool(); }, 1000));
        QVERIFY(!button->isEnabled());
        QVERIFY(waitUntil([&] { return session->router().location() == QStringLiteral("/dashboard"); }));
        // Only the sign-in screen is loaded here, not the root view, so the change of route does
        // not replace it and the button can still be read.
        QVERIFY(!button->property("busy").toBool());
    }

    void eyeShowsAndHidesThePassword()
    {
        QVERIFY(showScreen());
        // The echo mode belongs to the inner input, not to the AppTextField around it.
        QQuickItem *input = child(screen, "passwordField")->property("field").value<QQuickItem *>();
        QQuickItem *eye = child(screen, "passwordEye");
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
        QCOMPARE(eye->property("iconName").toString(), QStringLiteral("visibility"));
        click(window(), eye);
        QCOMPARE(input->property("echoMode").toInt(), 0); // TextInput.Normal
        QCOMPARE(eye->property("iconName").toString(), QStringLiteral("visibility_off"));
        click(window(), eye);
        QCOMPARE(input->property("echoMode").toInt(), 2);

        // A screen reader hears the password as the bullets shown, its text
        // only while it is shown in clear.
        using velmora::test::accessibleName;
        using velmora::test::accessibleText;
        typeInto(window(), child(screen, "passwordField"), QStringLiteral("secret-pass-123"));
        QCOMPARE(accessibleName(input), QStringLiteral("Password"));
        QVERIFY(velmora::test::readsAsPasswordField(input));
        // "secret-pass-123" has 15 characters, so 15 bullets are expected. The reader learns the
        // length, as the eye does, but not the text.
        QCOMPARE(accessibleText(input), velmora::test::maskOf(input, 15));
        // The name tells what a press will do, not the present state, so it changes with each
        // press.
        QCOMPARE(accessibleName(eye), QStringLiteral("Show password"));
        click(window(), eye);
        QCOMPARE(accessibleText(input), QStringLiteral("secret-pass-123"));
        QCOMPARE(accessibleName(eye), QStringLiteral("Hide password"));
        click(window(), eye);
        QCOMPARE(accessibleText(input), velmora::test::maskOf(input, 15));
        // Emptied so that the check at the end can tell whether a single key slipped through.
        input->setProperty("text", QString());

        // Keys typed while the eye has the focus are not typed into the field.
        eye->forceActiveFocus();
        for (const char key : { 'x', 'y', 'z' })
            QTest::keyClick(window(), key);
        QCOMPARE(input->property("text").toString(), QString());
    }

    void forgotPasswordOpensAboveTheForm()
    {
        QVERIFY(showScreen());
        typeInto(window(), child(screen, "passwordField"), QStringLiteral("old-pass"));
        click(window(), child(screen, "forgotPassword"));
        QCOMPARE(session->router().location(), QStringLiteral("/forgot-password"));
        // The reset page is put on top of the sign-in page rather than in its place, so going back
        // returns to this form.
        QVERIFY(session->router().canGoBack());
        // The form below is left without the old password for the return.
        QCOMPARE(child(screen, "passwordField")->property("text").toString(), QString());
    }

    void termsLinksOpenTheDocuments()
    {
        QVERIFY(showScreen());
        click(window(), child(screen, "modeSwitch"));
        typeInto(window(), child(screen, "emailField"), QStringLiteral("ann@x.io"));
        // Looked up as a plain QObject because a QML popup is not an item, so child() would not
        // find it.
        auto *dialog = screen->findChild<QObject *>(QStringLiteral("legalDialog"));
        QVERIFY(dialog);
        QQuickItem *sentence = child(screen, "termsText");

        for (const auto &[link, title] :
            { std::pair{ "terms", "Terms of Use" }, std::pair{ "privacy", "Privacy Policy" } }) {
            const auto point = linkPoint(sentence, QLatin1String(link));
            // A link that was not found ends the test here, with its name as the message, before
            // the empty optional is read.
            QVERIFY2(point, link);
            QTest::mouseClick(window(), Qt::LeftButton, {}, *point);
            QVERIFY(waitUntil([&] { return dialog->property("opened").toBool(); }));
            QCOMPARE(child(dialog, "legalTitle")->property("text").toString(), QLatin1String(title));
            QTest::keyClick(window(), Qt::Key_Escape);
            // "opened" turns true once the opening transition is over, and "visible" turns false
            // once the closing one is. Waiting for both keeps the next click from landing on a
            // dialog that is still fading.
            QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        }
        // The links open documents; they do not tick the box.
        QVERIFY(!login()->agreedToTerms());
        // The address typed before is still there, so opening the documents did not rebuild the
        // form.
        QCOMPARE(child(screen, "emailField")->property("text").toString(), QStringLiteral("ann@x.io"));
    }
};

// Makes this file a test program of its own. The moc include below is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(LoginScreenUiTest)
#include "login_screen_ui_test.moc"
