// The API keys page's state against a scripted service: the list and its
// cards, the create dialog and the one-time key, refused creations and failed
// revokes named in the banner, no second creation while one is in flight, and
// a revoked key that an older list answer must not bring back.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/keys/api_keys_screen.h"
#include "services/api_service.h"
#include "services/error_handler.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace velmora;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
// The list (GET) and the creation (POST) share this path, so a plain count of its requests mixes
// the two. A revoke goes to the same path with the key's id and a slash added.
const QString keysPath = TestSession::apiPath(QStringLiteral("/keys/"));

// One list entry with every field the cards use. The prefix is made from the id, so key(2, ...)
// has "vk_2abcdef", and null stands for a key never used.
QJsonObject key(int id, const QString &name)
{
    return QJsonObject{ { "id", id }, { "name", name }, { "prefix", QStringLiteral("vk_%1abcdef").arg(id) },
        { "created_at", "2025-03-05T14:30:00Z" }, { "last_used_at", QJsonValue::Null } };
}
// Ids run against positions: card 0 is "Second" with id 2, card 1 is "First" with id 1.
// revokeKey() takes the position and the DELETE path the id, so revokeKey(0) must lead to
// ".../2/".
const QJsonArray twoKeys{ key(2, QStringLiteral("Second")), key(1, QStringLiteral("First")) };

// Counts the requests of one method on the shared path; each comparison adds 0 or 1.
int sent(const velmora::test::FakeService &service, const QByteArray &method)
{
    int count = 0;
    for (const RecordedRequest &request : service.requestsTo(keysPath))
        count += request.method == method;
    return count;
}

// The names in list order, so a comparison checks the order and the number of keys as well.
QStringList names(const ApiKeysScreenState &state)
{
    QStringList list;
    for (const ApiKey &k : state.keys())
        list.append(k.name());
    return list;
}
} // namespace

class ApiKeysFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;

    // Opens the page's state and waits for its first list. The reply is scripted before the state
    // is built because the state loads by itself on construction, and it stays in force until a
    // test replaces it. A load that never ends gives null, which the caller must check, as QVERIFY
    // cannot be used in a function that returns a value.
    std::unique_ptr<ApiKeysScreenState> loaded(const QJsonArray &keys = twoKeys)
    {
        session->service().on("GET", keysPath, ScriptedReply::json(200, keys));
        auto state = std::make_unique<ApiKeysScreenState>();
        if (!waitUntil([&] { return !state->loading(); }))
            return nullptr;
        return state;
    }

