// The pure rules of the workspace pages: the chart's scale and geometry, the
// usage table's page count, the cells and labels the pages
// derive from service records, the API key record and the key dates.
#include "models/api_key.h"
#include "models/json_fields.h"
#include "screens/dashboard/chart_scale.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/keys/api_keys_screen.h"
#include "screens/usage/usage_screen.h"
#include "theme/palette.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velmora;

namespace {
// Malformed JSON or a non-object gives an empty object without an error, so a typo in a row looks
// like absent fields.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// Checks pure functions behind the workspace pages by feeding them literal values or small JSON
// texts and comparing the results. Table-driven tests take their rows from the _data function of
// the same name; QTEST compares a result with the named column of the current row. JSON rows pass
// through parse() first. The functions under test are called directly or through static members,
// so no page or window is created and the tests share no state.
class WorkspaceRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- chart ------------------------------------------------------------

    void chartScale_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("labels"); // bottom to top
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");

        // Thirty values from 0 to 29 * 17.5 = 507.5.
        QList<double> month;
        for (int day = 0; day < 30; ++day)
            month.append(day * 17.5);
        // Without points the axis still spans 0 to 1, which keeps the division by its span
        // defined.
        QTest::newRow("no points") << QList<double>() << QStringList{ "0", "1" } << 0.0 << 1.0;
        // The axis starts at zero, not at the smallest value, and ends on the first whole step at
        // or above the largest: 42 with steps of 20 gives 60.
        QTest::newRow("one point") << QList<double>{ 42 } << QStringList{ "0", "20", "40", "60" } << 0.0 << 60.0;
        QTest::newRow("30 points, 0 to 507.5") << month << QStringList{ "0", "200", "400", "600" } << 0.0 << 600.0;
        // A span of zero would leave nothing to divide by, so equal zeros get the same 0 to 1 axis
        // as an empty list.
        QTest::newRow("all zeros") << QList<double>(30, 0.0) << QStringList{ "0", "1" } << 0.0 << 1.0;
        // The step does not drop below 1 here, so 2.5 rounds up to a top of 3.
        QTest::newRow("fractions stay on whole ticks")
            << QList<double>{ 0.2, 0.9, 2.5 } << QStringList{ "0", "1", "2", "3" } << 0.0 << 3.0;
        // The lower end is rounded outwards too: -3 with steps of 5 gives -5.
        QTest::newRow("negative values reach below zero")
            << QList<double>{ -3, 4, 10 } << QStringList{ "-5", "0", "5", "10" } << -5.0 << 10.0;
        // Zero stays on the axis as its upper end even though no value reaches it.
        QTest::newRow("only negative values")
            << QList<double>{ -12, -1 } << QStringList{ "-15", "-10", "-5", "0" } << -15.0 << 0.0;
        QTest::newRow("large figures") << QList<double>{ 12000, 38000 }
                                       << QStringList{ "0", "10000", "20000", "30000", "40000" } << 0.0 << 40000.0;
    }
    void chartScale()
    {
        QFETCH(QList<double>, values);
        const ChartScale scale(values);
        QTEST(scale.labels(), "labels");
        QTEST(scale.minimum(), "minimum");
        QTEST(scale.maximum(), "maximum");
        // Every value lies inside the plot.
        for (const double value : values) {
            // The result is measured from the top of a plot 200 high, so the maximum maps to 0 and
            // the minimum to 200.
            const double y = scale.yFor(value, 200);
            QVERIFY2(y >= 0 && y <= 200, qPrintable(QString::number(value)));
        }
    }

    void chartGeometry()
    {
        // No points: nothing to draw.
        QVERIFY(ChartScale(QList<double>()).linePoints(300, 200).isEmpty());
        QVERIFY(ChartScale(QList<double>()).areaPoints(300, 200).isEmpty());

        // One point: a level line across the plot at its value.
        const ChartScale single(QList<double>{ 35 }); // axis 0..40
        // The height is (40 - 35) / 40 * 200 = 25 from the top. The value is given twice, at both
        // edges, because one point would not make a line.
        QCOMPARE(single.linePoints(300, 200), (QList<QPointF>{ { 0, 25 }, { 300, 25 } }));

        // Thirty points spread evenly from edge to edge; the area closes
        // along the bottom.
        QList<double> month(30, 5.0);
        // Only the ends differ from 5, so the first, second and last points fall on the bottom,
        // middle and top of the axis.
        month[0] = 0;
        month[29] = 10;
        const ChartScale scale(month); // axis 0..10
        // Thirty points have 29 gaps, and 290 / 29 puts them exactly 10 apart.
        const QList<QPointF> line = scale.linePoints(290, 100);
        QCOMPARE(line.size(), 30);
        QCOMPARE(line.first(), QPointF(0, 100));
        QCOMPARE(line.at(1), QPointF(10, 50));
        QCOMPARE(line.last(), QPointF(290, 0));
        const QList<QPointF> area = scale.areaPoints(290, 100);
        // The 30 line points are followed by two bottom corners and a repeat of the first point:
        // 30 + 2 + 1 = 33.
        QCOMPARE(area.size(), 33);
        // The right corner has to come before the left one; swapped, the outline would cross
        // itself.
        QCOMPARE(area.at(30), QPointF(290, 100));
        QCOMPARE(area.at(31), QPointF(0, 100));
        QCOMPARE(area.last(), area.first());
    }

    void parseNum_data()
    {
        QTest::addColumn<QByteArray>("json"); // {"v": ...}, or {} for absent
        QTest::addColumn<double>("number");

        // Looking up a missing key gives an undefined value, which counts as 0 just as null does.
        QTest::newRow("absent") << QByteArray("{}") << 0.0;
        QTest::newRow("null") << QByteArray(R"({"v":null})") << 0.0;
        QTest::newRow("number") << QByteArray(R"({"v":12.5})") << 12.5;
        QTest::newRow("negative number") << QByteArray(R"({"v":-3})") << -3.0;
        QTest::newRow("numeric text") << QByteArray(R"({"v":"12.5"})") << 12.5;
        // Spaces around the number are ignored.
        QTest::newRow("numeric text with spaces") << QByteArray(R"({"v":" 7 "})") << 7.0;
        QTest::newRow("other text") << QByteArray(R"({"v":"a lot"})") << 0.0;
        QTest::newRow("empty text") << QByteArray(R"({"v":""})") << 0.0;
        // NaN and the infinities count as 0 in any of these spellings, because one such value
        // would spread through later arithmetic.
        QTest::newRow("NaN text") << QByteArray(R"({"v":"NaN"})") << 0.0;
        QTest::newRow("nan text") << QByteArray(R"({"v":"nan"})") << 0.0;
        QTest::newRow("infinity text") << QByteArray(R"({"v":"Infinity"})") << 0.0;
        QTest::newRow("inf text") << QByteArray(R"({"v":"-inf"})") << 0.0;
        // 1e400 is beyond the range of a double, which ends near 1.8e308; it becomes 0, not
        // infinity.
        QTest::newRow("overflowing text") << QByteArray(R"({"v":"1e400"})") << 0.0;
        // A flag is not a number: true gives 0, not 1. The list below is not unwrapped either.
        QTest::newRow("bool") << QByteArray(R"({"v":true})") << 0.0;
        QTest::newRow("list") << QByteArray(R"({"v":[1]})") << 0.0;
    }
    void parseNum()
    {
        QFETCH(QByteArray, json);
        // The namespace is needed: inside this class the plain name finds the test slot, which
        // takes no arguments.
        QTEST(velmora::parseNum(parse(json).value(u"v")), "number");
    }

    // ---- dashboard ----------------------------------------------------------

    void dashboardFailure_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure"); // empty: a success

        QTest::newRow("200") << QByteArray(R"({"statusCode":200,"plan":"pro"})") << "";
        // With neither error nor detail present, the message is built from the status code.
        QTest::newRow("500 without text") << QByteArray(R"({"statusCode":500})") << "Server returned HTTP 500";
        // When both texts are present, error wins over detail.
        QTest::newRow("403 with error") << QByteArray(R"({"statusCode":403,"error":"Forbidden.","detail":"x"})")
                                        << "Forbidden.";
        // A status of 200 does not make a success by itself; a detail text still turns the reply
        // into a failure.
        QTest::newRow("200 with detail") << QByteArray(R"({"statusCode":200,"detail":"Slow down."})") << "Slow down.";
        // A null error counts as absent, so the search goes on to detail.
        QTest::newRow("null error falls to detail")
            << QByteArray(R"({"statusCode":400,"error":null,"detail":"Bad page."})") << "Bad page.";
        // A structured error is shown as compact JSON, so its content is not lost.
        QTest::newRow("error that is not text")
            << QByteArray(R"({"statusCode":400,"error":{"page":"bad"}})") << R"({"page":"bad"})";
    }
    void dashboardFailure()
    {
        QFETCH(QByteArray, reply);
        QTEST(DashboardScreenState::failureOf(parse(reply)), "failure");
    }

    void rowLooks_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("dashboardLabel");
        QTest::addColumn<QString>("usageLabel");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("tone");

        // The dashboard also uses this label for endpoints it does not know.
        const QString image = QStringLiteral("Image Generation");
        QTest::newRow("stream") << "realtime_token"
                                << "Realtime Stream"
                                << "Realtime Stream"
                                << "live_tv" << Palette::accent();
        QTest::newRow("video") << "queue_video"
                               << "Video Generation"
                               << "Video Generation"
                               << "videocam" << Palette::success();
        QTest::newRow("image") << "queue_image" << image << image << "image" << Palette::accent();
        // The two pages differ here: the dashboard falls back to the image label, while the usage
        // page shows the endpoint's own name. Icon and tone fall back to those of an image on
        // both.
        QTest::newRow("unknown") << "upscale" << image << "upscale"
                                 << "image" << Palette::accent();
        QTest::newRow("empty") << "" << image << ""
                               << "image" << Palette::accent();
    }
    void rowLooks()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, icon);
        QFETCH(QColor, tone);
        // Both lookups get the same endpoint, and one icon and one tone column serve both, so a
        // change to either page alone fails here.
        const auto dashboard = DashboardScreenState::lookFor(endpoint);
        const auto usage = UsageScreenState::lookFor(endpoint);
        QTEST(dashboard.label, "dashboardLabel");
        QTEST(usage.label, "usageLabel");
        QCOMPARE(dashboard.iconName, icon);
        QCOMPARE(usage.iconName, icon);
        QCOMPARE(dashboard.tone, tone);
        QCOMPARE(usage.tone, tone);
    }

    // ---- usage --------------------------------------------------------------

    void totalPages_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pages");

        // An empty log still has one page, so the page number never has a range of zero.
        QTest::newRow("empty log") << 0 << 1;
        QTest::newRow("one record") << 1 << 1;
        QTest::newRow("20") << 20 << 1;
        // Pages hold 20 records and a partly filled one counts: 21 / 20 rounds up to 2.
        QTest::newRow("21") << 21 << 2;
        QTest::newRow("140") << 140 << 7;
        QTest::newRow("141") << 141 << 8;
        // The last count that fits exactly: 999 * 20 = 19980.
        QTest::newRow("19980") << 19980 << 999;
        // One more record would need page 1000, and the result stays at 999.
        QTest::newRow("19981 is capped") << 19981 << 999;
        QTest::newRow("50000 is capped") << 50000 << 999;
    }
    void totalPages()
    {
        QFETCH(int, records);
        QTEST(UsageScreenState::totalPagesFor(records), "pages");
    }

    // The date column in the client's one format; what is no text shows nothing.
    void dateCell_data()
    {
        QTest::addColumn<QJsonValue>("timestamp");
        QTest::addColumn<QString>("cell");

        // The expected hour is the one written in the UTC stamp. A conversion to local time would
        // break this row wherever the zone has another offset.
        QTest::newRow("ISO in Z") << QJsonValue("2025-03-05T14:30:00Z") << "5 Mar 2025, 14:30";
        // Without a time in the input none is shown, not even 00:00.
        QTest::newRow("date only") << QJsonValue("2025-03-05") << "5 Mar 2025";
        // Text that cannot be read as a date is passed through, so the user still sees what the
        // service sent.
        QTest::newRow("not a date unchanged") << QJsonValue("yesterday") << "yesterday";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
        // A number is not interpreted as a time stamp; the cell stays empty.
        QTest::newRow("not text") << QJsonValue(1741185000) << "";
    }
    void dateCell()
    {
        QFETCH(QJsonValue, timestamp);
        QTEST(UsageScreenState::dateCell(timestamp), "cell");
    }

    // ---- API keys -----------------------------------------------------------

    void apiKeyFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("everUsed");

        // The raw string runs over two lines; the break falls between members, where JSON allows
        // white space.
        QTest::newRow("full") << QByteArray(R"({"id":7,"name":"CI","prefix":"vk_ab12cd34",
            "created_at":"2025-03-05T14:30:00Z","last_used_at":"2025-03-06T08:00:00Z"})")
                              << true << qint64(7) << "CI"
                              << "vk_ab12cd34" << true;
        // Only the id is required. The name falls back to "My Key", the prefix to empty text, and
        // the last use stays unset.
        QTest::newRow("only id") << QByteArray(R"({"id":3})") << true << qint64(3) << "My Key"
                                 << "" << false;
        QTest::newRow("nulls take defaults")
            << QByteArray(R"({"id":3,"name":null,"last_used_at":null})") << true << qint64(3) << "My Key"
            << "" << false;
        // The key is accepted, but the prefix is not derived from it and stays empty.
        QTest::newRow("with its full key")
            << QByteArray(R"({"id":4,"name":"n","key":"vk_secret"})") << true << qint64(4) << "n"
            << "" << false;
        // Failing rows fill the remaining columns with placeholders that the test does not read.
        QTest::newRow("id as text fails") << QByteArray(R"({"id":"7"})") << false << qint64(0) << ""
                                          << "" << false;
        // The id must be a whole number; 7.5 is rejected, not cut to 7.
        QTest::newRow("fractional id fails") << QByteArray(R"({"id":7.5})") << false << qint64(0) << ""
                                             << "" << false;
        QTest::newRow("name as number fails") << QByteArray(R"({"id":1,"name":5})") << false << qint64(0) << ""
                                              << "" << false;
        // The key is optional, but its type is checked when it is present.
        QTest::newRow("key that is not text fails") << QByteArray(R"({"id":1,"key":123})") << false << qint64(0) << ""
                                                    << "" << false;
        // Zero does not stand for "never used"; only null or a missing field does.
        QTest::newRow("last use as number fails")
            << QByteArray(R"({"id":1,"last_used_at":0})") << false << qint64(0) << ""
            << "" << false;
    }
    void apiKeyFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto key = ApiKey::fromJson(parse(json), &error);
        QCOMPARE(key.has_value(), ok);
        // A failed parse leaves no key to read, so the test ends once it has seen an error text.
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QTEST(key->id(), "id");
        QTEST(key->name(), "name");
        QTEST(key->prefix(), "prefix");
        // Only the presence of a last use is compared, not its date.
        QTEST(key->lastUsedAt().has_value(), "everUsed");
    }

    void maskedKeyHasSixteenBullets()
    {
        // The count is fixed, so the masked text does not reveal how long the hidden part is.
        const QString bullets(16, QChar(0x2022));
        QCOMPARE(ApiKeysScreenState::maskedKey(QStringLiteral("vk_ab12cd34")), QStringLiteral("vk_ab12cd34") + bullets);
        // Without a prefix the bullets stand alone.
        QCOMPARE(ApiKeysScreenState::maskedKey(QString()), bullets);
    }
};

// Runs the tests under a QCoreApplication, without a display. The include below must stay after
// the class, since the generated code needs its full definition.
QTEST_GUILESS_MAIN(WorkspaceRulesTest)
#include "workspace_rules_test.moc"
