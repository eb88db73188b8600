// The billing page's pure rules: the two records' type rules and display
// texts, the calculator's parsing, conversions, notes and input filter (also
// under a German locale), the reference rates, the instructions' values, the
// currency list and the success dialog's lines.
#include "models/credit_pack.h"
#include "models/payment.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/credit_calculator.h"
#include "screens/billing/payment_instructions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTest>

#include <clocale>

using namespace velmora;

// Checks the billing rules without a window, a server or a shared fixture: each test builds its
// own objects from literals, mostly JSON text, and compares the values they give back. Most tests
// are pairs in which Qt Test runs the slot ending in _data first, to fill a table, then the slot
// of the plain name once per row. A row's JSON goes through parse() into a model or a static
// function of the screen state, and the result is compared with the row's other columns. The only
// state that outlives a statement is the process's locale, which GermanLocale changes and puts
// back. The metatype declaration lets the calculator's field enum be a column of such a table.
Q_DECLARE_METATYPE(CreditCalculatorState::Field)

namespace {

// Stops the whole run when the fixture isn't a JSON object, so a typing slip in a row can't pass
// for a rejection by the model under test. An array at the top level stops it too; lists go
// through packs().
QJsonObject parse(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        qFatal("bad fixture: %s", json);
    return document.object();
}

// Builds the packs through the same fromJson() the pack tests check. value() throws on a pack that
// is refused, so each entry must satisfy the type rules; a price such as "free" is still fine,
// being text. Text that holds no JSON array gives an empty list.
QList<CreditPack> packs(const char *jsonList)
{
    QList<CreditPack> list;
    for (const QJsonValue &item : QJsonDocument::fromJson(jsonList).array())
        list.append(CreditPack::fromJson(item.toObject()).value());
    return list;
}

// Switches the process to a German locale (Qt's default and, where the
// system has it, the C library's numbers) for the life of the guard.
class GermanLocale
{
public:
    // Both old settings are read in the initialiser list, before the body changes anything. The C
    // library may reuse the string setlocale() returns at the next call, so it is copied into a
    // QByteArray rather than kept as a pointer.
    GermanLocale()
        : m_previousQt(QLocale())
        , m_previousC(std::setlocale(LC_NUMERIC, nullptr))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The name of the same locale differs between systems, so the spellings are tried in turn
        // until one is taken. A failed setlocale() returns null and changes nothing: with no
        // German locale installed, only Qt's side of the switch is in force.
        for (const char *name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" }) {
            if (std::setlocale(LC_NUMERIC, name))
                break;
        }
    }
    // Runs also when a failed check returns early from the test, so the German settings don't leak
    // into the rows that follow.
    ~GermanLocale()
    {
        QLocale::setDefault(m_previousQt);
        std::setlocale(LC_NUMERIC, m_previousC.constData());
    }

private:
    QLocale m_previousQt;
    QByteArray m_previousC;
};

} // namespace

