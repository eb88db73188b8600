/*
 * Keeps logins in the system keychain and moves to m_fallback once the keychain proves unusable. A
 * list in the settings names the keys whose entries could not be deleted at sign-out. read()
 * treats such a key as having no login, and the mark goes away when the entry is removed or
 * overwritten.
 */
#include "services/keychain_token_store.h"

#include "utils/logging.h"

#include <QDebug>
#include <QSettings>

namespace velmora {

namespace {

// Without a file name this opens the application's default settings; with one, that INI file.
std::unique_ptr<QSettings> openSettings(const QString &file)
{
    return file.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

// A keychain passed in is only borrowed and must outlive the store; for null the store creates and
// owns a SystemKeychain.
KeychainTokenStore::KeychainTokenStore(QString service, Keychain *keychain, QString settingsFile)
    : m_service(std::move(service))
    , m_ownKeychain(keychain ? nullptr : std::make_unique<SystemKeychain>())
    , m_keychain(keychain ? keychain : m_ownKeychain.get())
    , m_settingsFile(std::move(settingsFile))
{ }

KeychainTokenStore::~KeychainTokenStore() = default;

// One-way: later reads and writes skip the keychain, and the reason is logged only at the first
// switch.
void KeychainTokenStore::switchToFallback(const QString &reason)
{
    if (m_fallbackActive)
        return;
    m_fallbackActive = true;
    qCDebug(lcKeychain).noquote() << "No usable system keychain (" + reason
            + "); the login is kept in memory for this run only.";
}

QStringList KeychainTokenStore::signedOutKeys() const
{
    return openSettings(m_settingsFile)->value(signedOutSetting).toStringList();
}

void KeychainTokenStore::markSignedOut(const QString &key, bool signedOut)
{
    const auto settings = openSettings(m_settingsFile);
    QStringList keys = settings->value(signedOutSetting).toStringList();
    // Already in the wanted state: nothing is written, and a key is never listed twice.
    if (keys.contains(key) == signedOut)
        return;
    if (signedOut)
        keys.append(key);
    else
        keys.removeAll(key);
    if (keys.isEmpty())
        settings->remove(signedOutSetting);
    else
        settings->setValue(signedOutSetting, keys);
    // Written out at once, so the mark survives the program ending right after the sign-out.
    settings->sync();
}

QCoro::Task<ApiResult<std::optional<QString>>> KeychainTokenStore::read(QString key)
{
    if (m_fallbackActive)
        co_return co_await m_fallback.read(key);
    // Checked before the keychain is read, so an old login cannot come back. If the removal fails
    // again, the mark stays and the next read retries it.
    if (signedOutKeys().contains(key)) {
        // Left behind by a sign-out: never used, and deleted now if possible.
        const KeychainAnswer removed = co_await m_keychain->remove(m_service, key);
        if (removed.gone())
            markSignedOut(key, false);
        co_return std::optional<QString>();
    }
    const KeychainAnswer answer = co_await m_keychain->read(m_service, key);
    if (answer.ok())
        co_return std::optional<QString>(answer.text);
    if (answer.status == KeychainAnswer::Status::NotFound)
        co_return std::optional<QString>();
    // Any failure but a missing entry ends up here, Failed included, whereas write() switches only
    // on Unavailable.
    switchToFallback(answer.error);
    co_return co_await m_fallback.read(key);
}

QCoro::Task<VoidResult> KeychainTokenStore::write(QString key, QString value)
{
    if (m_fallbackActive)
        co_return co_await m_fallback.write(key, value);
    const KeychainAnswer answer = co_await m_keychain->write(m_service, key, value);
    // The mark goes only after the write succeeded; dropped earlier, a failed write would leave
    // the old entry readable again.
    if (answer.ok()) {
        markSignedOut(key, false); // the entry holds this login now
        co_return Unit{};
    }
    if (answer.status != KeychainAnswer::Status::Unavailable)
        co_return ApiError::other(QStringLiteral("Could not store the login: ") + answer.error);
    switchToFallback(answer.error);
    co_return co_await m_fallback.write(key, value);
}

// Clears both places, the fallback first. Success means the keychain holds no entry, so one that
// was never there counts as removed.
QCoro::Task<VoidResult> KeychainTokenStore::remove(QString key)
{
    (void)co_await m_fallback.remove(key);
    // Also after the fall-back: what was written before it is still there.
    const KeychainAnswer answer = co_await m_keychain->remove(m_service, key);
    if (answer.gone()) {
        markSignedOut(key, false);
        co_return Unit{};
    }
    // Marked before the error is returned, so the next read() ignores the entry that stayed
    // behind.
    markSignedOut(key, true);
    // The log line appears once per store, but each failed removal still returns its error.
    if (!m_toldNotCleared) {
        m_toldNotCleared = true;
        qCDebug(lcKeychain).noquote() << "The system keychain could not be cleared (" + answer.error
                + "); the stored login is ignored from now on and deleted at the next start.";
    }
    co_return ApiError::other(QStringLiteral("Could not remove the login from the system keychain: ") + answer.error);
}

} // namespace velmora
