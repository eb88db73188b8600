#pragma once

#include "services/keychain.h"
#include "services/token_store.h"

#include <QStringList>

#include <memory>

namespace velmora {

// Keeps the tokens in the system keychain under the service name given.
// Without a usable keychain it falls back to memory for the rest of the run
// and says so once on the console.
//
// Removing always reaches the keychain too, also after the fall-back (an
// entry written before it may still be there). A removal the keychain does
// not carry out fails, and the entry is marked "signed out" in the settings
// (group "session", key "signedOut"): from then on the entry is never read
// again, every start tries to delete it again, and only a later successful
// write or delete lifts the mark. So a sign-out always signs out, even when
// the keyring is gone or locked at that moment.
class KeychainTokenStore : public TokenStore
{
public:
    static inline const QString signedOutSetting = QStringLiteral("session/signedOut");

    // `keychain` defaults to the system's; `settingsFile` (an INI file) to
    // the application's settings.
    explicit KeychainTokenStore(
        QString service = QStringLiteral("Velmora"), Keychain *keychain = nullptr, QString settingsFile = {});
    ~KeychainTokenStore() override;

    QCoro::Task<ApiResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<VoidResult> write(QString key, QString value) override;
    QCoro::Task<VoidResult> remove(QString key) override;

    bool usingFallback() const { return m_fallbackActive; }
    // The entries a sign-out could not delete from the keychain.
    QStringList signedOutKeys() const;

private:
    void switchToFallback(const QString &reason);
    void markSignedOut(const QString &key, bool signedOut);

    QString m_service;
    std::unique_ptr<Keychain> m_ownKeychain;
    Keychain *m_keychain;
    QString m_settingsFile;
    bool m_fallbackActive = false;
    bool m_toldNotCleared = false;
    MemoryTokenStore m_fallback;
};

} // namespace velmora
