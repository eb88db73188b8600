// The billing page's state against a scripted service: the three loads and
// their failure rules, paging, buying a pack (the request, its failures, one
// creation at a time), and the page as a view of the session's payment
// watcher (every payment made here followed from its creation, confirmed /
// failed / expired, malformed confirmations, the instructions following their
// payment, a history that stays current).
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/billing/billing_screen.h"
#include "services/api_service.h"
#include "services/error_handler.h"
#include "services/payment_watcher.h"
#include "widgets/snack_queue.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// Requests are counted by path without the query, so page 1 and page 2 of the history add to the
// same count. Tests that care about the page read it from the recorded request.
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString packsPath = TestSession::apiPath(QStringLiteral("/auth/packs/"));
const QString historyPath = TestSession::apiPath(QStringLiteral("/payments/"));
const QString currenciesPath = TestSession::apiPath(QStringLiteral("/auth/payments/currencies/"));
const QString createPath = TestSession::apiPath(QStringLiteral("/auth/payments/create/"));

// The id goes in as it is, without any encoding. The service matches on the decoded path, so
// idGoesIntoThePathAsOneSegment() passes the plain text "a/b?c" here.
QString statusPath(const QString &encodedId)
{
    return TestSession::apiPath(QStringLiteral("/auth/%1/status/").arg(encodedId));
}

// Both packs work out at half a second of streaming per credit: 10 min × 60 / 1200 and 35 min × 60
// / 4200. The balance texts expected further down depend on that rate.
const QJsonArray twoPacks{
    QJsonObject{ { "id", "starter" }, { "label", "Starter" }, { "credits", 1200 }, { "price_usd", "9.99" },
        { "popular", false }, { "streaming_minutes", 10 } },
    QJsonObject{ { "id", "creator" }, { "label", "Creator" }, { "credits", 4200 }, { "price_usd", "29.99" },
        { "popular", true }, { "streaming_minutes", 35 } },
};

// Ids carry their page and row, so "pay_p3_0" proves that page 3 is the one shown. `totalPages` is
// independent of `rows`: one row can claim three pages. The rows are confirmed payments, so their
// instructions cannot be reopened.
QJsonObject historyPage(int page, int totalPages, int rows = 1)
{
    QJsonArray results;
    for (int i = 0; i < rows; ++i) {
        results.append(QJsonObject{ { "payment_id", QStringLiteral("pay_p%1_%2").arg(page).arg(i) },
            { "pack_label", "Starter" }, { "amount_usd", "9.99" }, { "credits_to_add", 1200 },
            { "currency", "usdttrc20" }, { "status", "confirmed" }, { "created_at", "2025-03-01T10:00:00Z" } });
    }
    return QJsonObject{ { "results", results }, { "count", rows }, { "total_pages", totalPages }, { "page", page },
        { "page_size", 10 } };
}

// "usdttrc20" is the currency chosen on a new page, so with this list the choice stays as it is.
const QJsonObject twoCurrencies{ { "crypto",
                                     QJsonArray{ QJsonObject{ { "id", "usdttrc20" }, { "label", "USDT (TRC20)" } },
                                         QJsonObject{ { "id", "btc" }, { "label", "Bitcoin" } } } },
    { "fiat", QJsonArray() } };

// Takes a QJsonValue so that a test can choose the id freely. The credits and price match the
// first pack, the one buy() asks for.
QJsonObject created(const QJsonValue &paymentId)
{
    return QJsonObject{ { "payment_id", paymentId }, { "status", "waiting" }, { "amount_usd", "9.99" },
        { "currency", "usdttrc20" }, { "credits", 1200 }, { "wallet_address", "TAddress" },
        { "wallet_label", "USDT TRC20 address" }, { "wallet_network", "TRC20" } };
}

// Without a balance the field is left out altogether, which is different from sending null. The
// payment_id is "x" whatever was asked, so a test passing with this answer shows that the payment
// is known from the request and not from the body.
QJsonObject statusAnswer(const QString &status, const QJsonValue &balance = QJsonValue::Undefined)
{
    QJsonObject answer{ { "payment_id", "x" }, { "status", status }, { "credits", 42 } };
    if (!balance.isUndefined())
        answer.insert(QStringLiteral("credits_balance"), balance);
    return answer;
}

// A payment still waiting, with all that is needed to pay it except a wallet label. The label is
// null, so the name shown has to come from the list of currencies.
QJsonObject pendingRow(const QString &id)
{
    return QJsonObject{ { "payment_id", id }, { "pack_label", "Creator" }, { "amount_usd", "29.99" },
        { "credits_to_add", 4200 }, { "currency", "usdttrc20" }, { "status", "waiting" },
        { "created_at", "2025-03-01T10:00:00Z" }, { "wallet_address", "THistoryAddress" },
        { "wallet_label", QJsonValue() }, { "wallet_network", "TRC20" } };
}

} // namespace

