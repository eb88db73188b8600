// The workspace pages against the reference service with its demo data: the
// dashboard's activity pages cover the usage log eight at a time, the usage
// table pages through more than seven pages, and the demo keys list, create
// and revoke as the keys page expects.
#include "fixtures/test_support.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/keys/api_keys_screen.h"
#include "screens/usage/usage_screen.h"
#include "services/api_service.h"
#include "services/token_store.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"
#include "utils/date_display.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace velmora;
using velmora::service::ServiceConfig;
using velmora::service::testkit::ServiceClient;
using velmora::service::testkit::ServiceHarness;
using velmora::test::waitUntil;

// Runs the dashboard, usage and keys screen states against a service started on a local origin and
// filled with demo data. One service and one demo sign-in, made in initTestCase(), serve every
// test here, and the screens reach them through the ApiService singleton. The usage screen's log
// is the reference that the dashboard's activity pages are compared with row by row. The keys test
// changes the shared data, so it revokes the key it made and leaves the demo keys as it found
// them.
class ServiceDemoPagesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceHarness> harness;
    // ApiService is given this object's address, so it has to stay alive until cleanupTestCase()
    // configures the singleton with a null store.
    MemoryTokenStore store;

private Q_SLOTS:
    void initTestCase()
    {
        ServiceConfig config = ServiceHarness::testConfig();
        config.seedDemo = true;
        config.demoEmail = QStringLiteral("demo@example.com");
        config.demoPassword = QStringLiteral("demo-password");
        harness = std::make_unique<ServiceHarness>(config);
        QString error;
        QVERIFY2(harness->start(&error), qPrintable(error));
        ApiService::instance().configure(QUrl(harness->origin().toString() + "/api/v1"), &store);
        // waitFor() spins the event loop until the login coroutine ends, so the service can answer
        // in the meantime.
        const auto login = QCoro::waitFor(
            ApiService::instance().login(QStringLiteral("demo@example.com"), QStringLiteral("demo-password")));
        // Has to come before the next line, which reads through login: a failed QVERIFY leaves the
        // function.
        QVERIFY(login);
        QCOMPARE(login->value(u"statusCode").toInt(), 200);
    }
    void cleanupTestCase()
    {
        // The singleton outlives this test object, so it lets go of the store and the address
        // before the service stops.
        ApiService::instance().configure(QUrl(), nullptr);
        harness.reset();
    }

    void activityPagesCoverTheUsageLog()
    {
        UsageScreenState usage;
        QVERIFY(waitUntil([&] { return !usage.loading(); }));
        const int records = usage.recordCount();
        // The table shows 20 records a page, so 140 records fill exactly seven pages and the 141st
        // opens the eighth.
        QVERIFY2(records > 140, qPrintable(QString::number(records))); // the chip row is windowed
        QVERIFY(usage.pager()->pageCount() >= 8);
        usage.pager()->goTo(usage.pager()->pageCount()); // the last page
        // The second arg() fills both %2 places. With 150 records there are 8 pages, and the last
        // one reads "Showing 141–150 of 150".
        QCOMPARE(usage.showingText(),
            QStringLiteral("Showing %1–%2 of %2").arg((usage.pager()->pageCount() - 1) * 20 + 1).arg(records));

        DashboardScreenState dashboard;
        QVERIFY(waitUntil([&] { return !dashboard.loading(); }));
        QVERIFY2(!dashboard.hasError(), qPrintable(dashboard.error()));
        QCOMPARE(dashboard.planText(), QStringLiteral("PRO"));
        QCOMPARE(dashboard.chart().pointCount(), 30);
        QVERIFY(dashboard.timeUsedText() != QStringLiteral("0s"));
        // Rounds up to whole pages: 150 records give 157 / 8 = 19, while 144 give 151 / 8 = 18.
        QCOMPARE(dashboard.pager()->pageCount(), (records + 7) / 8);

        // Walking every activity page gives the log, eight rows a page, in the
        // same order as the usage table.
        int seen = 0;
        for (int page = 1; page <= dashboard.pager()->pageCount(); ++page) {
            if (page > 1) {
                dashboard.pager()->goForward();
                QVERIFY(waitUntil([&] { return !dashboard.activityLoading(); }));
            }
            QCOMPARE(dashboard.pager()->page(), page);
            const QList<QJsonObject> rows = dashboard.rows();
            // The last page holds what is left: with 150 records, 18 full pages make 144 and page
            // 19 has 6 rows.
            QCOMPARE(rows.size(), page < dashboard.pager()->pageCount() ? 8 : records - seen);
            for (const QJsonObject &row : rows) {
                // logs() is indexed over the whole log, although the usage pager now stands on its
                // last page. The size check above keeps seen below records.
                const QJsonObject logged = usage.logs().at(seen++).toObject();
                QCOMPARE(row.value(u"timestamp"), logged.value(u"timestamp"));
                QCOMPARE(row.value(u"endpoint"), logged.value(u"endpoint"));
            }
        }
        QCOMPARE(seen, records);
        QVERIFY(!dashboard.pager()->canGoForward());
    }

    void demoKeysListCreateAndRevoke()
    {
        ApiKeysScreenState keys;
        QVERIFY(waitUntil([&] { return !keys.loading(); }));
        QStringList names;
        int neverUsed = 0;
        for (const ApiKey &key : keys.keys()) {
            names.append(key.name());
            // Adds 1 for a key without a last use, since the negated bool counts as a number.
            neverUsed += !key.lastUsedAt().has_value();
            QVERIFY(key.prefix().startsWith(u"vk_"));
            QVERIFY(DateDisplay::date(key.createdAt()) != key.createdAt()); // a readable date
        }
        QCOMPARE(names, (QStringList{ "Laptop testing", "CI pipeline", "Production server" }));
        QCOMPARE(neverUsed, 1);

        keys.createKey();
        keys.setKeyName(QStringLiteral("Walk-through"));
        keys.confirmCreate();
        // All three conditions are needed: the new key is shown, the list has finished loading,
        // and it already includes the fourth key.
        QVERIFY(waitUntil([&] { return keys.hasNewKey() && !keys.loading() && keys.keyCount() == 4; }));
        QVERIFY(keys.newKey().startsWith(keys.keys().first().prefix()));
        QCOMPARE(keys.keys().first().name(), QStringLiteral("Walk-through"));

        // Row 0 is the key just created, as checked above. confirmRevoke() takes no index, so the
        // choice made here carries over to it.
        keys.revokeKey(0);
        keys.confirmRevoke();
        QVERIFY(waitUntil([&] { return keys.keyCount() == 3 && !keys.loading(); }));
        QVERIFY2(!keys.hasError(), qPrintable(keys.error()));
        QCOMPARE(keys.keys().first().name(), QStringLiteral("Laptop testing"));
    }
};

QTEST_GUILESS_MAIN(ServiceDemoPagesTest)
#include "service_demo_pages_test.moc"
