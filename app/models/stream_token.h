#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora {

// The service's answer to a stream token request: the token that opens one
// realtime stream, and the balance and billing rate when the service tells
// them. Read the same way for the first token and for each renewal.
class StreamToken
{
public:
    StreamToken() = default;

    // "token" must be a text; "credits_remaining" and "credits_per_second" are
    // numbers, or null/absent (unknown). Any other type fails the parse
    // (nullopt, reason in *error).
    static std::optional<StreamToken> fromJson(const QJsonObject &json, QString *error = nullptr);

    QString token() const { return m_token; }
    std::optional<double> creditsRemaining() const { return m_creditsRemaining; }
    std::optional<double> creditsPerSecond() const { return m_creditsPerSecond; }

private:
    QString m_token;
    std::optional<double> m_creditsRemaining;
    std::optional<double> m_creditsPerSecond;
};

} // namespace velmora
