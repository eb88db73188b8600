#pragma once

#include "models/payment.h"

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// What the payment instructions show, taken from the answer that created the
// payment. Immutable.
class PaymentInstructions
{
    Q_GADGET
    QML_VALUE_TYPE(paymentInstructions)
    Q_PROPERTY(QString amount READ amount CONSTANT)
    Q_PROPERTY(QString currency READ currency CONSTANT)
    Q_PROPERTY(QString credits READ credits CONSTANT)
    Q_PROPERTY(QString paymentId READ paymentId CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString walletLabel READ walletLabel CONSTANT)
    Q_PROPERTY(QString network READ network CONSTANT)
    // The four rows' values.
    Q_PROPERTY(QString amountLine READ amountLine CONSTANT)
    Q_PROPERTY(QString networkLine READ networkLine CONSTANT)
    Q_PROPERTY(QString creditsLine READ creditsLine CONSTANT)
    Q_PROPERTY(QString paymentIdLine READ paymentIdLine CONSTANT)

public:
    PaymentInstructions() = default;

    // `chosenCurrency` stands in when the answer names no currency. Texts that
    // are absent or null read as empty; the wallet label and the network fall
    // back to the currency's name when it is known (`currencyName`), else to
    // the currency in upper case (label) and lower case (network).
    static PaymentInstructions fromResult(
        const QJsonObject &result, const QString &chosenCurrency, const QString &currencyName = QString());
    // The same for a pending payment of the history, by the same rules.
    static PaymentInstructions fromPayment(const Payment &payment);

    QString amount() const { return m_amount; }
    QString currency() const { return m_currency; }
    QString credits() const { return m_credits; }
    QString paymentId() const { return m_paymentId; }
    QString address() const { return m_address; }
    QString walletLabel() const { return m_walletLabel; }
    QString network() const { return m_network; }

    QString amountLine() const { return QLatin1Char('$') + m_amount + QStringLiteral(" USD"); }
    // The network, or the wallet label when the network is empty.
    QString networkLine() const { return m_network.isEmpty() ? m_walletLabel : m_network; }
    QString creditsLine() const { return m_credits + QStringLiteral(" credits"); }
    QString paymentIdLine() const { return QLatin1Char('#') + m_paymentId; }

    bool operator==(const PaymentInstructions &) const = default;

private:
    QString m_amount;
    QString m_currency;
    QString m_credits;
    QString m_paymentId;
    QString m_address;
    QString m_walletLabel;
    QString m_network;
};

} // namespace velmora