// Qt Test finds the tests through the meta-object, calling the private slots in the order they are
// declared. A slot ending in _data isn't run as a test of its own. Column names are looked up as
// text at run time, so a renamed column must be renamed in its QFETCH and QTEST too.
class BillingRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void creditPackFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("priceLabel");
        QTest::addColumn<QString>("time");

        // 75 minutes make 1h 15m, with the seconds left out; the rows below an hour show two-digit
        // seconds, as in 5m 00s, and no time at all is a bare 0s.
        QTest::newRow("full") << QByteArray(R"({"id":"pro","label":"Pro","credits":9000,"price_usd":"59.99",
            "popular":true,"description":"d","streaming_minutes":75})")
                              << true << "$59.99"
                              << "1h 15m";
        QTest::newRow("empty object") << QByteArray("{}") << true << "$0.00"
                                      << "0s";
        // A null counts as a missing field and takes the default, unlike a value of the wrong
        // type, which fails the whole pack in the rows further down.
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"price_usd":null,"popular":null,"credits":null})") << true
                               << "$0.00"
                               << "0s";
        // A numeric price is shown with the digits it has, so 10 gives $10 and not $10.00; the two
        // decimals of $0.00 belong to the default text.
        QTest::newRow("price as number") << QByteArray(R"({"price_usd":10})") << true << "$10"
                                         << "0s";
        QTest::newRow("price as decimal") << QByteArray(R"({"price_usd":9.99})") << true << "$9.99"
                                          << "0s";
        // With zero streaming minutes the time is worked out from the credits at half a second
        // each: 600 credits give 300 seconds, or 5m 00s. The next row shows that minutes above
        // zero take precedence, as 1 credit would otherwise give no more than 0s.
        QTest::newRow("time from credits") << QByteArray(R"({"credits":600,"streaming_minutes":0})") << true << "$0.00"
                                           << "5m 00s";
        QTest::newRow("minutes win over credits")
            << QByteArray(R"({"credits":1,"streaming_minutes":45})") << true << "$0.00"
            << "45m 00s";
        // In the failing rows the last two columns are fillers, since the test returns before it
        // reads them. Qt Test still wants a value for every column.
        QTest::newRow("id as number fails") << QByteArray(R"({"id":3})") << false << ""
                                            << "";
        QTest::newRow("credits as text fails") << QByteArray(R"({"credits":"600"})") << false << ""
                                               << "";
        QTest::newRow("fractional credits fail") << QByteArray(R"({"credits":1.5})") << false << ""
                                                 << "";
        QTest::newRow("popular as text fails") << QByteArray(R"({"popular":"true"})") << false << ""
                                               << "";
        QTest::newRow("minutes as text fail") << QByteArray(R"({"streaming_minutes":"10"})") << false << ""
                                              << "";
    }
    void creditPackFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto pack = CreditPack::fromJson(parse(json.constData()), &error);
        // Comes before any use of the pack: a failed QCOMPARE leaves the function, so the optional
        // is not dereferenced when it is empty. A refused pack must also explain itself through
        // the error text.
        QCOMPARE(pack.has_value(), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QTEST(pack->priceLabel(), "priceLabel");
        QTEST(pack->streamingTime(), "time");
    }

    void paymentFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("paymentId");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("canUpload");

        // The currency is shown in upper case and the timestamp is cut down to its day. The nulls
        // for payment_url and confirmed_at are accepted as absent.
        QTest::newRow("service row") << QByteArray(R"({"payment_id":"pay_1","pack_label":"Pro","amount_usd":"59.99",
            "credits_to_add":9000,"currency":"usdttrc20","status":"confirming","gateway":"crypto",
            "payment_url":null,"created_at":"2025-03-01T10:00:00Z","confirmed_at":null})")
                                     << true << "pay_1"
                                     << "Crypto · USDTTRC20 · 1 Mar 2025" << true << true;
        // A missing status counts as waiting, so the payment is pending, yet without an id there
        // is nothing to upload a proof for. The separators of the detail line stay even where the
        // currency and date are empty.
        QTest::newRow("defaults: waiting, empty id") << QByteArray("{}") << true << ""
                                                     << "Crypto ·  · " << true << false;
        // The id is readable as "42" but upload stays off although the payment is waiting: being
        // pending is not enough, the id must have arrived as text. The next row refuses the text
        // id ".." in the same way.
        QTest::newRow("numeric id kept as text, no upload")
            << QByteArray(R"({"payment_id":42,"status":"waiting"})") << true << "42"
            << "Crypto ·  · " << true << false;
        QTest::newRow("dot-segment id, no upload")
            << QByteArray(R"({"payment_id":"..","status":"confirming"})") << true << ".."
            << "Crypto ·  · " << true << false;
        QTest::newRow("short created_at shown whole")
            << QByteArray(R"({"payment_id":"p","status":"confirmed","created_at":"2025"})") << true << "p"
            << "Crypto ·  · 2025" << false << false;
        // isPending() compares the status exactly as sent, while isEnded() takes EXPIRED like
        // expired, as paymentRowByStatus() checks. Bringing the two into line would change one of
        // these results.
        QTest::newRow("upper-case status is not pending")
            << QByteArray(R"({"payment_id":"p","status":"CONFIRMING"})") << true << "p"
            << "Crypto ·  · " << false << false;
        QTest::newRow("amount as number") << QByteArray(R"({"amount_usd":9.5})") << true << ""
                                          << "Crypto ·  · " << true << false;
        QTest::newRow("pack label as number fails") << QByteArray(R"({"pack_label":1})") << false << ""
                                                    << "" << false << false;
        QTest::newRow("credits as text fail") << QByteArray(R"({"credits_to_add":"10"})") << false << ""
                                              << "" << false << false;
        QTest::newRow("gateway as number fails") << QByteArray(R"({"gateway":1})") << false << ""
                                                 << "" << false << false;
        QTest::newRow("confirmed_at as number fails") << QByteArray(R"({"confirmed_at":5})") << false << ""
                                                      << "" << false << false;
        QTest::newRow("status as list fails") << QByteArray(R"({"status":["waiting"]})") << false << ""
                                              << "" << false << false;
        // The status is missing and so counts as waiting; with the text id "p" that is enough for
        // an upload, and a null label beside two texts does no harm.
        QTest::newRow("wallet fields: texts or null")
            << QByteArray(R"({"payment_id":"p","wallet_address":"TAddr","wallet_label":null,"wallet_network":"TRC20"})")
            << true << "p"
            << "Crypto ·  · " << true << true;
        QTest::newRow("wallet address as number fails") << QByteArray(R"({"wallet_address":7})") << false << ""
                                                        << "" << false << false;
        QTest::newRow("wallet network as object fails") << QByteArray(R"({"wallet_network":{}})") << false << ""
                                                        << "" << false << false;
    }
    void paymentFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto payment = Payment::fromJson(parse(json.constData()), &error);
        QCOMPARE(payment.has_value(), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QTEST(payment->paymentId(), "paymentId");
        QTEST(payment->detailLine(), "detail");
        QTEST(payment->isPending(), "pending");
        QTEST(payment->canUploadProof(), "canUpload");
    }

    // 245 credits at half a second each are 122.5 seconds, shown as 2m 02s: the odd half second is
    // not rounded up. The default-constructed payment must give the same $0.00 as a price that is
    // missing, not an empty amount.
    void paymentRowTexts()
    {
        const auto payment = Payment::fromJson(parse(R"({"amount_usd":9.5,"credits_to_add":245})")).value();
        QCOMPARE(payment.amountLabel(), QStringLiteral("$9.5"));
        QCOMPARE(payment.creditsLabel(), QStringLiteral("+2m 02s"));
        QCOMPARE(Payment().amountLabel(), QStringLiteral("$0.00"));
    }

    // Failed and expired rows bring no credits; a row names its currency.
    void paymentRowByStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("credits");
        QTest::newRow("confirmed") << "confirmed" << false << "+2m 02s";
        QTest::newRow("waiting") << "waiting" << false << "+2m 02s";
        QTest::newRow("failed") << "failed" << true << "No credits";
        QTest::newRow("expired") << "expired" << true << "No credits";
        QTest::newRow("EXPIRED, as the badge reads it") << "EXPIRED" << true << "No credits";
        // A status the rules don't know is not treated as ended, so its credits are still shown.
        // Only failed and expired, in either case, replace them with the words.
        QTest::newRow("unknown") << "refunded" << false << "+2m 02s";
    }
    void paymentRowByStatus()
    {
        QFETCH(QString, status);
        QJsonObject json{ { "credits_to_add", 245 }, { "status", status }, { "currency", "usdttrc20" },
            { "created_at", "2025-03-01T10:00:00Z" } };
        const Payment payment = Payment::fromJson(json).value();
        QTEST(payment.isEnded(), "ended");
        QTEST(payment.creditsLabel(), "credits");
        QCOMPARE(payment.detailLine(), QStringLiteral("Crypto · USDTTRC20 · 1 Mar 2025"));
        // withCurrencyName() is called on a const payment and hands back the one to use; its
        // result must be taken, as the original goes on showing the upper-cased code.
        QCOMPARE(payment.withCurrencyName(QStringLiteral("USDT (TRC20)")).detailLine(),
            QStringLiteral("Crypto · USDT (TRC20) · 1 Mar 2025"));
    }

    // Every row is run under the system's locale and again under a German one
    // (decimal comma, dot as group separator): the results are the same.
    void calculator_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<CreditCalculatorState::Field>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dollars");
        QTest::addColumn<QString>("credits");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("note");

        const auto D = CreditCalculatorState::Dollars;
        const auto C = CreditCalculatorState::Credits;
        const auto M = CreditCalculatorState::Minutes;
        const QString negative = CreditCalculatorState::negativeNote;
        const QString capped = CreditCalculatorState::cappedNote;
        // The texts are plain C strings, which Qt Test turns into QString as they are streamed
        // into a row. The note is a QString from the start because it comes from the calculator's
        // own constants; an empty one compares equal to no note.
        struct Row {
            const char *name;
            CreditCalculatorState::Field field;
            const char *typed, *dollars, *credits, *minutes;
            QString note;
        };
        // Commas are removed before the number is read and the point is the decimal sign:
        // "1.234,5" becomes 1.2345 dollars, so 123 credits and 1.0 minutes. The cap is set by the
        // value in dollars, whichever field was typed: 200,000,000 credits would be two million
        // dollars, so all three fields fall back to the million. 1e307 is a finite number whose
        // product with 100 is not, and it is capped; 1e400 is not finite to begin with and leaves
        // the other fields empty.
        const Row rows[] = {
            { "10 dollars", D, "10", "10", "1000", "8.3", {} },
            { "1,000 credits", C, "1,000", "10.00", "1,000", "8.3", {} },
            { "cleared dollars", D, "", "", "", "", {} },
            { "negative credits are invalid, not 0", C, "-5", "", "-5", "", negative },
            { "negative dollars are invalid", D, "-0.5", "-0.5", "", "", negative },
            { "letters in minutes", M, "abc", "", "", "abc", {} },
            { "1e400 is not finite", D, "1e400", "1e400", "", "", {} },
            { "1 minute", M, "1", "1.20", "120", "1", {} },
            { "0.4 credits round to zero, not empty", C, "0.4", "0.00", "0.4", "0.0", {} },
            { "decimal comma is dropped: 1,5 reads 15", D, "1,5", "1,5", "1500", "12.5", {} },
            { "spaces around", C, "  240  ", "2.40", "  240  ", "2.0", {} },
            { "exponent", D, "1e2", "1e2", "10000", "83.3", {} },
            { "leading point", D, ".5", ".5", "50", "0.4", {} },
            { "a million dollars is not capped", D, "1,000,000", "1,000,000", "100000000", "833333.3", {} },
            { "over a million dollars is capped", D, "1000000.01", "1000000.00", "100000000", "833333.3", capped },
            { "credits worth over a million are capped", C, "200,000,000", "1000000.00", "100000000", "833333.3",
                capped },
            { "minutes worth over a million are capped", M, "99999999", "1000000.00", "100000000", "833333.3", capped },
            { "a product past the largest double is capped", D, "1e307", "1000000.00", "100000000", "833333.3",
                capped },
            { "NaN is not a number", D, "NaN", "NaN", "", "", {} },
            { "German digit grouping is not read as such", D, "1.234,5", "1.234,5", "123", "1.0", {} },
        };
        // Prefixing the German rows keeps the names apart, so a failure tells which of the two
        // locales it came from.
        for (bool german : { false, true }) {
            for (const Row &row : rows) {
                QTest::addRow("%s%s", german ? "de: " : "", row.name)
                    << german << row.field << row.typed << row.dollars << row.credits << row.minutes << row.note;
            }
        }
    }
    void calculator()
    {
        QFETCH(bool, german);
        QFETCH(CreditCalculatorState::Field, field);
        QFETCH(QString, typed);

        // The guard is made only for German rows, but lives in the function's scope rather than in
        // the if, so it covers the calculator's construction, the edit and all the comparisons.
        std::optional<GermanLocale> locale;
        if (german)
            locale.emplace();
        CreditCalculatorState calc;
        calc.edit(field, typed);
        QCOMPARE(calc.lastEdited(), field);
        QTEST(calc.dollarsText(), "dollars");
        QTEST(calc.creditsText(), "credits");
        QTEST(calc.minutesText(), "minutes");
        QTEST(calc.note(), "note");
        // Only the negative note goes with the invalid state. Letters, empty input and a capped
        // value must leave it off, even though letters and empty input give no conversion either.
        QCOMPARE(calc.invalid(), calc.note() == CreditCalculatorState::negativeNote);
    }

    // What can be typed into an input at all (each keystroke and each paste
    // is checked as the text it would make).
    void calculatorInputFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("digits") << "1200" << true;
        QTest::newRow("thousands") << "1,200,000" << true;
        QTest::newRow("one point") << "12.50" << true;
        QTest::newRow("leading point") << ".5" << true;
        QTest::newRow("leading minus (read as invalid)") << "-5" << true;
        QTest::newRow("a second point") << "1.2.3" << false;
        QTest::newRow("a letter") << "12a" << false;
        QTest::newRow("an exponent") << "1e5" << false;
        QTest::newRow("a minus inside") << "5-" << false;
        QTest::newRow("a space") << "1 000" << false;
        QTest::newRow("a comma after the point") << "1.2,5" << false;
    }
    void calculatorInputFilter()
    {
        QFETCH(QString, text);
        CalcInputValidator validator;
        // validate() takes both arguments by reference, so they have to be variables. Anything but
        // Acceptable counts as refused here, so a state of Intermediate for a half-typed text such
        // as a lone minus would not meet a row that expects true.
        int position = int(text.size());
        QTEST(validator.validate(text, position) == QValidator::Acceptable, "accepted");
    }

    // The rate strip shows the figures the conversion uses.
    void rateStripMatchesTheConversion()
    {
        CreditCalculatorState calc;
        // 1200 / 9.99 is about 120.12 credits to the dollar. Ten dollars give 1201.2, shown as
        // 1201; a rate first rounded to the 120 that one dollar shows would give 1200. That is why
        // the strip carries the decimals.
        calc.setCreditsPerDollar(1200 / 9.99);
        calc.setSecondsPerCredit(0.5);
        calc.edit(CreditCalculatorState::Dollars, QStringLiteral("10"));
        QCOMPARE(calc.creditsText(), QStringLiteral("1201"));
        QCOMPARE(calc.dollarRate(), QStringLiteral("= 120.12 credits"));
        calc.edit(CreditCalculatorState::Dollars, QStringLiteral("1"));
        QCOMPARE(calc.creditsText(), QStringLiteral("120")); // 120.12, shown whole
        QCOMPARE(calc.hundredCreditsRate(), QStringLiteral("= 50s"));
        // A minute takes 60 / 0.5 = 120 credits, which at 120.12 to the dollar cost 0.999 dollars,
        // rounded to $1.00.
        QCOMPARE(calc.minuteRate(), QStringLiteral("= $1.00"));
        // 100 credits now last 12.5 seconds: the fraction is kept here, whereas 50 is shown
        // without a decimal.
        calc.setSecondsPerCredit(0.125);
        QCOMPARE(calc.hundredCreditsRate(), QStringLiteral("= 12.5s"));
    }

    void calculatorStartsAtTenDollarsAndTapsMoveOnlyTheHighlight()
    {
        CreditCalculatorState calc;
        QCOMPARE(calc.lastEdited(), CreditCalculatorState::Dollars);
        QCOMPARE(calc.dollarsText(), QStringLiteral("10"));
        QCOMPARE(calc.creditsText(), QStringLiteral("1000"));
        QCOMPARE(calc.minutesText(), QStringLiteral("8.3"));
        QCOMPARE(calc.dollarRate(), QStringLiteral("= 100 credits"));
        QCOMPARE(calc.hundredCreditsRate(), QStringLiteral("= 50s"));
        QCOMPARE(calc.minuteRate(), QStringLiteral("= $1.20"));

        // Activating a field changes only which one counts as last edited. It must not convert
        // again, or the 10 dollars would be recalculated from the rounded 8.3 minutes and drift to
        // 9.96.
        calc.activate(CreditCalculatorState::Minutes);
        QCOMPARE(calc.lastEdited(), CreditCalculatorState::Minutes);
        QCOMPARE(calc.dollarsText(), QStringLiteral("10"));
        QCOMPARE(calc.creditsText(), QStringLiteral("1000"));

        // New rates change the strip at once, the inputs only on the next edit.
        calc.setCreditsPerDollar(120);
        calc.setSecondsPerCredit(0.25);
        QCOMPARE(calc.dollarRate(), QStringLiteral("= 120 credits"));
        QCOMPARE(calc.hundredCreditsRate(), QStringLiteral("= 25s"));
        // At 0.25 seconds each a minute takes 240 credits, and at 120 to the dollar that is $2.00.
        // The edit further down then gives 1 dollar, 120 credits, 30 seconds, 0.5 minutes.
        QCOMPARE(calc.minuteRate(), QStringLiteral("= $2.00"));
        QCOMPARE(calc.creditsText(), QStringLiteral("1000"));
        calc.edit(CreditCalculatorState::Dollars, QStringLiteral("1"));
        QCOMPARE(calc.creditsText(), QStringLiteral("120"));
        QCOMPARE(calc.minutesText(), QStringLiteral("0.5"));
    }

    void referenceRates_data()
    {
        QTest::addColumn<QByteArray>("packs");
        QTest::addColumn<double>("creditsPerDollar");
        QTest::addColumn<double>("secondsPerCredit");

        // These fallback rates equal the ones a new calculator starts with, so an empty pack list
        // leaves the figures as they were.
        QTest::newRow("no packs") << QByteArray("[]") << 100.0 << 0.5;
        // The lowest price decides, neither the order in the list nor the price per credit: the
        // 59.99 pack gives more credits per dollar but is not chosen. From the other, 10 minutes
        // are 600 seconds, over 1200 credits 0.5 each.
        QTest::newRow("cheapest pack") << QByteArray(R"([
            {"credits":9000,"price_usd":"59.99","streaming_minutes":75},
            {"credits":1200,"price_usd":"9.99","streaming_minutes":10}])")
                                       << 1200 / 9.99 << 0.5;
        // Prices are compared as numbers, so "10" and "10.00" tie. The first pack gives 100
        // credits per dollar and 600 / 1000 = 0.6 seconds; taking the second would give 200 and
        // 0.3.
        QTest::newRow("equal prices: the first wins") << QByteArray(R"([
            {"credits":1000,"price_usd":"10","streaming_minutes":10},
            {"credits":2000,"price_usd":"10.00","streaming_minutes":10}])")
                                                      << 100.0 << 0.6;
        // Only the last pack has credits, minutes and a finite price above zero: 300 / 5 = 60
        // credits per dollar and 600 / 300 = 2 seconds each. The two packs without credits or
        // minutes cost less, so they would win if they weren't left out first.
        QTest::newRow("ineligible packs are skipped") << QByteArray(R"([
            {"credits":0,"price_usd":"1","streaming_minutes":10},
            {"credits":100,"price_usd":"1","streaming_minutes":0},
            {"credits":100,"price_usd":"free","streaming_minutes":10},
            {"credits":100,"price_usd":"$1","streaming_minutes":10},
            {"credits":100,"price_usd":"0","streaming_minutes":10},
            {"credits":100,"price_usd":"1e400","streaming_minutes":10},
            {"credits":300,"price_usd":"5","streaming_minutes":10}])")
                                                      << 60.0 << 2.0;
        QTest::newRow("numeric price") << QByteArray(R"([{"credits":500,"price_usd":5,"streaming_minutes":5}])")
                                       << 100.0 << 0.6;
    }
    void referenceRates()
    {
        QFETCH(QByteArray, packs);
        // The fetched column is a local variable named packs and hides the helper of that name,
        // hence the leading colons.
        const auto rates = BillingScreenState::referenceRates(::packs(packs.constData()));
        QTEST(rates.creditsPerDollar, "creditsPerDollar");
        QTEST(rates.secondsPerCredit, "secondsPerCredit");
    }

    // Qt Test checks each value's type against its column, so the credits are written as qint64
    // and the balances as doubles, 0.0 included.
    void successDialogLines_data()
    {
        QTest::addColumn<qint64>("credits"); // -1: not known
        QTest::addColumn<double>("balance"); // -1: not known
        QTest::addColumn<QString>("creditsLine");
        QTest::addColumn<QString>("balanceLine");

        // The two halves of the line round differently: 987.6 credits are 493.8 seconds, cut to 8m
        // 13s, while the credit count is rounded to 988.
        QTest::newRow("42 added, 987.6") << qint64(42) << 987.6 << "+42 credits added"
                                         << "Balance: 8m 13s  ·  988 cr";
        QTest::newRow("zero") << qint64(0) << 0.0 << "+0 credits added"
                              << "Balance: 0s  ·  0 cr";
        QTest::newRow("half rounds up") << qint64(4200) << 4200.5 << "+4200 credits added"
                                        << "Balance: 35m 00s  ·  4201 cr";
        QTest::newRow("nothing known: no guess") << qint64(-1) << -1.0 << "Credits added"
                                                 << "";
    }
    void successDialogLines()
    {
        QFETCH(qint64, credits);
        QFETCH(double, balance);
        // The table's -1 becomes an empty optional here, so zero stays a known figure: it reads
        // "+0 credits added", while an unknown one drops the number.
        QTEST(
            BillingScreenState::creditsAddedLine(credits >= 0 ? std::optional(credits) : std::nullopt), "creditsLine");
        QTEST(BillingScreenState::balanceLine(balance >= 0 ? std::optional(balance) : std::nullopt), "balanceLine");
    }

    void instructions_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("walletLabel");
        QTest::addColumn<QString>("credits");
        QTest::addColumn<QString>("paymentId");
        QTest::addColumn<QString>("address");

        QTest::newRow("full") << QByteArray(R"({"statusCode":201,"payment_id":"pay_1","amount_usd":"29.99",
            "currency":"usdttrc20","credits":4200,"wallet_address":"TAddr","wallet_label":"USDT TRC20 address",
            "wallet_network":"TRC20"})")
                              << "$29.99 USD"
                              << "TRC20"
                              << "USDT TRC20 address"
                              << "4200 credits"
                              << "#pay_1"
                              << "TAddr";
        // With neither network nor label, the currency stands in for both, in lower case for the
        // network and in upper case for the label. Missing amounts and credits leave a gap in the
        // text and are not turned into 0.
        QTest::newRow("no network, no label") << QByteArray(R"({"payment_id":"p","currency":"USDTTRC20"})") << "$ USD"
                                              << "usdttrc20"
                                              << "USDTTRC20"
                                              << " credits"
                                              << "#p"
                                              << "";
        // An empty network counts as none, and the label comes before the currency code as its
        // replacement.
        QTest::newRow("empty network shows the label")
            << QByteArray(R"({"payment_id":"p","currency":"btc","wallet_network":"","wallet_label":"BTC address"})")
            << "$ USD"
            << "BTC address"
            << "BTC address"
            << " credits"
            << "#p"
            << "";
        // The test passes "Eth" as the chosen currency, which is used when the answer has none,
        // and its case is changed like that of a currency from the answer. The nulls in the next
        // row fall back the same way.
        QTest::newRow("no currency: the chosen one") << QByteArray(R"({"payment_id":"p","amount_usd":10})") << "$10 USD"
                                                     << "eth"
                                                     << "ETH"
                                                     << " credits"
                                                     << "#p"
                                                     << "";
        QTest::newRow("nulls") << QByteArray(R"({"payment_id":null,"currency":null,"wallet_address":null,
            "wallet_label":null,"wallet_network":null,"credits":null})")
                               << "$ USD"
                               << "eth"
                               << "ETH"
                               << " credits"
                               << "#"
                               << "";
    }
    void instructions()
    {
        QFETCH(QByteArray, result);
        const auto shown = PaymentInstructions::fromResult(parse(result.constData()), QStringLiteral("Eth"));
        QTEST(shown.amountLine(), "amount");
        QTEST(shown.networkLine(), "network");
        QTEST(shown.walletLabel(), "walletLabel");
        QTEST(shown.creditsLine(), "credits");
        QTEST(shown.paymentIdLine(), "paymentId");
        QTEST(shown.address(), "address");
    }

    // Where the answer names no network or label, the currency's name stands in.
    void instructionsNameTheCurrency()
    {
        // The third argument is a display name, and it is shown as given: it goes ahead of the
        // code in both lines and its case is not changed.
        const auto fromCreation = PaymentInstructions::fromResult(parse(R"({"payment_id":"p","currency":"usdttrc20"})"),
            QStringLiteral("btc"), QStringLiteral("USDT (TRC20)"));
        QCOMPARE(fromCreation.networkLine(), QStringLiteral("USDT (TRC20)"));
        QCOMPARE(fromCreation.walletLabel(), QStringLiteral("USDT (TRC20)"));
        // The lookup ignores case, so USDTTRC20 finds the lower-case id. An entry with an empty
        // label and a currency that isn't listed both end as the code in upper case.
        const QList<BillingScreenState::Currency> accepted{ { "usdttrc20", "USDT (TRC20)" }, { "xmr", "" } };
        QCOMPARE(
            BillingScreenState::currencyName(accepted, QStringLiteral("USDTTRC20")), QStringLiteral("USDT (TRC20)"));
        QCOMPARE(BillingScreenState::currencyName(accepted, QStringLiteral("xmr")), QStringLiteral("XMR"));
        QCOMPARE(BillingScreenState::currencyName(accepted, QStringLiteral("btc")), QStringLiteral("BTC"));

        // A pending payment of the history: the same values, from its row.
        const Payment row = Payment::fromJson(parse(R"({"payment_id":"pay_h","amount_usd":"29.99",
            "credits_to_add":4200,"currency":"usdttrc20","wallet_address":"TAddr","wallet_network":null})"))
                                .value()
                                .withCurrencyName(QStringLiteral("USDT (TRC20)"));
        // The display name travels inside the row, so withCurrencyName() has to come before this
        // call. The row has a null network and no wallet label, which leaves the name to fill both
        // lines.
        const auto fromRow = PaymentInstructions::fromPayment(row);
        QCOMPARE(fromRow.amountLine(), QStringLiteral("$29.99 USD"));
        QCOMPARE(fromRow.creditsLine(), QStringLiteral("4200 credits"));
        QCOMPARE(fromRow.paymentIdLine(), QStringLiteral("#pay_h"));
        QCOMPARE(fromRow.address(), QStringLiteral("TAddr"));
        QCOMPARE(fromRow.networkLine(), QStringLiteral("USDT (TRC20)"));
        QCOMPARE(fromRow.walletLabel(), QStringLiteral("USDT (TRC20)"));
    }

    void currencyEntries_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("ids");

        // Only the crypto list is read, so usd does not appear, and a null label doesn't cost eth
        // its place.
        QTest::newRow("two") << QByteArray(R"({"crypto":[{"id":"btc","label":"Bitcoin"},{"id":"eth","label":null}],
            "fiat":[{"id":"usd"}]})")
                             << true << QStringList{ "btc", "eth" };
        // An entry without a usable id is dropped quietly, but one of the wrong type, as in the
        // last rows, fails the whole list. A missing or null crypto list is a valid, empty answer.
        QTest::newRow("empty ids dropped")
            << QByteArray(R"({"crypto":[{"id":""},{"label":"x"},{"id":null}]})") << true << QStringList{};
        QTest::newRow("no crypto") << QByteArray(R"({"fiat":[]})") << true << QStringList{};
        QTest::newRow("crypto null") << QByteArray(R"({"crypto":null})") << true << QStringList{};
        QTest::newRow("crypto not a list") << QByteArray(R"({"crypto":{}})") << false << QStringList{};
        QTest::newRow("entry not an object") << QByteArray(R"({"crypto":["btc"]})") << false << QStringList{};
        QTest::newRow("id not a text") << QByteArray(R"({"crypto":[{"id":1}]})") << false << QStringList{};
    }
    void currencyEntries()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        const auto entries = BillingScreenState::currencyEntries(parse(body.constData()));
        QCOMPARE(entries.has_value(), ok);
        if (!ok)
            return;
        QStringList ids;
        for (const auto &entry : *entries)
            ids.append(entry.id);
        QTEST(ids, "ids");
    }
};

// This main creates a QCoreApplication only, so a test that needs windows or widgets can't be
// added without another macro. The include after it is needed because the Q_OBJECT class is
// declared in a source file: without it the meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(BillingRulesTest)
#include "billing_rules_test.moc"
