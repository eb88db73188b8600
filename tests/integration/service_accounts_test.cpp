// Accounts over HTTP: registration and sign-in, the token lifecycle, the
// profile and balance calls, and both password flows.
#include "accounts.h"
#include "database.h"
#include "outbox.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

namespace {

// The tests sign in with this value after signUp, which is given only an address and a username,
// so it has to equal the password that signUp registers with. It also passes the eight-character
// minimum, so a refusal in a test comes from whatever that test changed.
const QString kPassword = QStringLiteral("correct-horse");

// Builds the JSON body for /auth/login/. The address goes in exactly as given, so a test can send
// other letter case and see how the service handles it.
QJsonObject credentials(const QString &email, const QString &password)
{
    return QJsonObject{ { QStringLiteral("email"), email }, { QStringLiteral("password"), password } };
}

// The six-digit code of the latest message to an address.
QString latestCode(Service &service, const QString &email)
{
    // Asks for one message at most, so after repeated requests the code comes from the newest mail
    // rather than a replaced one.
    const auto messages = service.outbox().latest(1, email);
    // last() must not be called on an empty list. Without mail the caller gets an empty string,
    // which the size check in the reset test turns into a failure.
    if (messages.isEmpty())
        return {};
    // The word boundaries keep the pattern from taking six digits out of a longer run: "code
    // 123456." gives 123456, while "12345678" gives no match. captured(1) is then empty, the same
    // result as having no mail.
    return QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(messages.last().body).captured(1);
}

} // namespace

