// Records read from the service's JSON: defaults, type checks, derived values.
#include "models/json_fields.h"
#include "models/maintenance_info.h"
#include "models/user_profile.h"

#include <QJsonDocument>
#include <QTest>

using namespace velmora;

namespace {
// Text that is not valid JSON gives an empty object here, not an error, so a slip in a literal
// would quietly test the defaults.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// Each record is read through its static fromJson(), which returns an optional. Missing and null
// fields take defaults, while a wrong type in a checked field makes the whole record fail. The
// maintenance dates are the exception: an unreadable one is dropped and the rest is kept.
class ModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In the rows that fail, credits and plan are placeholders: userFromJson() returns before it
    // compares them.
    void userFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("credits");
        QTest::addColumn<QString>("plan");

        QTest::newRow("full") << QByteArray(R"({"id":7,"email":"a@b.c","username":"ann","credits":152.5,"plan":"pro",
            "is_verified":true,"created_at":"2026-01-02T03:04:05Z"})")
                              << true << 152.5 << "pro";
        QTest::newRow("empty object takes defaults") << QByteArray("{}") << true << 0.0 << "free";
        QTest::newRow("nulls take defaults")
            << QByteArray(R"({"credits":null,"plan":null,"id":null})") << true << 0.0 << "free";
        QTest::newRow("integer credits") << QByteArray(R"({"credits":40})") << true << 40.0 << "free";
        // A number written as text is not converted, and the default does not step in for it: the
        // record is refused.
        QTest::newRow("id as text fails") << QByteArray(R"({"id":"7"})") << false << 0.0 << "";
        QTest::newRow("credits as text fails") << QByteArray(R"({"credits":"12"})") << false << 0.0 << "";
        // JSON has a single number type, so a whole number has to be checked by value: 1.5 fails
        // as an id, though the same kind of value is fine for credits.
        QTest::newRow("fractional id fails") << QByteArray(R"({"id":1.5})") << false << 0.0 << "";
        QTest::newRow("verified as number fails") << QByteArray(R"({"is_verified":1})") << false << 0.0 << "";
    }
    void userFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto user = UserProfile::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(user.has_value(), ok);
        if (!ok) {
            // A refusal must come with a reason in the caller's string.
            QVERIFY(!error.isEmpty());
            return;
        }
        // QTEST compares with the column of that name in the current row, so credits and plan need
        // no QFETCH.
        QTEST(user->credits(), "credits");
        QTEST(user->plan(), "plan");
    }

    void copyWithChangesOnlyTheBalance()
    {
        const auto user = UserProfile::fromJson(parse(R"({"id":3,"email":"e@x.io","username":"u","credits":1,
            "plan":"pro","is_verified":true,"created_at":"2026-05-01T00:00:00Z"})"));
        QVERIFY(user);
        const UserProfile copy = user->copyWith(99.5);
        QCOMPARE(copy.credits(), 99.5);
        // The balance goes from 1 to 99.5 and back to 1. The result must equal the original, so
        // another compared field that got lost on the way would show here.
        QCOMPARE(copy.copyWith(user->credits()), *user);
    }

    void maintenanceFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("retryAfter");
        QTest::addColumn<bool>("hasTitle");

        const QString fallback = MaintenanceInfo::defaultMessage;
        // Without retry_after the wait is 3600 seconds, and without a message the default text is
        // used; a missing title stays empty and is not filled in.
        QTest::newRow("only the flag") << QByteArray(R"({"maintenance":true})") << true << fallback << 3600 << false;
        QTest::newRow("all fields") << QByteArray(R"({"maintenance":true,"message":"Upgrading","retry_after":120,
            "title":"Scheduled upgrade"})")
                                    << true << "Upgrading" << 120 << true;
        QTest::newRow("null message and title")
            << QByteArray(R"({"message":null,"title":null,"retry_after":null})") << true << fallback << 3600 << false;
        QTest::newRow("retry_after as text") << QByteArray(R"({"retry_after":"30"})") << false << "" << 0 << false;
        QTest::newRow("retry_after fractional") << QByteArray(R"({"retry_after":1.5})") << false << "" << 0 << false;
        QTest::newRow("message as number") << QByteArray(R"({"message":5})") << false << "" << 0 << false;
        QTest::newRow("title as list") << QByteArray(R"({"title":[]})") << false << "" << 0 << false;
    }
    void maintenanceFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto info = MaintenanceInfo::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(info.has_value(), ok);
        if (!ok)
            return;
        QTEST(info->message(), "message");
        QTEST(info->retryAfter(), "retryAfter");
        QTEST(info->title().has_value(), "hasTitle");
        // No row carries a date, so both dates are empty, and without an end there is no remaining
        // time either.
        QVERIFY(!info->scheduledStart() && !info->scheduledEnd() && !info->timeUntilEnd());
    }

    void maintenanceDates()
    {
        const auto info = MaintenanceInfo::fromJson(parse(R"({"scheduled_start":"2026-12-14T15:05:00Z",
            "scheduled_end":"2026-12-14T17:35:00+01:00"})"));
        // Has to pass before the dates are dereferenced below.
        QVERIFY(info && info->scheduledStart() && info->scheduledEnd());
        QCOMPARE(info->scheduledStart()->toUTC(), QDateTime(QDate(2026, 12, 14), QTime(15, 5), Qt::UTC));
        // The notice gave the time in UTC, but the record holds it as local time, the same moment
        // in another form.
        QCOMPARE(info->scheduledStart()->timeSpec(), Qt::LocalTime);
        // 17:35 at an offset of +01:00 is 16:35 UTC, so the offset in the text must be honoured.
        const QDateTime end = QDateTime(QDate(2026, 12, 14), QTime(16, 35), Qt::UTC);
        QCOMPARE(info->scheduledEnd()->toUTC(), end);
        QCOMPARE(info->timeUntilEnd(end.addSecs(-125)), std::chrono::seconds(125));
        // Ten seconds past the end gives 0, not -10: the remaining time does not go below zero.
        // With no end at all it is empty, as the last check shows.
        QCOMPARE(info->timeUntilEnd(end.addSecs(10)), std::chrono::seconds(0));

        // A date that does not parse (or is not text) is no date, not a failure.
        const auto odd = MaintenanceInfo::fromJson(parse(R"({"scheduled_start":"soon","scheduled_end":42})"));
        QVERIFY(odd && !odd->scheduledStart() && !odd->scheduledEnd() && !odd->timeUntilEnd());
    }

    // Whole numbers come out without a decimal part ("10", not "10.0"), strings without quotes,
    // and null as the word "null" and not as an empty text.
    void textForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QJsonValue(10) << "10";
        QTest::newRow("decimal") << QJsonValue(9.99) << "9.99";
        QTest::newRow("string") << QJsonValue("usdttrc20") << "usdttrc20";
        QTest::newRow("bool") << QJsonValue(true) << "true";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "null";
    }
    void textForm()
    {
        QFETCH(QJsonValue, value);
        QTEST(json::textForm(value), "text");
    }
};

QTEST_GUILESS_MAIN(ModelsTest)
#include "models_test.moc"
