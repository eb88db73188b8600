#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The value calculator: three linked inputs (dollars, credits, streaming
// minutes) converted at the two rates the billing page hands it, and the
// reference rates shown under them.
//
// The input being worked in (lastEdited) keeps exactly what was typed; the
// other two are rewritten from it on every change. A negative amount is
// invalid (the others empty, a note says so); an amount worth more than a
// million dollars is capped there, the typed input included, with a note. The calculator does not
// recompute when the rates change: only the rate strip follows them. Made in
// QML, it starts from 10 dollars at the rates it was created with (the page
// makes a new one after each load).
class CreditCalculatorState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(double creditsPerDollar READ creditsPerDollar WRITE setCreditsPerDollar NOTIFY ratesChanged)
    Q_PROPERTY(double secondsPerCredit READ secondsPerCredit WRITE setSecondsPerCredit NOTIFY ratesChanged)
    Q_PROPERTY(Field lastEdited READ lastEdited NOTIFY lastEditedChanged)
    Q_PROPERTY(QString dollarsText READ dollarsText NOTIFY textsChanged)
    Q_PROPERTY(QString creditsText READ creditsText NOTIFY textsChanged)
    Q_PROPERTY(QString minutesText READ minutesText NOTIFY textsChanged)
    // Why the values are not what was typed (negative, capped); empty else.
    Q_PROPERTY(QString note READ note NOTIFY textsChanged)
    Q_PROPERTY(bool invalid READ invalid NOTIFY textsChanged)
    // The rate strip's lower texts: "= 100 credits", "= 50s", "= $1.20",
    // with the figures the conversion uses ("= 120.12 credits", not a
    // rounded 120 beside $10 giving 1201).
    Q_PROPERTY(QString dollarRate READ dollarRate NOTIFY ratesChanged)
    Q_PROPERTY(QString hundredCreditsRate READ hundredCreditsRate NOTIFY ratesChanged)
    Q_PROPERTY(QString minuteRate READ minuteRate NOTIFY ratesChanged)

public:
    enum Field { Dollars, Credits, Minutes };
    Q_ENUM(Field)

    static constexpr double defaultCreditsPerDollar = 100.0;
    static constexpr double defaultSecondsPerCredit = 0.5;
    static constexpr double maxDollars = 1000000.0;
    static inline const QString negativeNote = QStringLiteral("Enter an amount of zero or more.");
    static inline const QString cappedNote = QStringLiteral("Capped at $1,000,000, the most one calculation shows.");

    struct Values {
        double dollars = 0;
        double credits = 0;
        double minutes = 0;
    };

    explicit CreditCalculatorState(QObject *parent = nullptr);

    void classBegin() override { }
    // The rates bound in QML are set by now: fill the inputs from them.
    void componentComplete() override;

    // An input's text as a number: commas removed, then a decimal number;
    // anything else (empty, letters, a value that is not finite) is 0.
    static double parseInput(const QString &text);
    // All three values from a number typed into one input.
    static Values convert(Field field, double value, double creditsPerDollar, double secondsPerCredit);
    // What an input shows for a value: fixed-point with the field's decimals
    // (dollars 2, credits 0, minutes 1) when above 0, else empty.
    static QString format(Field field, double value);

    double creditsPerDollar() const { return m_creditsPerDollar; }
    void setCreditsPerDollar(double rate);
    double secondsPerCredit() const { return m_secondsPerCredit; }
    void setSecondsPerCredit(double rate);
    Field lastEdited() const { return m_lastEdited; }
    QString dollarsText() const { return m_texts[Dollars]; }
    QString creditsText() const { return m_texts[Credits]; }
    QString minutesText() const { return m_texts[Minutes]; }
    QString text(Field field) const { return m_texts[field]; }
    QString note() const { return m_note; }
    bool invalid() const { return m_note == negativeNote; }
    QString dollarRate() const;
    QString hundredCreditsRate() const;
    QString minuteRate() const;

    // A tap on a card or into its input: moves the highlight only.
    Q_INVOKABLE void activate(velmora::CreditCalculatorState::Field field);
    // A change of an input's text (typed, pasted or deleted).
    Q_INVOKABLE void edit(velmora::CreditCalculatorState::Field field, const QString &text);

Q_SIGNALS:
    void ratesChanged();
    void lastEditedChanged();
    void textsChanged();

private:
    void recalcFrom(Field field, const QString &text);

    double m_creditsPerDollar = defaultCreditsPerDollar;
    double m_secondsPerCredit = defaultSecondsPerCredit;
    Field m_lastEdited = Dollars;
    QString m_texts[3];
    QString m_note;
};

// What may be typed into a calculator input: digits, commas between them
// (thousands, removed when read), one decimal point and a leading minus (read
// as invalid, and said so). Letters, a second point, an exponent: refused.
class CalcInputValidator : public QValidator
{
    Q_OBJECT
    QML_ELEMENT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace velmora
