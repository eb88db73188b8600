#pragma once

#include "api_request.h"
#include "api_response.h"

#include <optional>

namespace velmora::service {

class ApiKeys;
class TokenIssuer;

// Who is calling.
struct Principal {
    qint64 userId = 0;
    qint64 sessionId = 0; // 0 when the call came with an API key
    qint64 apiKeyId = 0;
};

// Reads "Authorization: Bearer <token>" and finds whose token it is.
class Authenticator
{
public:
    Authenticator(TokenIssuer &tokens, ApiKeys &keys);

    enum class Accept { AccessToken, AccessTokenOrApiKey };
    // The caller, or none with *failure set to the 401 answer.
    std::optional<Principal> authenticate(
        const ApiRequest &request, ApiResponse *failure, Accept accept = Accept::AccessToken);

private:
    TokenIssuer &m_tokens;
    ApiKeys &m_keys;
};

} // namespace velmora::service
