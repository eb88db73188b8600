// The token store over the real keychain API: a Secret Service (gnome-keyring
// in a private D-Bus session, see fixtures/with-keyring.sh) and, without one,
// the in-memory fallback; and, over a keychain that fails on purpose, the ways
// out of a session: nothing of it may be used again.
#include "fixtures/fake_keychain.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/keychain_token_store.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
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
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.keychain: ")).size(), 1);
        QVERIFY(!log.contains(QStringLiteral("acc")));
    }

    // A keychain that took the first token and then failed: the store keeps
    // the rest in memory, and signing out still deletes what reached the
    // keychain, so the next start finds nothing.
    void signOutReachesTheKeychainAfterTheFallBack()
    {
        velmora::test::FakeKeychain keychain;
        keychain.writesThatWork = 1;
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings.ini"));
        KeychainTokenStore store(serviceName, &keychain, settings);
        ApiService &api = ApiService::instance();
        api.configure(QUrl(QStringLiteral("http://127.0.0.1:9/api/v1")), &store);
        QVERIFY(QCoro::waitFor(api.saveTokens(QStringLiteral("acc"), QStringLiteral("ref"))));
        QVERIFY(store.usingFallback());
        QCOMPARE(keychain.entries.keys(), QStringList{ TokenStore::accessTokenKey });

        QVERIFY(QCoro::waitFor(api.logout()));
        QVERIFY(keychain.entries.isEmpty());
        QVERIFY(store.signedOutKeys().isEmpty());

        KeychainTokenStore nextStart(serviceName, &keychain, settings);
        api.configure(QUrl(QStringLiteral("http://127.0.0.1:9/api/v1")), &nextStart);
        QCoro::waitFor(api.loadTokens());
        QVERIFY(!api.hasAccessToken());
        QVERIFY(!api.hasRefreshToken());
        api.configure(QUrl(), nullptr);
    }

    // The keyring refuses the removal (gone or locked): the sign-out fails
    // rather than passing for done, and the tokens left in the keychain are
    // marked signed out. No later start uses them; each tries to delete them
    // again, and the mark goes once they are gone or a new login replaces them.
    void failedRemovalSignsOutForGood()
    {
        velmora::test::LogCapture log;
        velmora::test::FakeKeychain keychain;
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings.ini"));
        ApiService &api = ApiService::instance();
        const QUrl base(QStringLiteral("http://127.0.0.1:9/api/v1"));
        const QStringList bothKeys{ TokenStore::accessTokenKey, TokenStore::refreshTokenKey };
        {
            KeychainTokenStore store(serviceName, &keychain, settings);
            api.configure(base, &store);
            QVERIFY(QCoro::waitFor(api.saveTokens(QStringLiteral("acc"), QStringLiteral("ref"))));
            keychain.removalsFail = true;
            const VoidResult cleared = QCoro::waitFor(api.logout());
            QVERIFY(!cleared);
            QVERIFY(!api.hasAccessToken()); // gone from memory all the same
            QCOMPARE(store.signedOutKeys(), bothKeys);
        }
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.keychain: ")).size(), 1);
        QVERIFY(!log.contains(QStringLiteral("acc")));

        // Next start, keyring still refusing: signed out, and the removal tried again.
        keychain.calls.clear();
        {
            KeychainTokenStore store(serviceName, &keychain, settings);
            api.configure(base, &store);
            QCoro::waitFor(api.loadTokens());
            QVERIFY(!api.hasAccessToken());
            QVERIFY(!api.hasRefreshToken());
            QCOMPARE(keychain.calls,
                (QStringList{ QStringLiteral("remove access_token"), QStringLiteral("remove refresh_token") }));
            QCOMPARE(store.signedOutKeys(), bothKeys);
        }

        // The keyring works again: the next start deletes them and lifts the mark.
        keychain.removalsFail = false;
        {
            KeychainTokenStore store(serviceName, &keychain, settings);
            api.configure(base, &store);
            QCoro::waitFor(api.loadTokens());
            QVERIFY(!api.hasAccessToken());
            QVERIFY(keychain.entries.isEmpty());
            QVERIFY(store.signedOutKeys().isEmpty());
        }

        // A new login written to the keychain is used again.
        {
            KeychainTokenStore store(serviceName, &keychain, settings);
            api.configure(base, &store);
            keychain.removalsFail = true;
            QVERIFY(!QCoro::waitFor(api.logout())); // marks both again (nothing there)
            QVERIFY(QCoro::waitFor(api.saveTokens(QStringLiteral("acc2"), QStringLiteral("ref2"))));
            QVERIFY(store.signedOutKeys().isEmpty());
        }
        KeychainTokenStore nextStart(serviceName, &keychain, settings);
        api.configure(base, &nextStart);
        QCoro::waitFor(api.loadTokens());
        QCOMPARE(api.accessToken().value_or(QString()), QStringLiteral("acc2"));
        api.configure(QUrl(), nullptr);
    }
};

QTEST_GUILESS_MAIN(KeychainTokenStoreTest)
#include "keychain_token_store_test.moc"