private Q_SLOTS:
    // A new session for each test, so scripted replies and recorded requests do not carry over.
    // The tests keep their state in a local variable, which is gone before cleanup() ends the
    // session.
    void init() { session = std::make_unique<TestSession>(); }
    void cleanup() { session.reset(); }

    void listsTheKeys()
    {
        QJsonObject used = key(3, QStringLiteral("Deploy <b>bot</b>"));
        // 01:30 at +02:00 on 6 March is 23:30 UTC on 5 March, and the card is expected to show the
        // 5th.
        used.insert("last_used_at", "2025-03-06T01:30:00+02:00");
        auto state = loaded(QJsonArray{ used, QJsonObject{ { "id", 4 } } });
        QVERIFY(state);
        QVERIFY(!state->hasNewKey());

        const QVariantList cards = state->keyCards();
        QCOMPARE(cards.size(), 2);
        const QVariantMap first = cards.at(0).toMap();
        QCOMPARE(first.value("name").toString(), QStringLiteral("Deploy <b>bot</b>"));
        // The prefix is followed by sixteen bullets, a fixed number that says nothing about the
        // key's length. Without a prefix, as on the second card, only the bullets remain.
        QCOMPARE(first.value("masked").toString(), QStringLiteral("vk_3abcdef") + QString(16, QChar(0x2022)));
        QCOMPARE(first.value("created").toString(), QStringLiteral("Created 5 Mar 2025"));
        QCOMPARE(first.value("lastUsed").toString(), QStringLiteral("Last used 5 Mar 2025"));
        // Only an id: the defaults.
        const QVariantMap bare = cards.at(1).toMap();
        QCOMPARE(bare.value("name").toString(), QStringLiteral("My Key"));
        QCOMPARE(bare.value("masked").toString(), QString(16, QChar(0x2022)));
        QCOMPARE(bare.value("created").toString(), QStringLiteral("Created "));
        QCOMPARE(bare.value("lastUsed").toString(), QString());
    }

    // A list that cannot be read changes nothing.
    void unreadableListKeepsTheKeys_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("connection dropped") << 0 << QByteArray();
        QTest::newRow("not a list") << 200 << QByteArray(R"({"detail":"nope"})");
        // An entry with only an id is valid, as listsTheKeys shows. If the good entry were taken
        // over before the bad one was met, the names below would change; a list counts as a whole
        // or not at all.
        QTest::newRow("an element that is no object") << 200 << QByteArray(R"([{"id":5},"key"])");
        QTest::newRow("an element that does not convert") << 200 << QByteArray(R"([{"id":5},{"id":"6"}])");
    }
    void unreadableListKeepsTheKeys()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto state = loaded();
        QVERIFY(state);
        session->service().on("GET", keysPath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        // Runs the load to its end, so the checks after it need no polling.
        QCoro::waitFor(state->_loadKeys());
        QVERIFY(!state->loading());
        QCOMPARE(names(*state), (QStringList{ "Second", "First" }));
        QVERIFY(!state->hasError()); // a list load fails silently
    }

    void createShowsTheKeyOnce()
    {
        auto state = loaded();
        QVERIFY(state);
        // Drops the first list request, so the first one recorded from here on must be the
        // creation.
        session->service().clearRequests();
        // The delay keeps the creation in flight long enough for the second attempts below.
        session->service().on("POST", keysPath,
            ScriptedReply::json(201, QJsonObject{ { "id", 3 }, { "key", "vk_3abcdef-the-whole-secret" } }).after(200));
        session->service().on("GET", keysPath,
            ScriptedReply::json(200, QJsonArray{ key(3, QStringLiteral("CI runner")), twoKeys[0], twoKeys[1] }));

        // Opening the dialog has to put the default name in place of this text.
        state->setKeyName(QStringLiteral("left over"));
        state->createKey();
        QVERIFY(state->createDialogOpen());
        QCOMPARE(state->keyName(), QStringLiteral("My Key"));
        // The blanks around the name must be gone from the request body checked below.
        state->setKeyName(QStringLiteral("  CI runner\t"));
        state->confirmCreate();
        QVERIFY(!state->createDialogOpen());
        QVERIFY(state->creating());

        // No second creation while this one is in flight.
        state->createKey();
        QVERIFY(!state->createDialogOpen());
        // Goes around the dialog and calls the creation itself, which has to refuse on its own
        // while another is running. The single POST counted below covers this call as well.
        QCoro::waitFor(state->_createKey(QStringLiteral("second")));
        QVERIFY(waitUntil([&] { return !state->creating(); }));
        QCOMPARE(sent(session->service(), "POST"), 1);
        QCOMPARE(session->service().requestsTo(keysPath).first().method, QByteArray("POST"));
        QCOMPARE(session->service().requestsTo(keysPath).first().body, QByteArray(R"({"name":"CI runner"})"));

        QCOMPARE(state->newKey(), QStringLiteral("vk_3abcdef-the-whole-secret"));
        // The third name comes from the list loaded after the creation; the creation's answer
        // holds only an id and the key.
        QVERIFY(waitUntil([&] { return names(*state).size() == 3; }));
        QVERIFY(!state->loading());
        QVERIFY(!state->hasError());

        // The card survives a reload and goes with "I've saved it".
        QCoro::waitFor(state->_loadKeys());
        QVERIFY(state->hasNewKey());
        state->dismissNewKey();
        QVERIFY(!state->hasNewKey());
        QCOMPARE(state->newKey(), QString());
    }

    void emptyNameIsSent()
    {
        auto state = loaded();
        QVERIFY(state);
        session->service().on("POST", keysPath, ScriptedReply::json(201, QJsonObject{ { "key", "vk_x" } }));
        state->createKey();
        // Trimmed, this is empty. It is sent as an empty name and not replaced by the dialog's "My
        // Key".
        state->setKeyName(QStringLiteral("   "));
        state->confirmCreate();
        QVERIFY(waitUntil([&] { return state->hasNewKey(); }));
        const auto requests = session->service().requestsTo(keysPath);
        // The list request of loaded() was recorded on the same path, so the creation has to be
        // looked for by its method.
        const auto post
            = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return r.method == "POST"; });
        QVERIFY(post != requests.end());
        QCOMPARE(post->body, QByteArray(R"({"name":""})"));
    }

    void cancelledDialogsSendNothing()
    {
        auto state = loaded();
        QVERIFY(state);
        session->service().clearRequests();
        state->createKey();
        state->cancelCreate();
        QVERIFY(!state->createDialogOpen());
        // Confirming acts only on an open dialog. After a cancel it must neither send a request
        // nor set creating().
        state->confirmCreate(); // a late "Create" after the dialog closed
        state->revokeKey(0);
        QVERIFY(state->revokeDialogOpen());
        state->cancelRevoke();
        QVERIFY(!state->revokeDialogOpen());
        state->confirmRevoke();
        state->revokeKey(7); // no such card
        QVERIFY(!state->revokeDialogOpen());
        QVERIFY(!state->creating());
        // Looks at the requests to every path, so a DELETE to a key's own address would be noticed
        // too.
        QVERIFY(session->service().requests().isEmpty());
    }

    // A creation that yields no key says why, and nothing else changes.
    void refusedCreation_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");

        QTest::newRow("400 with error") << 400
                                        << QByteArray(
                                               R"({"error":"You can have at most 25 active keys. Revoke one first."})")
                                        << "You can have at most 25 active keys. Revoke one first.";
        QTest::newRow("403 with detail") << 403 << QByteArray(R"({"detail":"Not allowed."})") << "Not allowed.";
        // A success status is not enough: without a key as text the creation has failed. The
        // service's reason is shown if there is one, otherwise the general message, and a number
        // is not turned into text.
        QTest::newRow("null key with detail")
            << 201 << QByteArray(R"({"key":null,"detail":"Try again."})") << "Try again.";
        QTest::newRow("no key, no reason") << 200 << QByteArray("{}") << ApiKeysScreenState::createFailedMessage;
        QTest::newRow("key that is not text")
            << 201 << QByteArray(R"({"key":12345})") << ApiKeysScreenState::createFailedMessage;
        // Only the beginning is fixed, because the rest is the JSON decoder's own wording. The
        // test compares this row by its prefix.
        QTest::newRow("not JSON") << 500 << QByteArray("Internal error") << "Error: "; // and the decoder's words
        QTest::newRow("connection dropped") << 0 << QByteArray() << ErrorHandler::connectionMessage;
    }
    void refusedCreation()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        auto state = loaded();
        QVERIFY(state);
        // Taken after the first load, so any further GET counts as a reload.
        const int lists = sent(session->service(), "GET");
        session->service().on("POST", keysPath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));

        state->createKey();
        state->confirmCreate();
        QVERIFY(waitUntil([&] { return !state->creating(); }));
        if (banner == u"Error: ")
            QVERIFY2(state->error().startsWith(u"Error: "), qPrintable(state->error()));
        else
            QCOMPARE(state->error(), banner);
        QVERIFY(!state->hasNewKey());
        QCOMPARE(names(*state), (QStringList{ "Second", "First" }));
        QCOMPARE(sent(session->service(), "GET"), lists); // no list reload

        // The next attempt clears the banner as it starts.
        session->service().on("POST", keysPath, ScriptedReply::json(201, QJsonObject{ { "key", "vk_ok" } }).after(100));
        state->createKey();
        state->confirmCreate();
        // Checked before the delayed answer can arrive, so it is the start of the attempt that
        // clears the banner and not its success.
        QVERIFY(!state->hasError());
        QVERIFY(waitUntil([&] { return state->hasNewKey(); }));
    }

    void revokeReloadsTheList()
    {
        auto state = loaded();
        QVERIFY(state);
        const QString deletePath = keysPath + QStringLiteral("1/");
        session->service().on(
            "DELETE", deletePath, ScriptedReply::json(200, QJsonObject{ { "detail", "Key revoked." } }));

        state->revokeKey(1);
        QVERIFY(state->revokeDialogOpen());
        QCOMPARE(state->revokeQuestion(), QStringLiteral("Revoke \"First\"?\nThis key will stop working immediately."));
        // Replaced after the first load and before the confirmation, so only the reload that
        // follows the revoke gets the shorter list.
        session->service().on("GET", keysPath, ScriptedReply::json(200, QJsonArray{ twoKeys[0] }));
        state->confirmRevoke();
        QVERIFY(!state->revokeDialogOpen());
        QVERIFY(waitUntil([&] { return names(*state) == QStringList{ "Second" }; }));
        QCOMPARE(session->service().count(deletePath), 1);
        QVERIFY(!state->hasError());
    }

    // A revoke that fails says so; the key stays listed and nothing reloads.
    void failedRevoke_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");

        // This status is in the success range, yet the revoke takes it as a failure. The revokes
        // that succeed in these tests are answered with 200.
        QTest::newRow("204 is no success") << 204 << QByteArray() << ApiKeysScreenState::revokeFailedMessage;
        QTest::newRow("403 with detail") << 403 << QByteArray(R"({"detail":"Not yours."})") << "Not yours.";
        // Here the page falls back to its general message, while a creation answered with
        // unreadable text shows "Error: " and the decoder's words.
        QTest::newRow("500 not JSON") << 500 << QByteArray("oops") << ApiKeysScreenState::revokeFailedMessage;
        QTest::newRow("connection dropped") << 0 << QByteArray() << ErrorHandler::connectionMessage;
    }
    void failedRevoke()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto state = loaded();
        QVERIFY(state);
        const int lists = sent(session->service(), "GET");
        const QString deletePath = keysPath + QStringLiteral("2/");
        session->service().on("DELETE", deletePath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));

        state->revokeKey(0);
        state->confirmRevoke();
        QVERIFY(waitUntil([&] { return state->hasError(); }));
        // QTEST takes the expected value from the "banner" column by itself, so this column has no
        // QFETCH.
        QTEST(state->error(), "banner");
        QCOMPARE(names(*state), (QStringList{ "Second", "First" }));
        QCOMPARE(sent(session->service(), "GET"), lists);
    }

    // A 404 means the key is gone already: its card goes, the list is fetched
    // afresh, and the page says so instead of leaving a dead card under the
    // service's "Key not found.".
    void alreadyRevokedKeyLeavesTheList()
    {
        auto state = loaded();
        QVERIFY(state);
        const int lists = sent(session->service(), "GET");
        session->service().on("DELETE", keysPath + QStringLiteral("1/"),
            ScriptedReply::json(404, QJsonObject{ { "error", "Key not found." } }));
        session->service().on("GET", keysPath, ScriptedReply::json(200, QJsonArray{ twoKeys[0] }));

        state->revokeKey(1); // "First"
        state->confirmRevoke();
        // The checks below do not wait, so the notice must not appear before the new list has
        // arrived. Set any earlier, it would let them run on the old list.
        QVERIFY(waitUntil([&] { return !state->notice().isEmpty(); }));
        QCOMPARE(state->notice(), QStringLiteral("\"First\" was already revoked."));
        QVERIFY(!state->hasError());
        QCOMPARE(names(*state), QStringList{ "Second" });
        QCOMPARE(sent(session->service(), "GET"), lists + 1);
        QVERIFY(!state->loading());
    }

    // While a key's revoke is in flight its card's "Revoke" is off: a second
    // press opens nothing and sends nothing. Another key's stays on.
    void revokeInFlightCannotBeRepeated()
    {
        auto state = loaded();
        QVERIFY(state);
        const QString deletePath = keysPath + QStringLiteral("2/");
        // The delay holds the revoke in flight while the calls below try to repeat it.
        session->service().on("DELETE", deletePath, ScriptedReply::json(200, QJsonObject()).after(300));
        session->service().on("GET", keysPath, ScriptedReply::json(200, QJsonArray{ twoKeys[1] }));

        state->revokeKey(0); // "Second"
        state->confirmRevoke();
        // This takes the key's id, unlike revokeKey(), which takes the card's position: id 2 is
        // card 0.
        QVERIFY(state->isRevoking(2));
        QVERIFY(state->keyCards().at(0).toMap().value("revoking").toBool());
        QVERIFY(!state->keyCards().at(1).toMap().value("revoking").toBool());
        state->revokeKey(0);
        QVERIFY(!state->revokeDialogOpen());
        // The refused press opened no dialog, so there is nothing to confirm; the single DELETE
        // counted at the end proves it.
        state->confirmRevoke();
        state->revokeKey(1); // "First" can still be asked about
        QVERIFY(state->revokeDialogOpen());
        state->cancelRevoke();

        QVERIFY(waitUntil([&] { return names(*state) == QStringList{ "First" } && !state->loading(); }));
        QVERIFY(!state->isRevoking(2));
        QCOMPARE(session->service().count(deletePath), 1);
    }

    // The banner of a failed action stays until a list load succeeds.
    void bannerClearsOnTheNextLoad()
    {
        auto state = loaded();
        QVERIFY(state);
        session->service().on("DELETE", keysPath + QStringLiteral("2/"),
            ScriptedReply::json(403, QJsonObject{ { "detail", "Not yours." } }));
        state->revokeKey(0);
        state->confirmRevoke();
        QVERIFY(waitUntil([&] { return state->hasError(); }));

        // A load that fails is silent and knows nothing new, so the older message has to outlive
        // it.
        session->service().on("GET", keysPath, ScriptedReply::dropped());
        QCoro::waitFor(state->_loadKeys());
        QCOMPARE(state->error(), QStringLiteral("Not yours.")); // a failed load keeps it
        session->service().on("GET", keysPath, ScriptedReply::json(200, twoKeys));
        QCoro::waitFor(state->_loadKeys());
        QVERIFY(!state->hasError());
    }

    // A list load started before a revoke answers after the revoke's own
    // reload: the revoked key must not come back.
    void revokedKeyDoesNotReappear()
    {
        // Numbers the list requests, so that each gets its own answer and delay. The second is
        // answered after 700 ms and the third after 50 ms, which makes the older answer arrive
        // last.
        int lists = 0;
        session->service().on("GET", keysPath, [&](const RecordedRequest &) {
            ++lists;
            if (lists == 1) // on opening
                return ScriptedReply::json(200, twoKeys);
            if (lists == 2) // after the creation: slow, still holds "First"
                return ScriptedReply::json(200, QJsonArray{ key(3, QStringLiteral("New")), twoKeys[0], twoKeys[1] })
                    .after(700);
            if (lists == 3) // after the revoke
                return ScriptedReply::json(200, QJsonArray{ key(3, QStringLiteral("New")), twoKeys[0] }).after(50);
            return ScriptedReply::json(200, QJsonArray()).after(1000); // a probe, answered last
        });
        session->service().on("POST", keysPath, ScriptedReply::json(201, QJsonObject{ { "key", "vk_new" } }));
        session->service().on("DELETE", keysPath + QStringLiteral("1/"), ScriptedReply::json(200, QJsonObject()));

        // Built directly and not through loaded(), which would replace the numbered replies
        // scripted above.
        ApiKeysScreenState state;
        QVERIFY(waitUntil([&] { return !state.loading(); }));
        state.createKey();
        state.confirmCreate();
        // The slow list must be under way before the revoke starts, otherwise it would not be the
        // older of the two. Its answer is still pending, so the cards are those of the first load
        // and position 1 is "First".
        QVERIFY(waitUntil([&] { return lists == 2; }));
        state.revokeKey(1); // "First"
        state.confirmRevoke();
        // loading() has to end with the newest load, although the older one is still unanswered.
        QVERIFY(waitUntil([&] { return lists == 3 && !state.loading(); }));
        QCOMPARE(names(state), (QStringList{ "New", "Second" }));

        // Asks the service directly, past the state, and only serves as a clock. It starts after
        // the slow request and takes 1000 ms against 700, so when it returns the outdated list has
        // been delivered and must have been ignored.
        QVERIFY(QCoro::waitFor(ApiService::instance().getApiKeys()));
        QCOMPARE(names(state), (QStringList{ "New", "Second" }));
        QVERIFY(!state.loading());
        QCOMPARE(state.newKey(), QStringLiteral("vk_new"));
    }

    void closedWhileCreating()
    {
        auto state = loaded();
        QVERIFY(state);
        session->service().enqueue(
            "POST", keysPath, ScriptedReply::json(201, QJsonObject{ { "key", "vk_late" } }).after(200));
        state->createKey();
        state->confirmCreate();
        // Destroys the state while its creation is unanswered. The pending coroutine must not
        // touch it when the answer comes.
        state.reset();
        // The answer arrives (before the probe's) for a page that is gone.
        session->service().enqueue("POST", keysPath, ScriptedReply::json(400, QJsonObject()).after(400));
        // The probe's reply takes 400 ms and the earlier one 200, so waiting for the probe also
        // covers the late answer. Even a 400 counts as an answer here; only its arrival matters.
        QVERIFY(QCoro::waitFor(ApiService::instance().createApiKey(QStringLiteral("probe"))));
        QCOMPARE(session->service().count(keysPath), 3); // list, creation, probe: no reload
    }
};

// The page's state is tested without any window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(ApiKeysFlowTest)
#include "api_keys_flow_test.moc"
