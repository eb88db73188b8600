// The token store over the real keychain API: a Secret Service (gnome-keyring
// in a private D-Bus session, see fixtures/with-keyring.sh) and, without one,
// the in-memory fallback.
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/keychain_token_store.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QUuid>

using namespace velmora;

class KeychainTokenStoreTest : public QObject
{
    Q_OBJECT

    // A service name of its own per run, so runs never see each other's entries.
    const QString serviceName = QStringLiteral("VelmoraTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

private Q_SLOTS:
    void persistsAcrossRuns()
    {
        velmora::test::LogCapture log;
        {
            KeychainTokenStore store(serviceName);
            ApiService::instance().configure(QUrl(QStringLiteral("http://127.0.0.1:9/api/v1")), &store);
            QVERIFY(QCoro::waitFor(ApiService::instance().saveTokens(QStringLiteral("acc"), QStringLiteral("ref"))));
            QVERIFY2(!store.usingFallback(), qPrintable(log.lines().join('\n')));
        }
        // A new store and a new start find the same tokens.
        KeychainTokenStore store(serviceName);
        ApiService::instance().configure(QUrl(QStringLiteral("http://127.0.0.1:9/api/v1")), &store);
        QCoro::waitFor(ApiService::instance().loadTokens());
        QCOMPARE(ApiService::instance().accessToken().value_or(QString()), QStringLiteral("acc"));
        QVERIFY(ApiService::instance().hasRefreshToken());

        QCoro::waitFor(ApiService::instance().clearTokens());
        KeychainTokenStore after(serviceName);
        const auto access = QCoro::waitFor(after.read(TokenStore::accessTokenKey));
        QVERIFY(access);
        QVERIFY(!access->has_value());
        const auto refresh = QCoro::waitFor(after.read(TokenStore::refreshTokenKey));
        QVERIFY(refresh && !refresh->has_value());
        QVERIFY(!log.contains(QStringLiteral("acc"))); // nothing secret on the console
    }

    // Run with no D-Bus session: the store keeps the tokens in memory and says so once.
    void fallsBackToMemory()
    {
        velmora::test::LogCapture log;
        KeychainTokenStore store(serviceName);
        QVERIFY(QCoro::waitFor(store.write(TokenStore::accessTokenKey, QStringLiteral("acc"))));
        QVERIFY(QCoro::waitFor(store.write(TokenStore::refreshTokenKey, QStringLiteral("ref"))));
        QVERIFY(store.usingFallback());
        QCOMPARE(QCoro::waitFor(store.read(TokenStore::accessTokenKey))->value_or(QString()), QStringLiteral("acc"));
        QCOMPARE(log.linesStartingWith(QStringLiteral("[TokenStore] ")).size(), 1);
        QVERIFY(!log.contains(QStringLiteral("acc")));
    }
};

QTEST_GUILESS_MAIN(KeychainTokenStoreTest)
#include "keychain_token_store_test.moc"
