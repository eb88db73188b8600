/*
 * Turns a request's Authorization header into a Principal, asking the API key store or the token
 * issuer depending on how the token begins and what the caller accepts. A missing header and a bad
 * token both give a 401, but with different messages and WWW-Authenticate values.
 */
#include "authenticator.h"

#include "api_keys.h"
#include "token_issuer.h"

namespace velmora::service {

Authenticator::Authenticator(TokenIssuer &tokens, ApiKeys &keys)
    : m_tokens(tokens)
    , m_keys(keys)
{ }

std::optional<Principal> Authenticator::authenticate(const ApiRequest &request, ApiResponse *failure, Accept accept)
{
    const QByteArray header = request.header("authorization").trimmed();
    if (header.isEmpty()) {
        *failure = ApiResponse::error(401, QStringLiteral("Authentication credentials were not provided."))
                       .withHeader("WWW-Authenticate", "Bearer");
        return std::nullopt;
    }
    // Without a space, as in "Bearer" alone, indexOf() gives -1 and the space > 0 test below
    // refuses the header.
    const qsizetype space = header.indexOf(' ');
    const QByteArray scheme = header.left(space);
    const QString token = QString::fromLatin1(header.mid(space + 1).trimmed());
    if (space > 0 && scheme.compare("Bearer", Qt::CaseInsensitive) == 0 && !token.isEmpty() && token.size() <= 256) {
        // A "vk_" token that use() rejects here is not tried as an access token.
        if (accept == Accept::AccessTokenOrApiKey && token.startsWith(ApiKeys::kKeyStart)) {
            if (const auto use = m_keys.use(token))
                return Principal{ use->userId, 0, use->keyId };
        } else if (const auto grant = m_tokens.checkAccess(token)) {
            return Principal{ grant->userId, grant->sessionId, 0 };
        }
    }
    *failure = ApiResponse::error(401, QStringLiteral("Token is invalid or expired."))
                   .withHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return std::nullopt;
}

} // namespace velmora::service