// Three objects stacked on each other: the session with its fake service, a watcher using the
// session's AuthProvider, and a page using both. The watcher is separate from the page, so a test
// can drop the page and see that payments are still followed.
class BillingFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    // Holds a plain pointer to the session's AuthProvider, so it must go before `session`.
    std::unique_ptr<PaymentWatcher> watcher;
    // Empty until openPage() or the test itself makes one. It holds plain pointers to the watcher
    // and the AuthProvider, so it must go first.
    std::unique_ptr<BillingScreenState> state;

    velmora::test::FakeService &service() { return session->service(); }

    // A page whose first load has finished, with the watcher's checks made short.
    void openPage(int pollMs = 150)
    {
        // Set before anything is bought, so that each payment made on this page is checked at the
        // short interval.
        watcher->setFirstInterval(pollMs);
        state = std::make_unique<BillingScreenState>();
        state->setAuth(&session->auth());
        state->setWatcher(watcher.get());
        // The load has to finish first, because buy() takes the first of the loaded packs and
        // first() must not be called on an empty list.
        QCoro::waitFor(state->loadData());
        QVERIFY(!state->loading());
        // Forgets the recorded requests and keeps the scripted answers. Counts in the tests
        // therefore start at zero once the page is open.
        service().clearRequests();
    }

    // Buys the first pack with the creation answered by `reply` (every time:
    // the network stack may send a POST again when its connection drops);
    // a payment made reads the history again: that request is in.
    void buy(const ScriptedReply &reply)
    {
        service().on("POST", createPath, reply);
        // Read before buying, so that the wait below recognises the history read caused by this
        // purchase. Callers who count history reads afterwards can then expect exactly the further
        // ones.
        const int historyReads = service().count(historyPath);
        QCoro::waitFor(state->buyPack(state->packs().first()));
        // A creation that failed, or gave no usable id, is not followed and reads no history;
        // waiting for it would run into the time limit.
        if (state->polling())
            QVERIFY(waitUntil([&] { return service().count(historyPath) > historyReads; }));
    }

    // Buys and closes the instructions: `id` is followed.
    void buyAndClose(const QString &id)
    {
        buy(ScriptedReply::json(201, created(id)));
        QVERIFY(state->instructionsOpen());
        QVERIFY(state->polling());
        state->closeInstructions(false);
        QVERIFY(state->polling());
    }