// Qt Test runs the private slots as test cases. A slot whose name ends in _data fills the table
// for the slot of the same name, and that slot runs once per row. The harness and client are
// rebuilt around each run, so no test can lean on accounts, mail or clock changes left by another.
class ServiceAccountsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceHarness> m_harness;
    // Declared after the harness, so it is also destroyed before it if the object goes away
    // without cleanup. It carries the bearer token of the current session between calls.
    std::unique_ptr<ServiceClient> m_client;

    // Gives direct access to the running service, for what HTTP does not show: database rows, sent
    // mail, the clock and credit bookings. It dereferences m_harness, so it may be used only
    // between init and cleanup.
    Service &service() { return m_harness->service(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for table-driven tests, before each row.
    void init()
    {
        m_harness = std::make_unique<ServiceHarness>();
        QString error;
        // On failure QVERIFY2 returns from init at once, so no client is made for a service that
        // did not start, and the test body is not run.
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        // The origin is read only after start() has succeeded, so the order of these steps
        // matters.
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
    }

    void cleanup()
    {
        // The client goes first because it was built on the origin of the harness that is torn
        // down next.
        m_client.reset();
        m_harness.reset();
    }

    void registerAnswers201WithTokensAndTheUser()
    {
        const HttpReply reply = m_client->post(QStringLiteral("/auth/register/"),
            QJsonObject{ { "email", "  Ada@Example.COM " }, { "username", "ada" }, { "password", kPassword },
                { "password2", kPassword } });
        QCOMPARE(reply.status, 201);
        const QJsonObject o = reply.object();
        QVERIFY(o.value("access").isString() && !o.value("access").toString().isEmpty());
        // Also requires the two tokens to differ, so an answer that hands out one token under both
        // names fails.
        QVERIFY(o.value("refresh").isString() && o.value("refresh") != o.value("access"));
        const QJsonObject user = o.value("user").toObject();
        QVERIFY(user.value("id").isDouble());
        QCOMPARE(user.value("email").toString(), QStringLiteral("ada@example.com"));
        QCOMPARE(user.value("username").toString(), QStringLiteral("ada"));
        // Only the type is checked here; pollReportsTheBalance pins the starting amount to zero.
        QVERIFY(user.value("credits").isDouble());
        QCOMPARE(user.value("plan").toString(), QStringLiteral("free"));
        QVERIFY(user.value("is_verified").isBool());
        QVERIFY(user.value("created_at").toString().endsWith(u'Z'));

        // The tokens work at once, and the password is not stored as given.
        m_client->setToken(o.value("access").toString());
        // Compares whole objects, so /auth/me/ and the registration answer must agree in their set
        // of fields as well as in the values. A field added to just one of them breaks this test.
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).object(), user);
        // Reads the column straight from the database, since the hash is not something to look for
        // in an HTTP answer. The id is bound as a parameter.
        const QString stored = service()
                                   .database()
                                   .scalar(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"),
                                       { user.value("id").toInteger() })
                                   .toString();
        // The prefix names the Argon2id scheme in the usual encoded hash format. Moving to another
        // scheme means changing this check too.
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
    }

    // Each row starts from a body that would be accepted and changes one field, then names the
    // field and the text the service must answer with.
    void registerRefusesBadInput_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QJsonObject ok{ { "email", "new@example.com" }, { "username", "newbie" }, { "password", kPassword },
            { "password2", kPassword } };
        // Works on a copy, so rows do not affect each other. insert() replaces the value of an
        // existing key, so with("email", 42) still has just one email entry.
        auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject o = ok;
            o.insert(QLatin1String(key), value);
            return o;
        };
        QTest::newRow("bad email") << with("email", "not-an-email") << "email"
                                   << "Enter a valid email address.";
        QTest::newRow("taken email") << with("email", "TAKEN@example.com") << "email"
                                     << "An account with this email already exists.";
        // "seven77" has seven characters, one below the minimum. password2 keeps the old value, so
        // the two also differ, and the expected text shows that the length is reported ahead of
        // the mismatch.
        QTest::newRow("short password") << with("password", "seven77") << "password"
                                        << "Password must be at least 8 characters.";
        // The repeat differs only by a trailing space, so passwords must be compared without
        // trimming. The error is filed under "password", not "password2".
        QTest::newRow("repeat differs") << with("password2", "correct-horse ") << "password"
                                        << "Passwords do not match.";
        QTest::newRow("blank username") << with("username", "") << "username"
                                        << "Username is required.";
        // Differs from the existing "taken" only in case, so usernames are unique regardless of
        // case as well.
        QTest::newRow("taken username") << with("username", "Taken") << "username"
                                        << "This username is already taken.";
        // A number where a text belongs must give a normal field error, not be converted to "42".
        QTest::newRow("email not a text") << with("email", 42) << "email"
                                          << "Must be a text.";
    }

    void registerRefusesBadInput()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, field);
        QFETCH(QString, message);
        // Creates the account that the two "taken" rows collide with. It is made for the other
        // rows too, which keeps the final row count the same for the whole table.
        m_client->signUp(QStringLiteral("taken@example.com"), QStringLiteral("taken"));
        // signUp leaves the client signed in, so the token is dropped to send the registration as
        // an anonymous caller.
        m_client->setToken({});

        const HttpReply reply = m_client->post(QStringLiteral("/auth/register/"), body);
        QCOMPARE(reply.status, 400);
        const QJsonObject o = reply.object();
        // Validation errors are lists of texts per field, and the first one is also the "error" text.
        QVERIFY2(o.value(field).isArray(), reply.body.constData());
        QCOMPARE(o.value(field).toArray().first().toString(), message);
        QCOMPARE(o.value("error").toString(), message);
        // One user is the account made above, so a refused registration must leave no row behind.
        // This count relies on each table row getting a fresh database.
        QCOMPARE(service().database().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 1);
    }

    void loginAnswersTokensAndTheUser()
    {
        const auto account = m_client->signUp(QStringLiteral("bob@example.com"), QStringLiteral("bob"));
        // Signs in with the name part in capitals although the account was made in lower case. The
        // id check below proves that it reached the same account.
        const HttpReply ok = m_client->post(QStringLiteral("/auth/login/"), credentials("BOB@example.com", kPassword));
        QCOMPARE(ok.status, 200);
        QVERIFY(!ok.object().value("access").toString().isEmpty());
        QVERIFY(!ok.object().value("refresh").toString().isEmpty());
        QCOMPARE(ok.object().value("user").toObject().value("id").toInteger(), account.id);

        // Wrong password and unknown address read the same.
        const HttpReply wrong
            = m_client->post(QStringLiteral("/auth/login/"), credentials("bob@example.com", "wrong-pass"));
        const HttpReply unknown
            = m_client->post(QStringLiteral("/auth/login/"), credentials("nobody@example.com", kPassword));
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.object().value("error").toString(), QStringLiteral("Invalid email or password."));
        QCOMPARE(unknown.status, wrong.status);
        // Bodies are compared byte for byte, so the answer cannot be used to find out which
        // addresses have an account. Any extra detail in just one of the two cases breaks this.
        QCOMPARE(unknown.body, wrong.body);
    }

    void loginIsRateLimitedPerAddress()
    {
        m_client->signUp(QStringLiteral("carol@example.com"), QStringLiteral("carol"));
        // The five guesses, guess-0 to guess-4, are each still answered with 401. The lock shows
        // only on the sixth attempt.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_client
                         ->post(QStringLiteral("/auth/login/"),
                             credentials("carol@example.com", "guess-" + QString::number(i)))
                         .status,
                401);
        // Locked now, even with the right password, and told for how long.
        const HttpReply locked
            = m_client->post(QStringLiteral("/auth/login/"), credentials("carol@example.com", kPassword));
        QCOMPARE(locked.status, 429);
        QVERIFY(locked.object().value("error").toString().startsWith(QStringLiteral("Too many sign-in attempts")));
        // toInt() gives 0 for a missing or non-numeric header, so this one check covers presence,
        // format and a positive wait.
        QVERIFY(locked.header("Retry-After").toInt() > 0);
        // Other accounts are not affected, and the lock lifts after the window.
        m_client->signUp(QStringLiteral("dave@example.com"), QStringLiteral("dave"));
        // The same client gets in with another address while carol is locked, so the failures are
        // counted by address and not by caller.
        QCOMPARE(
            m_client->post(QStringLiteral("/auth/login/"), credentials("dave@example.com", kPassword)).status, 200);
        // Moves the service clock by 901,000 ms, fifteen minutes plus a second of margin, so the
        // test need not wait in real time.
        service().clock().advance(15 * 60 * 1000 + 1000);
        QCOMPARE(
            m_client->post(QStringLiteral("/auth/login/"), credentials("carol@example.com", kPassword)).status, 200);
    }

    // Lists paths that need a sign-in, beyond the two in the test's name. A path added here must
    // answer a plain GET with 200 for a new account.
    void meAndPollNeedAValidBearerToken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("me") << "/auth/me/";
        QTest::newRow("poll") << "/auth/poll/";
        QTest::newRow("dashboard") << "/auth/dashboard/";
        QTest::newRow("usage") << "/auth/usage/";
        QTest::newRow("keys") << "/keys/";
        QTest::newRow("payments") << "/payments/";
        QTest::newRow("currencies") << "/auth/payments/currencies/";
    }

    void meAndPollNeedAValidBearerToken()
    {
        QFETCH(QString, path);
        const auto account = m_client->signUp(QStringLiteral("erin@example.com"), QStringLiteral("erin"));
        m_client->setToken({});
        // No token at all, then an unknown one, then one of the wrong kind: each must give 401 on
        // the same path.
        QCOMPARE(m_client->get(path).status, 401);
        QVERIFY(!m_client->get(path).object().value("error").toString().isEmpty());
        m_client->setToken(QStringLiteral("not-a-token"));
        QCOMPARE(m_client->get(path).status, 401);
        // A refresh token is no access token.
        m_client->setToken(account.refresh);
        QCOMPARE(m_client->get(path).status, 401);
        m_client->setToken(account.access);
        // The positive case proves that the path exists and that the refusals above came from the
        // token alone.
        QCOMPARE(m_client->get(path).status, 200);
    }

    void pollReportsTheBalance()
    {
        const auto account = m_client->signUp(QStringLiteral("fay@example.com"), QStringLiteral("fay"));
        const QJsonObject none = m_client->get(QStringLiteral("/auth/poll/")).object();
        // Compares the full key list, so any field added to the poll answer fails here.
        QCOMPARE(none.keys(), QStringList{ QStringLiteral("credits") });
        // The default of -1 keeps a missing or non-numeric value from passing as a zero balance.
        QCOMPARE(none.value("credits").toDouble(-1), 0.0);
        // Credits are booked in thousandths: 12500 here reads as 12.5 in the answers below.
        service().accounts().addCredits(account.id, 12500);
        QCOMPARE(m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(), 12.5);
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).object().value("credits").toDouble(), 12.5);
    }

    void accessTokenExpiresAndRefreshRenewsIt()
    {
        // signUp also leaves its access token in the client, which is why the calls below work
        // without setToken.
        const auto account = m_client->signUp(QStringLiteral("gus@example.com"), QStringLiteral("gus"));
        service().clock().advance(14 * 60 * 1000);
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).status, 200);
        // Together with the 14 minutes above this makes 15 minutes and 1 ms since sign-up. The
        // token must work at 14 minutes and be refused now.
        service().clock().advance(60 * 1000 + 1);
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).status, 401);

        // Renewal must work from the refresh token in the body alone, so the expired access token
        // is not sent along.
        m_client->setToken({});
        const HttpReply refreshed
            = m_client->post(QStringLiteral("/auth/refresh/"), QJsonObject{ { "refresh", account.refresh } });
        QCOMPARE(refreshed.status, 200);
        const QString access = refreshed.object().value("access").toString();
        QVERIFY(!access.isEmpty() && access != account.access);
        m_client->setToken(access);
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).status, 200);

        // The refresh token lives 30 days; after that the session is over.
        service().clock().advance(30LL * 24 * 3600 * 1000);
        // The LL in the step above matters: 30 days are 2,592,000,000 ms, more than a 32-bit int
        // can hold, so the product has to be computed in 64 bits.
        m_client->setToken({});
        const HttpReply expired
            = m_client->post(QStringLiteral("/auth/refresh/"), QJsonObject{ { "refresh", account.refresh } });
        QCOMPARE(expired.status, 401);
        QVERIFY(!expired.object().value("error").toString().isEmpty());
    }

    // Separates two kinds of refusal: a well-formed token the service does not know gives 401,
    // while a body it cannot use gives 400.
    void refreshRefusesWhatIsNoLiveRefreshToken_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown token") << QByteArray(R"({"refresh":"abc"})") << 401;
        QTest::newRow("not a text") << QByteArray(R"({"refresh":12})") << 400;
        QTest::newRow("missing") << QByteArray("{}") << 400;
        QTest::newRow("not json") << QByteArray("refresh=abc") << 400;
    }

    void refreshRefusesWhatIsNoLiveRefreshToken()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Sends raw bytes through send(), because post() takes a JSON object and could not carry
        // the "not json" row. The content type claims JSON in each row, so that row tests the
        // parser.
        const HttpReply reply = m_client->send(
            "POST", QStringLiteral("/auth/refresh/"), body, { { "Content-Type", "application/json" } });
        QCOMPARE(reply.status, status);
        // Even a body that cannot be parsed must be answered with a JSON object holding an error
        // text.
        QVERIFY(reply.object().value("error").isString());
    }

    void changePasswordChecksTheCurrentOneAndEndsOtherSessions()
    {
        const auto first = m_client->signUp(QStringLiteral("hal@example.com"), QStringLiteral("hal"));
        // A second client with its own token stands in for another device signed in to the same
        // account.
        ServiceClient other(m_harness->origin());
        const QJsonObject otherLogin
            = other.post(QStringLiteral("/auth/login/"), credentials("hal@example.com", kPassword)).object();
        // Sends through m_client, so each change is made from the first session, the one expected
        // to survive.
        auto change = [&](const QString &current, const QString &next, const QString &confirm) {
            return m_client->post(QStringLiteral("/auth/desktop/change-password/"),
                QJsonObject{
                    { "current_password", current }, { "new_password", next }, { "confirm_password", confirm } });
        };
        const HttpReply wrong = change(QStringLiteral("not-my-password"), "brand-new-pass", "brand-new-pass");
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("error").toString(), QStringLiteral("Current password is incorrect."));
        // The repeat differs only in the case of its last letter, so the comparison must be exact.
        // The current password is still accepted here, after a failed attempt.
        QCOMPARE(change(kPassword, "brand-new-pass", "brand-new-pasS").object().value("error").toString(),
            QStringLiteral("Passwords do not match."));
        QCOMPARE(change(kPassword, "short", "short").status, 400);

        // The outer spaces are part of the new password. If the service trimmed them on change or
        // on sign-in, the two sides could disagree.
        const HttpReply ok = change(kPassword, QStringLiteral(" brand new pass "), QStringLiteral(" brand new pass "));
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.object().value("detail").isString());
        // This session goes on; the other device is signed out; the new password (spaces kept) signs in.
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).status, 200);
        other.setToken(otherLogin.value("access").toString());
        // The clock has not moved, so this access token has not run out. It is refused because the
        // session behind it was ended.
        QCOMPARE(other.get(QStringLiteral("/auth/me/")).status, 401);
        QCOMPARE(other.post(QStringLiteral("/auth/refresh/"), QJsonObject{ { "refresh", otherLogin.value("refresh") } })
                     .status,
            401);
        // The old password must stop working, otherwise the change would only have added a second
        // one.
        QCOMPARE(m_client->post(QStringLiteral("/auth/login/"), credentials("hal@example.com", kPassword)).status, 401);
        QCOMPARE(
            m_client->post(QStringLiteral("/auth/login/"), credentials("hal@example.com", " brand new pass ")).status,
            200);
        // The owner is told by mail about the change; last() assumes that a message was sent.
        QCOMPARE(service().outbox().latest(1, first.email).last().subject,
            QStringLiteral("Your Velmora password was changed"));
    }

    void resetByCodeSetsANewPasswordAndEndsEverySession()
    {
        const auto account = m_client->signUp(QStringLiteral("ivy@example.com"), QStringLiteral("ivy"));
        m_client->setToken({});
        const HttpReply asked = m_client->post(
            QStringLiteral("/auth/desktop/forgot-password/"), QJsonObject{ { "email", "ivy@example.com" } });
        QCOMPARE(asked.status, 200);
        QVERIFY(asked.object().value("detail").isString());
        const QString code = latestCode(service(), account.email);
        QCOMPARE(code.size(), 6);

        // Sends the password as its own confirmation, so a refusal cannot come from a mismatch.
        auto verify = [&](const QString &c, const QString &password) {
            return m_client->post(QStringLiteral("/auth/desktop/verify-otp/"),
                QJsonObject{ { "email", "ivy@example.com" }, { "code", c }, { "new_password", password },
                    { "confirm_password", password } });
        };
        // The real code is random to the test, so the wrong one is picked to differ from it:
        // 000000 normally, and 111111 when the code happens to be 000000.
        const QString wrongCode = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        const HttpReply wrong = verify(wrongCode, QStringLiteral("fresh-password"));
        QCOMPARE(wrong.status, 400);
        // Five tries are allowed per code, so the first wrong one leaves four.
        QCOMPARE(wrong.object().value("error").toString(), QStringLiteral("Invalid code. 4 tries left."));
        // A password that breaks the rules costs no try.
        QCOMPARE(verify(code, QStringLiteral("short")).status, 400);

        const HttpReply done = verify(code, QStringLiteral("fresh-password"));
        QCOMPARE(done.status, 200);
        QVERIFY(done.object().value("detail").isString());
        // Uses a valid new password with the spent code, so only the code can be the reason for
        // the refusal.
        QCOMPARE(verify(code, QStringLiteral("another-password")).status, 400); // one use only
        QCOMPARE(
            m_client->post(QStringLiteral("/auth/login/"), credentials("ivy@example.com", "fresh-password")).status,
            200);
        // The token from sign-up was issued before the reset. Unlike a password change, a reset
        // keeps no session alive.
        m_client->setToken(account.access);
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).status, 401);
    }

    // Locked out by wrong guesses, the owner resets the password by the
    // e-mailed code: the new password signs in at once.
    void resetLiftsTheSignInLock()
    {
        const auto account = m_client->signUp(QStringLiteral("kim@example.com"), QStringLiteral("kim"));
        m_client->setToken({});
        for (int i = 0; i < 5; ++i)
            m_client->post(QStringLiteral("/auth/login/"), credentials(account.email, "guess-" + QString::number(i)));
        // Confirms that the lock is in force before the reset; without this the final sign-in
        // would prove nothing.
        QCOMPARE(m_client->post(QStringLiteral("/auth/login/"), credentials(account.email, kPassword)).status, 429);

        // Capitals and a trailing space here, and other capitals in the next call: both must lead
        // to the same account and the same code.
        QCOMPARE(m_client
                     ->post(QStringLiteral("/auth/desktop/forgot-password/"),
                         QJsonObject{ { "email", QStringLiteral("KIM@example.com ") } })
                     .status,
            200);
        const HttpReply reset = m_client->post(QStringLiteral("/auth/desktop/verify-otp/"),
            QJsonObject{ { "email", QStringLiteral("Kim@Example.com") },
                { "code", latestCode(service(), account.email) }, { "new_password", "fresh-password" },
                { "confirm_password", "fresh-password" } });
        QCOMPARE(reset.status, 200);
        // The clock was not advanced, so this sign-in succeeds because of the reset and not
        // because the lock ran out.
        QCOMPARE(
            m_client->post(QStringLiteral("/auth/login/"), credentials(account.email, QStringLiteral("fresh-password")))
                .status,
            200);
    }

    void resetCodesExpireAndLockAfterFiveWrongTries()
    {
        const auto account = m_client->signUp(QStringLiteral("jay@example.com"), QStringLiteral("jay"));
        auto ask = [&] {
            return m_client->post(
                QStringLiteral("/auth/desktop/forgot-password/"), QJsonObject{ { "email", account.email } });
        };
        auto verify = [&](const QString &c) {
            return m_client->post(QStringLiteral("/auth/desktop/verify-otp/"),
                QJsonObject{ { "email", account.email }, { "code", c }, { "new_password", "fresh-password" },
                    { "confirm_password", "fresh-password" } });
        };
        QCOMPARE(ask().status, 200);
        QString code = latestCode(service(), account.email);
        // One millisecond past ten minutes. The right code is then refused with the general text
        // for an invalid or expired code.
        service().clock().advance(10 * 60 * 1000 + 1);
        QCOMPARE(verify(code).object().value("error").toString(),
            QStringLiteral("Invalid or expired code. Request a new one."));

        QCOMPARE(ask().status, 200);
        code = latestCode(service(), account.email);
        // Picks a code sure to differ from the real one, so none of the five tries below can
        // succeed by chance.
        const QString wrongCode = code == QLatin1String("999999") ? QStringLiteral("999998") : QStringLiteral("999999");
        // Four wrong tries are answered as plain refusals; the fifth, below, must announce that
        // the code is locked.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(verify(wrongCode).status, 400);
        QCOMPARE(verify(wrongCode).object().value("error").toString(),
            QStringLiteral("Too many wrong codes. Request a new code."));
        QCOMPARE(verify(code).status, 400); // the right code is no use any more

        // A new request replaces the code; requests are limited per address.
        QCOMPARE(ask().status, 200);
        // Fetches the code again from the outbox, since the one held in the variable is locked.
        QCOMPARE(verify(latestCode(service(), account.email)).status, 200);
        // Three requests were made above, so these are the fourth and fifth and still pass; the
        // sixth is refused with 429. Another ask() anywhere earlier in this test would shift the
        // count.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(ask().status, 200);
        const HttpReply limited = ask();
        QCOMPARE(limited.status, 429);
        QVERIFY(limited.object().value("error").isString());
    }

    void forgotPasswordAnswersAlikeForUnknownAddresses()
    {
        m_client->signUp(QStringLiteral("kim@example.com"), QStringLiteral("kim"));
        const HttpReply known = m_client->post(
            QStringLiteral("/auth/desktop/forgot-password/"), QJsonObject{ { "email", "kim@example.com" } });
        const HttpReply unknown = m_client->post(
            QStringLiteral("/auth/desktop/forgot-password/"), QJsonObject{ { "email", "ghost@example.com" } });
        QCOMPARE(unknown.status, known.status);
        // Status and body must match exactly, so the answer does not tell whether an address has
        // an account.
        QCOMPARE(unknown.body, known.body);
        // The difference shows only in the outbox: no message may go to an address without an
        // account.
        QVERIFY(service().outbox().latest(5, QStringLiteral("ghost@example.com")).isEmpty());
        // A malformed address may be refused openly, since that depends on the text alone and says
        // nothing about accounts.
        QCOMPARE(
            m_client->post(QStringLiteral("/auth/desktop/forgot-password/"), QJsonObject{ { "email", "no-at-sign" } })
                .status,
            400);
    }
};

// Supplies main() with a core application and event loop but no GUI, so the test runs without a
// display. The .moc include below is needed because the Q_OBJECT class is defined in a source
// file, not in a header.
QTEST_GUILESS_MAIN(ServiceAccountsTest)
#include "service_accounts_test.moc"
