/*
 * Checks the text that CreditDisplay::toTime gives for a credit amount, at half a second a credit.
 * A table feeds one comparing slot row by row, with amounts on both sides of each change of form,
 * at 120 and at 7200 credits. Amounts that are not finite have a slot of their own, since they
 * share one answer.
 */
#include "utils/credit_display.h"

#include <QtTest>

#include <limits>

using velmora::CreditDisplay;

class CreditDisplayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toTime_data();
    void toTime();
    void nonFiniteAmountsReadAsNoTime();
};

void CreditDisplayTest::toTime_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<QString>("expected");

    // Under a minute: plain seconds, rounded down.
    QTest::newRow("zero") << 0.0 << "0s";
    QTest::newRow("one credit is half a second") << 1.0 << "0s";
    QTest::newRow("fraction rounds down") << 59.9 << "29s";
    QTest::newRow("last second form") << 119.0 << "59s";
    // 59.995 seconds: rounding to the nearest would give "60s".
    QTest::newRow("just under a minute") << 119.99 << "59s";
    // From a minute on: minutes and zero-padded seconds.
    QTest::newRow("exactly a minute") << 120.0 << "1m 00s";
    QTest::newRow("a minute, odd credit") << 121.0 << "1m 00s";
    // 245 credits are 122.5 seconds, cut to 122: two minutes and 2 seconds.
    QTest::newRow("padded seconds") << 245.0 << "2m 02s";
    QTest::newRow("two digit seconds") << 238.0 << "1m 59s";
    QTest::newRow("just under an hour") << 7199.0 << "59m 59s";
    // From an hour on: hours and zero-padded minutes, the seconds dropped.
    QTest::newRow("exactly an hour") << 7200.0 << "1h 00m";
    // 3659 whole seconds are an hour and 59 seconds, which do not round up to a minute.
    QTest::newRow("an hour and change") << 7319.0 << "1h 00m";
    QTest::newRow("padded minutes") << 43920.0 << "6h 06m";
    QTest::newRow("two digit minutes") << 43199.0 << "5h 59m";
    // 617283 seconds; the hours run on and never turn into days.
    QTest::newRow("large balance") << 1234567.0 << "171h 28m";
    // Negative amounts round towards minus infinity and stay in seconds.
    QTest::newRow("negative rounds down") << -3.0 << "-2s";
    // A quarter of a second below zero; cutting towards zero would lose the sign.
    QTest::newRow("small negative") << -0.5 << "-1s";
    QTest::newRow("large negative stays seconds") << -500.0 << "-250s";
}

void CreditDisplayTest::toTime()
{
    QFETCH(double, credits);
    QFETCH(QString, expected);
    QCOMPARE(CreditDisplay::toTime(credits), expected);
}

// C++ defines no result for turning these values into an integer, so they need an answer before
// any rounding.
void CreditDisplayTest::nonFiniteAmountsReadAsNoTime()
{
    QCOMPARE(CreditDisplay::toTime(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0s"));
    QCOMPARE(CreditDisplay::toTime(std::numeric_limits<double>::infinity()), QStringLiteral("0s"));
    QCOMPARE(CreditDisplay::toTime(-std::numeric_limits<double>::infinity()), QStringLiteral("0s"));
}

QTEST_GUILESS_MAIN(CreditDisplayTest)
#include "credit_display_test.moc"