private Q_SLOTS:
    void init()
    {
        // A session clock so slow that its own balance poll never runs here.
        session = std::make_unique<TestSession>(std::chrono::minutes(1));
        session->presetTokens();
        // A balance of 900 is the starting point; tests in which no credits arrive check that it
        // is still 900.
        service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 1 }, { "email", "ann@example.com" }, { "credits", 900 } }));
        service().on("GET", packsPath, ScriptedReply::json(200, twoPacks));
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 1)));
        service().on("GET", currenciesPath, ScriptedReply::json(200, twoCurrencies));
        // Made before start(), so that it is there when the session signs in and takes its first
        // look at the history.
        watcher = std::make_unique<PaymentWatcher>(ApiService::instance(), &session->auth());
        session->start();
        QVERIFY(session->auth().isLoggedIn());
        // If this read were still on its way, it could be counted later as one made by the page.
        QVERIFY(waitUntil([&] { return service().count(historyPath) == 1; })); // the watcher's first look
        // The queue is shared by the whole process, so a message left by an earlier test would
        // look like one from this test.
        SnackQueue::instance()->clear();
    }
    void cleanup()
    {
        // Users go before what they use: the page, then the watcher, then the session.
        state.reset();
        watcher.reset();
        session.reset();
        SnackQueue::instance()->clear();
    }

    // ---- loading ------------------------------------------------------------

    void threeRequestsGoOutAtOnce()
    {
        service().clearRequests();
        service().on("GET", packsPath, ScriptedReply::never());
        state = std::make_unique<BillingScreenState>();
        // The returned task is not waited for. The call has run up to its first wait, far enough
        // for loading() to be true.
        state->loadData();
        QVERIFY(state->loading());
        // History and currencies are asked while the packs have not been answered.
        QVERIFY(waitUntil([&] { return service().count(historyPath) == 1 && service().count(currenciesPath) == 1; }));
        QCOMPARE(service().count(packsPath), 1);
        QVERIFY(state->loading());

        const RecordedRequest packs = service().requestsTo(packsPath).first();
        // The packs are asked without the token even though the user is signed in, while the
        // history and the currencies carry it.
        QVERIFY(packs.header("authorization").isEmpty());
        QVERIFY(packs.header("content-type").isEmpty());
        const RecordedRequest history = service().requestsTo(historyPath).first();
        QCOMPARE(history.query.toString(), QStringLiteral("page=1&page_size=10"));
        QCOMPARE(history.header("authorization"), QByteArray("Bearer access"));
        QCOMPARE(service().requestsTo(currenciesPath).first().header("authorization"), QByteArray("Bearer access"));
    }

    void loadFillsThePage()
    {
        // Three pages with two rows, and a currency whose id is empty. The empty one is dropped,
        // which leaves one on offer.
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 3, 2)));
        service().on("GET", currenciesPath,
            ScriptedReply::json(200,
                QJsonObject{ { "crypto",
                    QJsonArray{ QJsonObject{ { "id", "btc" }, { "label", "Bitcoin" } },
                        QJsonObject{ { "id", "" }, { "label", "Nothing" } } } } }));
        openPage();
        QCOMPARE(state->packs().size(), 2);
        QCOMPARE(state->packs().at(1).label(), QStringLiteral("Creator"));
        QCOMPARE(state->history().size(), 2);
        QCOMPARE(state->pager()->pageCount(), 3);
        QVERIFY(state->pager()->shown());
        QVERIFY(!state->pager()->canGoBack());
        QVERIFY(state->pager()->canGoForward());
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 1 of 3"));
        QCOMPARE(state->currencies().size(), 1);
        // The chosen currency is not offered: the first one is chosen instead.
        QCOMPARE(state->currencyId(), QStringLiteral("btc"));
        // Both rates come from the first pack and not the popular one: 1200 / 9.99 is about 120
        // credits a dollar, where "creator" would give about 140. Its 10 minutes are 600 seconds,
        // and 600 / 1200 is 0.5 seconds a credit.
        QCOMPARE(state->creditsPerDollar(), 1200 / 9.99);
        QCOMPARE(state->secondsPerCredit(), 0.5);
    }

    // A choice is replaced when the offered list lacks it, as in loadFillsThePage(). An empty list
    // offers no first entry to fall back on, so the choice stays.
    void listedCurrencyStaysChosenAndEmptyListKeepsIt()
    {
        openPage();
        QCOMPARE(state->currencyId(), QStringLiteral("usdttrc20"));
        state->selectCurrency(QStringLiteral("btc"));
        QCOMPARE(state->currencyId(), QStringLiteral("btc"));
        // Any status but 200 is an empty list, not a failure.
        service().on("GET", currenciesPath, ScriptedReply::json(500, QJsonObject{ { "error", "down" } }));
        // Loads again on the same page; the packs and the history still answer as before, so the
        // load as a whole succeeds.
        QCoro::waitFor(state->loadData());
        QVERIFY(state->currencies().isEmpty());
        QCOMPARE(state->currencyId(), QStringLiteral("btc"));
        QCOMPARE(state->packs().size(), 2);
    }

    void bareListHistoryIsOnePage()
    {
        // The answer is the array of rows itself, without the object that holds total_pages. It is
        // taken as a single page, and the pager is hidden.
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 1, 3).value("results")));
        openPage();
        QCOMPARE(state->history().size(), 3);
        QCOMPARE(state->pager()->pageCount(), 1);
        QVERIFY(!state->pager()->shown());
    }

    // Each row spoils one of the three answers while the other two stay good.
    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // status 0: the connection drops

        QTest::newRow("packs not a list") << packsPath << 200 << QByteArray(R"({"packs":[]})");
        QTest::newRow("packs: a pack of the wrong shape") << packsPath << 200 << QByteArray(R"([{"credits":"10"}])");
        QTest::newRow("packs dropped") << packsPath << 0 << QByteArray();
        QTest::newRow("history not JSON") << historyPath << 500 << QByteArray("<h1>oops</h1>");
        QTest::newRow("history without results") << historyPath << 200 << QByteArray(R"({"count":0})");
        // The first payment can be read and the second has a number for its status. One unreadable
        // row fails the whole history instead of being skipped.
        QTest::newRow("history: the last row unreadable")
            << historyPath << 200
            << QByteArray(R"({"results":[{"payment_id":"a"},{"payment_id":"b","status":3}],"total_pages":1})");
        QTest::newRow("history pages as text")
            << historyPath << 200 << QByteArray(R"({"results":[],"total_pages":"2"})");
        // Maintenance is the exception to the rule that a currencies status other than 200 means
        // an empty list: here the load fails.
        QTest::newRow("currencies maintenance")
            << currenciesPath << 503 << QByteArray(R"({"maintenance":true,"message":"Back soon"})");
        QTest::newRow("currencies crypto not a list") << currenciesPath << 200 << QByteArray(R"({"crypto":"btc"})");
    }
    // A load is applied as a whole or not at all, so the two good answers must not reach the page
    // either.
    void failedLoadChangesNothing()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // Four rows and two pages differ from what init() scripted, so the values compared below
        // belong to this page.
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 2, 4)));
        openPage();
        const QList<CreditPack> packs = state->packs();
        const QList<Payment> history = state->history();
        // The good answers repeat what is already shown, so comparing the data would not reveal a
        // partial update. The signal count does.
        QSignalSpy changes(state.get(), &BillingScreenState::dataChanged);

        service().on(
            "GET", path, status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        QCoro::waitFor(state->loadData());
        QVERIFY(!state->loading());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state->packs(), packs);
        QCOMPARE(state->history(), history);
        QCOMPARE(state->pager()->pageCount(), 2);
        QCOMPARE(state->currencies().size(), 2);
        QVERIFY(!SnackQueue::instance()->showing()); // a failed load is silent
    }

    // ---- paging -------------------------------------------------------------

    void failedPageChangePutsThePageBack()
    {
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 3)));
        openPage();
        service().on("GET", historyPath, ScriptedReply::dropped());
        state->pager()->goForward();
        QCOMPARE(state->pager()->page(), 2);
        QVERIFY(state->loading());
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->pager()->page(), 1);
        QCOMPARE(state->history().first().paymentId(), QStringLiteral("pay_p1_0"));
        QCOMPARE(service().requestsTo(historyPath).first().query.toString(), QStringLiteral("page=2&page_size=10"));
    }

    void latestPageChangeWins()
    {
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 3)));
        openPage();
        // Page 2 answers after page 3 has been shown.
        service().on("GET", historyPath, [](const RecordedRequest &request) {
            // The reply is made for each request from its page number, so the two page changes get
            // different answers and different delays from one script.
            const int page = request.query.queryItemValue(QStringLiteral("page")).toInt();
            ScriptedReply reply = ScriptedReply::json(200, historyPage(page, 3));
            return page == 2 ? reply.after(300) : reply;
        });
        state->pager()->goForward();
        // Pressed while page 2 is still loading; the pager does not wait for an answer before
        // moving on.
        state->pager()->goForward();
        QCOMPARE(state->pager()->page(), 3);
        // Loading ends with page 3's answer although page 2's is still on its way, so an overtaken
        // request does not keep the page busy.
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->history().first().paymentId(), QStringLiteral("pay_p3_0"));
        QSignalSpy changes(state.get(), &BillingScreenState::dataChanged);
        // Page 2 answers 300 ms after it was asked, well within this wait.
        QTest::qWait(900); // past page 2's answer: it must not be applied
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state->pager()->page(), 3);
        QCOMPARE(state->history().first().paymentId(), QStringLiteral("pay_p3_0"));
        // Page 3 of 3 is the last, so the pager can go back but not forward.
        QVERIFY(!state->pager()->canGoForward());
        QVERIFY(state->pager()->canGoBack());
    }

    // ---- buying -------------------------------------------------------------

    void buyingSendsTheChoiceWithAFreshKey()
    {
        openPage();
        state->selectCurrency(QStringLiteral("btc"));
        buy(ScriptedReply::json(201, created(QStringLiteral("pay_1"))));
        QCOMPARE(service().count(createPath), 1);
        const RecordedRequest first = service().requestsTo(createPath).first();
        // Compared byte for byte, including the key order. A QJsonObject writes its keys sorted,
        // which would put "currency" first.
        QCOMPARE(first.body, QByteArray(R"({"pack_id":"starter","currency":"btc"})"));
        QCOMPARE(first.header("authorization"), QByteArray("Bearer access"));
        // The key is 32 lower-case hexadecimal digits without dashes.
        static const QRegularExpression key(QStringLiteral("^[0-9a-f]{32}$"));
        QVERIFY2(key.match(QString::fromLatin1(first.header("idempotency-key"))).hasMatch(),
            first.header("idempotency-key").constData());

        QVERIFY(state->instructionsOpen());
        QCOMPARE(state->pendingPaymentId(), QStringLiteral("pay_1"));
        QCOMPARE(state->instructions().amountLine(), QStringLiteral("$9.99 USD"));
        QCOMPARE(state->instructions().address(), QStringLiteral("TAddress"));

        // Presses while the instructions are open do nothing.
        QCoro::waitFor(state->buyPack(state->packs().first()));
        QCOMPARE(service().count(createPath), 1);

        state->closeInstructions(false);
        // A 200 is accepted as a made payment just like the 201 above.
        buy(ScriptedReply::json(200, created(QStringLiteral("pay_2"))));
        QCOMPARE(service().count(createPath), 2);
        // Each purchase needs its own key, since a repeated one marks a request as a resend of the
        // earlier purchase.
        QVERIFY(service().requestsTo(createPath).at(1).header("idempotency-key") != first.header("idempotency-key"));
        QCOMPARE(state->pendingPaymentId(), QStringLiteral("pay_2"));
        // Both are followed: the banner shows the newer one.
        QVERIFY(state->polling());
        // The watcher keeps its payments in the order they were made.
        QCOMPARE(watcher->watched(), (QStringList{ "pay_1", "pay_2" }));
    }

    void secondPressDuringCreationDoesNothing()
    {
        openPage();
        service().on("POST", createPath, ScriptedReply::json(201, created(QStringLiteral("pay_1"))).after(300));
        // The task is kept and not yet waited for, so the creation is on its way during the next
        // press.
        auto first = state->buyPack(state->packs().first());
        QVERIFY(state->buying());
        // The second press asks for the other pack and returns without a request: creation is
        // locked for the whole page, not per pack.
        QCoro::waitFor(state->buyPack(state->packs().last()));
        QCoro::waitFor(std::move(first));
        QCOMPARE(service().count(createPath), 1);
        QVERIFY(state->instructionsOpen());
    }

    // Each row gives an answer that makes no payment the page can use, and the start of the
    // message it must show.
    void creationFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snack"); // empty: nothing is shown

        // A 202 does not count as made, though it is a success status; the service's own error
        // text is shown.
        QTest::newRow("202 with error") << 202 << QByteArray(R"({"error":"Pack sold out."})") << "Pack sold out.";
        QTest::newRow("400 without error") << 400 << QByteArray("{}") << "Payment failed. Try again.";
        // The body cannot turn a failed request into a payment: the HTTP status 500 decides,
        // whatever statusCode says.
        QTest::newRow("500 whose body says statusCode 201")
            << 500 << QByteArray(R"({"statusCode":201,"payment_id":"pay_x"})") << "Payment failed. Try again.";
        QTest::newRow("error not a text")
            << 400 << QByteArray(R"({"error":{"pack":"bad"}})") << "Payment failed. Try again.";
        QTest::newRow("dropped") << 0 << QByteArray() << ErrorHandler::connectionMessage;
        // The text after the prefix is not fixed by the test, which is why creationFailures()
        // compares just the beginning.
        QTest::newRow("body a list") << 201 << QByteArray("[]") << "Error: ";
        QTest::newRow("maintenance") << 503 << QByteArray(R"({"maintenance":true,"message":"Back soon"})")
                                     << "Back soon";
        // A 201 whose id is a number opens no instructions and shows no message.
        QTest::newRow("id not a text: nothing") << 201 << QByteArray(R"({"payment_id":7})") << "";
    }
    void creationFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, snack);

        openPage();
        buy(status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        QVERIFY(!state->instructionsOpen());
        QVERIFY(!state->hasPendingPayment());
        QVERIFY(!state->buying());
        QVERIFY(!state->polling());
        // An empty expected text needs its own branch, because every text starts with an empty
        // string and the check below would pass for any message.
        if (snack.isEmpty()) {
            QVERIFY(!SnackQueue::instance()->showing());
        } else {
            QVERIFY2(SnackQueue::instance()->text().startsWith(snack), qPrintable(SnackQueue::instance()->text()));
            QCOMPARE(SnackQueue::instance()->kind(), SnackQueue::Error);
        }
    }

    // Neither id can stand as a path segment: an empty one leaves two slashes in a row, and ".."
    // would step up to the parent path.
    void idThatNamesNoPaymentShowsHowToPayButNothingFollows_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot segment") << QStringLiteral("..");
    }
    void idThatNamesNoPaymentShowsHowToPayButNothingFollows()
    {
        QFETCH(QString, id);
        openPage(50);
        QSignalSpy proof(state.get(), &BillingScreenState::proofRequested);
        buy(ScriptedReply::json(201, created(id)));
        QVERIFY(state->instructionsOpen());
        // The id is still shown as received, so the line reads "#" for the empty id and "#.." for
        // the other.
        QCOMPARE(state->instructions().paymentIdLine(), QLatin1Char('#') + id);
        QVERIFY(!state->hasPendingPayment());
        // Closes with the wish to send a proof, but there is no payment to attach one to, so no
        // dialog is requested.
        state->closeInstructions(true);
        QVERIFY(!state->polling());
        QVERIFY(watcher->watched().isEmpty());
        QCOMPARE(proof.count(), 0);
        state->showPaymentProofDialog(id);
        QCOMPARE(proof.count(), 0);
        // Four check intervals of 50 ms, time enough for a status request to appear if the payment
        // were followed after all.
        QTest::qWait(200);
        // Counts requests to every path, so this also shows that the history was not read again.
        QCOMPARE(service().requests().size(), 1); // the creation only
    }

    void submitProofOpensTheDialogAndTheWatchGoesOn()
    {
        openPage();
        QSignalSpy proof(state.get(), &BillingScreenState::proofRequested);
        buy(ScriptedReply::json(201, created(QStringLiteral("pay_1"))));
        state->closeInstructions(true);
        // The proof dialog is requested once, with the payment's id. Sending a proof does not
        // settle the payment, so it stays followed.
        QCOMPARE(proof.count(), 1);
        QCOMPARE(proof.first().first().toString(), QStringLiteral("pay_1"));
        QVERIFY(state->polling());
        QVERIFY(!state->buying());
    }

    // ---- following the payment ---------------------------------------------

    void followedFromItsCreationAlsoWhileInstructionsAreOpenAndAfterThePageIsGone()
    {
        const int interval = 400;
        openPage(interval);
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer("waiting")));
        QElapsedTimer sinceCreation;
        // Started before the purchase, so the measured time can be longer than the interval but
        // not shorter because of the creation itself.
        sinceCreation.start();
        buy(ScriptedReply::json(201, created(QStringLiteral("pay_1"))));
        QVERIFY(state->instructionsOpen());
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) == 1; }));
        // (A coarse timer may fire up to 5 % early.)
        QVERIFY2(
            sinceCreation.elapsed() >= interval * 95 / 100 - 5, qPrintable(QString::number(sinceCreation.elapsed())));
        QVERIFY(state->instructionsOpen());
        QVERIFY(state->hasPendingPayment());

        // The session's watcher goes on without the page.
        state.reset();
        const int asked = service().count(statusPath("pay_1"));
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) > asked; }));
        QCOMPARE(watcher->watched(), QStringList{ "pay_1" });
    }

    // Left as it is, the slash would split the id into two segments and the question mark would
    // begin a query.
    void idGoesIntoThePathAsOneSegment()
    {
        openPage(50);
        const QString decoded = statusPath(QStringLiteral("a/b?c"));
        service().on("GET", decoded, ScriptedReply::json(200, statusAnswer("waiting")));
        buyAndClose(QStringLiteral("a/b?c"));
        QVERIFY(waitUntil([&] { return service().count(decoded) >= 1; }));
        const RecordedRequest asked = service().requestsTo(decoded).first();
        // `target` is the path as sent, where the slash is %2F and the question mark %3F; the
        // script is matched on the decoded form.
        QCOMPARE(asked.target, QByteArray("/api/v1/auth/a%2Fb%3Fc/status/"));
        QVERIFY(asked.query.isEmpty());
    }

    void confirmedSetsTheBalanceReloadsTheHistoryAndShowsSuccess()
    {
        openPage(50);
        // The answer carries both figures: 42 credits from statusAnswer() and a new balance of
        // 987.6.
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer("confirmed", 987.6)));
        buyAndClose(QStringLiteral("pay_1"));
        const int historyReads = service().count(historyPath);
        QVERIFY(waitUntil([&] { return state->successOpen(); }));
        QCOMPARE(session->auth().user()->credits(), 987.6);
        QVERIFY(!state->hasPendingPayment());
        QVERIFY(!state->polling());
        // The 42 comes from the confirmation, not from the 1200 of the pack that was bought.
        QCOMPARE(state->successCreditsLine(), QStringLiteral("+42 credits added"));
        // 987.6 credits × 0.5 s are 493.8 s, cut down to 8 min 13 s, while the credits are rounded
        // up to 988. The time is worked out from the exact balance: starting from 988 it would be
        // 8m 14s.
        QCOMPARE(state->successBalanceLine(), QStringLiteral("Balance: 8m 13s  ·  988 cr"));
        QVERIFY(waitUntil([&] { return service().count(historyPath) == historyReads + 1; }));
        QVERIFY(!state->loading()); // the history is read again quietly
        state->closeSuccess();
        QVERIFY(!state->successOpen());
    }

    // A confirmation whose figures are missing or of the wrong type still ends
    // the watch, reloads the history and the session's balance, and the success
    // dialog shows only what is known: never the old balance beside new credits.
    void malformedConfirmationsStillReachTheUser_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QString>("creditsLine");
        QTest::addColumn<QString>("balanceLine");
        QTest::addColumn<double>("sessionBalance");

        // With no balance in the answer the profile is fetched: 2140 × 0.5 s = 1070 s, which is 17
        // min 50 s.
        QTest::newRow("no balance: the profile's")
            << QByteArray(R"({"status":"confirmed","credits":1200})") << 200 << "+1200 credits added"
            << "Balance: 17m 50s  ·  2140 cr" << 2140.0;
        // A number sent as text is not converted. The 2100 in quotes is ignored and the profile's
        // 2140 is used.
        QTest::newRow("balance as text: the profile's")
            << QByteArray(R"({"status":"confirmed","credits":1200,"credits_balance":"2100"})") << 200
            << "+1200 credits added"
            << "Balance: 17m 50s  ·  2140 cr" << 2140.0;
        // The two figures are judged separately: the unreadable credits cost the dialog its
        // number, while the balance of 2100 is used, 1050 s or 17 min 30 s.
        QTest::newRow("credits as text") << QByteArray(
            R"({"status":"confirmed","credits":"1200","credits_balance":2100})")
                                         << 200 << "Credits added"
                                         << "Balance: 17m 30s  ·  2100 cr" << 2100.0;
        // With no balance from either source the balance line stays empty and the session keeps
        // its 900.
        QTest::newRow("nothing readable, profile down")
            << QByteArray(R"({"status":"confirmed","credits":[1],"credits_balance":{}})") << 500 << "Credits added"
            << "" << 900.0;
    }
    void malformedConfirmationsStillReachTheUser()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, meStatus);
        openPage(50);
        service().on("GET", statusPath("pay_1"), ScriptedReply::raw(200, answer, "application/json"));
        // Changed after the page has opened, so the session still holds 900 when the payment is
        // made. The profile says 2140 and the confirmation 2100, so the result shows which of them
        // was used.
        service().on("GET", mePath,
            meStatus == 200 ? ScriptedReply::json(
                200, QJsonObject{ { "id", 1 }, { "email", "ann@example.com" }, { "credits", 2140 } })
                            : ScriptedReply::json(500, QJsonObject()));
        buyAndClose(QStringLiteral("pay_1"));
        const int historyReads = service().count(historyPath);
        QVERIFY(waitUntil([&] { return state->successOpen(); }));
        QTEST(state->successCreditsLine(), "creditsLine");
        QTEST(state->successBalanceLine(), "balanceLine");
        QTEST(session->auth().user()->credits(), "sessionBalance");
        QVERIFY(!state->polling());
        QVERIFY(watcher->watched().isEmpty());
        QVERIFY(waitUntil([&] { return service().count(historyPath) == historyReads + 1; }));
        // Four more intervals. The count below must stay at one, since even a malformed
        // confirmation ends the watch.
        QTest::qWait(200);
        QCOMPARE(service().count(statusPath("pay_1")), 1);
    }

    void oneStatusRequestAtATimeAndOneSuccess()
    {
        openPage(50);
        // The answer takes many intervals.
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer("confirmed", 1000)).after(600));
        QSignalSpy sessionChanges(&session->auth(), &AuthProvider::changed);
        QSignalSpy success(state.get(), &BillingScreenState::successChanged);
        buyAndClose(QStringLiteral("pay_1"));
        const int historyReads = service().count(historyPath);
        QVERIFY(waitUntil([&] { return state->successOpen(); }));
        QCOMPARE(service().count(statusPath("pay_1")), 1);
        QTest::qWait(300); // more intervals: no more requests, no second success
        QCOMPARE(service().count(statusPath("pay_1")), 1);
        QCOMPARE(success.count(), 1);
        // The new balance is the one change the session reports.
        QCOMPARE(sessionChanges.count(), 1);
        QCOMPARE(service().count(historyPath), historyReads + 1); // one reload
        QCOMPARE(service().count(packsPath), 0);
    }

    void anEarlierPaymentIsStillFollowed()
    {
        openPage(50);
        // Slow enough that the second payment can be made while the first one's status request is
        // still open.
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer("confirmed", 5000)).after(300));
        service().on("GET", statusPath("pay_2"), ScriptedReply::json(200, statusAnswer("waiting")));
        buyAndClose(QStringLiteral("pay_1"));
        // Makes sure that the request for pay_1 is on its way before pay_2 takes its place in the
        // banner.
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) == 1; }));
        buyAndClose(QStringLiteral("pay_2"));
        QVERIFY(waitUntil([&] { return state->successOpen(); }));
        QCOMPARE(session->auth().user()->credits(), 5000.0);
        // The banner stays with the newer payment, still followed.
        QCOMPARE(state->pendingPaymentId(), QStringLiteral("pay_2"));
        QVERIFY(state->polling());
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_2")) >= 1; }));
        // Nothing more was asked about pay_1, although the watcher itself went on with pay_2.
        QCOMPARE(service().count(statusPath("pay_1")), 1);
    }

    void endedPaymentClearsTheBannerAndReloadsTheHistory_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("failed") << "failed";
        QTest::newRow("expired") << "expired";
    }
    void endedPaymentClearsTheBannerAndReloadsTheHistory()
    {
        QFETCH(QString, status);
        openPage(50);
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer(status)));
        buyAndClose(QStringLiteral("pay_1"));
        const int historyReads = service().count(historyPath);
        QVERIFY(waitUntil([&] { return !state->hasPendingPayment(); }));
        QVERIFY(!state->polling());
        QVERIFY(!state->successOpen());
        // The answer names 42 credits even for a failed or expired payment, and they must not be
        // added.
        QCOMPARE(session->auth().user()->credits(), 900.0);
        QVERIFY(waitUntil([&] { return service().count(historyPath) == historyReads + 1; })); // the row shows its end
        QTest::qWait(200);
        QCOMPARE(service().count(statusPath("pay_1")), 1);
    }

    // The open instructions follow their payment: a confirmation gives way to
    // the success dialog; a failure or expiry says so and takes no proof.
    void instructionsFollowTheirPayment_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title"); // empty: the instructions closed
        QTest::newRow("confirmed") << "confirmed" << QString();
        QTest::newRow("failed") << "failed" << BillingScreenState::failedTitle;
        QTest::newRow("expired") << "expired" << BillingScreenState::expiredTitle;
    }
    // Buys without closing the instructions, so the status change reaches an open dialog. The
    // payment is seen waiting first and ends on a later check.
    void instructionsFollowTheirPayment()
    {
        QFETCH(QString, status);
        QFETCH(QString, title);
        openPage(50);
        QSignalSpy proof(state.get(), &BillingScreenState::proofRequested);
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer("waiting")));
        buy(ScriptedReply::json(201, created(QStringLiteral("pay_1"))));
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) >= 1; }));
        QCOMPARE(state->instructionsTitle(), BillingScreenState::pendingTitle);
        QVERIFY(!state->instructionsEnded());
        // The balance of 2000 is sent for all three endings; it belongs to a confirmation and is
        // not checked for the other two.
        service().on("GET", statusPath("pay_1"), ScriptedReply::json(200, statusAnswer(status, 2000)));
        // The payment leaves the watcher when it has ended, whatever the ending, so this wait
        // serves all three rows.
        QVERIFY(waitUntil([&] { return watcher->watched().isEmpty(); }));
        if (title.isEmpty()) {
            QVERIFY(!state->instructionsOpen());
            QVERIFY(state->successOpen());
            QVERIFY(!state->buying());
            return;
        }
        QVERIFY(state->instructionsOpen());
        QVERIFY(state->instructionsEnded());
        QCOMPARE(state->instructionsTitle(), title);
        QVERIFY(state->instructionsMessage().contains(QStringLiteral("No credits were added")));
        QVERIFY(!state->successOpen());
        // Passes true, as if a proof were wanted; the ended state overrules it.
        state->closeInstructions(true); // no proof for an ended payment
        QVERIFY(!state->instructionsOpen());
        QCOMPARE(proof.count(), 0);
        QVERIFY(!state->buying());
        // The next payment's instructions start as pending again.
        buy(ScriptedReply::json(201, created(QStringLiteral("pay_2"))));
        // A mark left over from pay_1 would show the new payment as ended while it is still
        // waiting for money.
        QVERIFY(!state->instructionsEnded());
    }

    // The history is read again after a payment is made, after a proof is
    // sent and when the watcher learns a new status.
    void historyStaysCurrent()
    {
        openPage(50);
        int asked = 0;
        // The first check answers "waiting", the status the payment was created with, so it is no
        // news. From the second check on the answer is "confirming", which is a change once.
        service().on("GET", statusPath("pay_1"), [&](const RecordedRequest &) {
            ++asked;
            return ScriptedReply::json(200, statusAnswer(asked < 2 ? "waiting" : "confirming"));
        });
        // This page has no total_pages, and the rows are read all the same.
        service().on("GET", historyPath,
            ScriptedReply::json(200, QJsonObject{ { "results", QJsonArray{ pendingRow("pay_1") } } }));
        buy(ScriptedReply::json(201, created(QStringLiteral("pay_1"))));
        QVERIFY(waitUntil([&] { return state->history().first().paymentId() == u"pay_1"; }));
        QVERIFY(!state->loading());
        QCOMPARE(service().count(historyPath), 1);

        state->proofSent();
        // One for the proof, one for "waiting" becoming "confirming".
        QVERIFY(waitUntil([&] { return service().count(historyPath) >= 3 && asked >= 2; }));
        QTest::qWait(200); // confirming stays confirming: no more reloads
        QCOMPARE(service().count(historyPath), 3);
        QCOMPARE(service().count(packsPath), 0);
    }

    void aNewerHistoryAnswerIsNotOverwrittenByAnOlderOne()
    {
        openPage(50);
        int n = 0;
        // Requests are numbered as they arrive and the number goes into the row's id, so the id
        // shown tells which answer was applied.
        service().on("GET", historyPath, [&n](const RecordedRequest &) {
            ++n;
            const QString id = QStringLiteral("pay_%1").arg(n);
            ScriptedReply reply = ScriptedReply::json(200, QJsonObject{ { "results", QJsonArray{ pendingRow(id) } } });
            return n == 1 ? reply.after(400) : reply; // the first request answers last
        });
        auto slow = state->refreshHistory();
        // Waits until the slow request has arrived; otherwise the second call could be served
        // first and get number 1.
        QVERIFY(waitUntil([&] { return service().count(historyPath) == 1; }));
        QCoro::waitFor(state->refreshHistory());
        QCOMPARE(state->history().first().paymentId(), QStringLiteral("pay_2"));
        // Lets the older answer come in as well. Its pay_1 must be dropped because the later
        // request has already been shown.
        QCoro::waitFor(std::move(slow));
        QCOMPARE(state->history().first().paymentId(), QStringLiteral("pay_2"));
    }

    void aPendingRowReopensItsInstructions()
    {
        // One waiting row and one confirmed row, to show that the status decides whether
        // instructions can be opened.
        service().on("GET", historyPath,
            ScriptedReply::json(200,
                QJsonObject{
                    { "results", QJsonArray{ pendingRow("pay_h"), historyPage(1, 1).value("results")[0] } } }));
        openPage();
        QCOMPARE(state->history().size(), 2);
        state->showInstructions(QStringLiteral("pay_p1_0")); // confirmed: nothing to pay
        QVERIFY(!state->instructionsOpen());
        state->showInstructions(QStringLiteral("pay_h"));
        QVERIFY(state->instructionsOpen());
        const PaymentInstructions shown = state->instructions();
        // The page takes these lines from the history row, with no further purchase: 4200 credits
        // and $29.99 are the row's own figures.
        QCOMPARE(shown.paymentIdLine(), QStringLiteral("#pay_h"));
        QCOMPARE(shown.amountLine(), QStringLiteral("$29.99 USD"));
        QCOMPARE(shown.creditsLine(), QStringLiteral("4200 credits"));
        QCOMPARE(shown.address(), QStringLiteral("THistoryAddress"));
        QCOMPARE(shown.networkLine(), QStringLiteral("TRC20"));
        QCOMPARE(shown.walletLabel(), QStringLiteral("USDT (TRC20)")); // its name, not its id
        QVERIFY(!state->buying());
        QSignalSpy proof(state.get(), &BillingScreenState::proofRequested);
        state->closeInstructions(true);
        // The proof carries the row's id although this page did not make the payment.
        QCOMPARE(proof.count(), 1);
        QCOMPARE(proof.first().first().toString(), QStringLiteral("pay_h"));
    }

    void historyRowsNameTheirCurrencyAndThePagerItsPages()
    {
        service().on("GET", historyPath, ScriptedReply::json(200, historyPage(1, 3)));
        openPage();
        const auto rows = state->historyList();
        // "usdttrc20" is the row's currency id; historyList() gives the row with the name from the
        // list of currencies in its place.
        QCOMPARE(rows.first().value<Payment>().detailLine(), QStringLiteral("Crypto · USDT (TRC20) · 1 Mar 2025"));
        QCOMPARE(state->pager()->backName(), QStringLiteral("Previous page"));
        // On page 1 the back button has no target and names none, while the forward button names
        // page 2.
        QCOMPARE(state->pager()->forwardName(), QStringLiteral("Next page: Page 2"));
        state->pager()->goForward();
        // Read without waiting for the load: the names follow the pager's page, which moves before
        // the answer arrives.
        QCOMPARE(state->pager()->backName(), QStringLiteral("Previous page: Page 1"));
        QCOMPARE(state->pager()->forwardName(), QStringLiteral("Next page: Page 3"));
    }

    // Each body looks like an ending or progress, yet none ends the watch. The status word must
    // match in lower case and must come with a good HTTP status in readable JSON.
    void otherAnswersKeepItFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("Confirmed with a capital") << 200 << QByteArray(R"({"status":"Confirmed","credits":5})");
        QTest::newRow("confirming") << 200 << QByteArray(R"({"status":"confirming"})");
        // The balance of 1 in this answer would show up in the session if the body of an error
        // were believed.
        QTest::newRow("error status with a confirmed body")
            << 500 << QByteArray(R"({"status":"confirmed","credits_balance":1})");
        QTest::newRow("not JSON") << 200 << QByteArray("confirmed");
    }
    void otherAnswersKeepItFollowed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        openPage(50);
        service().on("GET", statusPath("pay_1"), ScriptedReply::raw(status, body, "application/json"));
        buyAndClose(QStringLiteral("pay_1"));
        // Three requests mean that the watcher asked again after at least two such answers, so one
        // odd answer does not stop it.
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) >= 3; }));
        QVERIFY(state->hasPendingPayment());
        QVERIFY(state->polling());
        QVERIFY(!state->successOpen());
        QCOMPARE(session->auth().user()->credits(), 900.0);
    }
};

// Needs no display: the page's state is driven directly, and the event loop serves the network,
// the timers and the coroutines.
QTEST_GUILESS_MAIN(BillingFlowTest)
#include "billing_flow_test.moc"
