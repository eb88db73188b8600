#pragma once

#include "services/token_store.h"

namespace velmora {

// Keeps the tokens in the system keychain (macOS Keychain, the Secret Service
// on Linux) under the service name given. Without a usable keychain it falls
// back to memory for the rest of the run and says so once on the console.
class KeychainTokenStore : public TokenStore
{
public:
    explicit KeychainTokenStore(QString service = QStringLiteral("Velmora"));

    QCoro::Task<ApiResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<VoidResult> write(QString key, QString value) override;
    QCoro::Task<VoidResult> remove(QString key) override;

    bool usingFallback() const { return m_fallbackActive; }

private:
    void switchToFallback(const QString &reason);

    QString m_service;
    bool m_fallbackActive = false;
    MemoryTokenStore m_fallback;
};

} // namespace velmora
