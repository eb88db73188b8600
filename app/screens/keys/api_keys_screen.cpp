/*
 * Keeps the list of API keys in step with the service and runs the create and revoke dialogs
 * around it. Confirming a dialog closes it first and then starts a coroutine that calls the
 * service, updates the busy state and banner, and reloads the list when the call succeeded. Each
 * coroutine runs on after its caller has returned, so it checks that the object still exists
 * before touching members again. The setters emit only on a real change, which lets the coroutines
 * call them freely.
 */
#include "screens/keys/api_keys_screen.h"

#include "services/api_service.h"
#include "services/error_handler.h"
#include "utils/date_display.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace velmora {

namespace {

// The reply's "error", else its "detail", as the user reads it; empty when it
// has neither as text.
QString serviceReason(const QJsonObject &reply)
{
    // The order gives "error" precedence; an empty or non-text one falls through. {"error": "",
    // "detail": "Limit reached"} yields "Limit reached".
    for (const auto key : { u"error", u"detail" }) {
        const QJsonValue value = reply.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

} // namespace

QString ApiKeysScreenState::alreadyRevokedMessage(const QString &name)
{
    return QStringLiteral("\"%1\" was already revoked.").arg(name);
}

QString ApiKeysScreenState::maskedKey(const QString &prefix)
{
    return prefix + QString(16, QChar(0x2022));
}

ApiKeysScreenState::ApiKeysScreenState(QObject *parent)
    : QObject(parent)
{
    // Not awaited: the constructor returns while the load is pending. Loading is already true from
    // its initializer, so no change signal is emitted for it here.
    _loadKeys();
}

QVariantList ApiKeysScreenState::keyCards() const
{
    QVariantList cards;
    for (const ApiKey &key : m_keys) {
        const auto lastUsed = key.lastUsedAt();
        // The "revoking" entry is computed from the set of running revokes, so a change to that
        // set has to announce the cards as changed too.
        cards.append(QVariantMap{
            { QStringLiteral("id"), key.id() },
            { QStringLiteral("name"), key.name() },
            { QStringLiteral("masked"), maskedKey(key.prefix()) },
            { QStringLiteral("created"), QStringLiteral("Created ") + DateDisplay::date(key.createdAt()) },
            { QStringLiteral("lastUsed"),
                lastUsed ? QStringLiteral("Last used ") + DateDisplay::date(*lastUsed) : QString() },
            { QStringLiteral("revoking"), isRevoking(key.id()) },
        });
    }
    return cards;
}

void ApiKeysScreenState::setKeyName(const QString &name)
{
    if (m_keyName == name)
        return;
    m_keyName = name;
    Q_EMIT keyNameChanged();
}

QString ApiKeysScreenState::revokeQuestion() const
{
    if (!m_revokeTarget)
        return {};
    return QStringLiteral("Revoke \"%1\"?\nThis key will stop working immediately.").arg(m_revokeTarget->name());
}

// ---- loading --------------------------------------------------------------

QCoro::Task<> ApiKeysScreenState::_loadKeys()
{
    // Taken before the first wait, because the page may be destroyed while the coroutine is
    // suspended; the pointer then reads as null.
    QPointer self(this);
    // Numbers this load. If loads 4 and 5 overlap, the answer to 4 finds 5 here and leaves without
    // touching the list or the loading flag, which stays set until 5 finishes.
    const quint64 sequence = ++m_sequence;
    setLoading(true);
    const auto reply = co_await ApiService::instance().getApiKeys();
    if (!self || sequence != m_sequence)
        co_return; // the page has been closed, or a newer load has started

    // The whole list converts, or nothing changes.
    std::optional<QList<ApiKey>> keys;
    // A failed reply leaves keys unset, so the previous list and banner stay and only the loading
    // flag changes.
    if (reply) {
        keys.emplace();
        for (const QJsonValue &item : reply.value()) {
            const auto key = item.isObject() ? ApiKey::fromJson(item.toObject()) : std::nullopt;
            if (!key) {
                // One unreadable item discards those already converted, so a partial list is never
                // shown.
                keys.reset();
                break;
            }
            keys->append(*key);
        }
    }
    if (keys) {
        m_keys = *keys;
        Q_EMIT keysChanged();
        // What went wrong before is behind us now.
        setError({});
        // Because a successful load clears the notice, a caller that wants one shown has to set it
        // after the load.
        setNotice({});
    }
    setLoading(false);
}

// ---- creating -------------------------------------------------------------

void ApiKeysScreenState::createKey()
{
    if (m_creating || m_createDialogOpen)
        return;
    setKeyName(defaultKeyName);
    m_createDialogOpen = true;
    Q_EMIT createDialogChanged();
}

void ApiKeysScreenState::confirmCreate()
{
    if (!m_createDialogOpen)
        return;
    // Closing before the creation starts makes a second confirmation return at the check above.
    m_createDialogOpen = false;
    Q_EMIT createDialogChanged();
    _createKey(m_keyName);
}

void ApiKeysScreenState::cancelCreate()
{
    if (!m_createDialogOpen)
        return;
    m_createDialogOpen = false;
    Q_EMIT createDialogChanged();
}

// The name is taken by value so that it lives in the coroutine's frame, independent of later edits
// to the dialog's field.
QCoro::Task<> ApiKeysScreenState::_createKey(QString name)
{
    if (m_creating)
        co_return;
    QPointer self(this);
    // Set before the wait, so that createKey() and another _createKey() are refused from this
    // point until the answer comes.
    setCreating(true);
    setError({});
    const auto reply = co_await ApiService::instance().createApiKey(name.trimmed());
    if (!self)
        co_return;
    // Cleared ahead of the outcome checks, so each path below leaves creation available again,
    // even while the list is still reloading.
    setCreating(false);
    if (!reply) {
        setError(ErrorHandler::sanitize(reply.error()));
        co_return;
    }
    const QJsonValue key = reply->value(u"key");
    if (!key.isString()) {
        // Refused (no key in the reply) or not readable: the service's reason.
        const QString reason = serviceReason(reply.value());
        setError(reason.isEmpty() ? createFailedMessage : reason);
        co_return;
    }
    // The new key's text is stored before the reload, so it shows at once and does not depend on
    // that load succeeding.
    m_newKey = key.toString();
    Q_EMIT newKeyChanged();
    co_await _loadKeys();
}

void ApiKeysScreenState::dismissNewKey()
{
    if (!m_newKey)
        return;
    m_newKey.reset();
    Q_EMIT newKeyChanged();
}

// ---- revoking -------------------------------------------------------------

void ApiKeysScreenState::revokeKey(int index)
{
    // The index comes from the view and may be out of range; the bounds are tested first because
    // at() requires a valid index.
    if (index < 0 || index >= m_keys.size() || isRevoking(m_keys.at(index).id()))
        return;
    // Holds a copy of the key rather than its index, since a reload may reorder or replace the
    // list while the dialog is open.
    m_revokeTarget = m_keys.at(index);
    Q_EMIT revokeDialogChanged();
}

void ApiKeysScreenState::confirmRevoke()
{
    if (!m_revokeTarget)
        return;
    // Copied out first, as the reset destroys the stored key.
    const ApiKey key = *m_revokeTarget;
    m_revokeTarget.reset();
    Q_EMIT revokeDialogChanged();
    // Checked again because a revoke of this key may have begun after the dialog opened.
    if (!isRevoking(key.id()))
        _revokeKey(key);
}

void ApiKeysScreenState::cancelRevoke()
{
    if (!m_revokeTarget)
        return;
    m_revokeTarget.reset();
    Q_EMIT revokeDialogChanged();
}

QCoro::Task<> ApiKeysScreenState::_revokeKey(ApiKey key)
{
    QPointer self(this);
    setError({});
    setNotice({});
    setRevoking(key.id(), true);
    const auto reply = co_await ApiService::instance().revokeApiKey(key.id());
    if (!self)
        co_return;
    // Unmarked before the result is examined, so a failed revoke leaves the card usable for
    // another try.
    setRevoking(key.id(), false);
    if (!reply) {
        setError(ErrorHandler::sanitize(reply.error()));
        co_return;
    }
    if (reply->revoked) {
        // The card goes immediately, whether or not the reload succeeds. The reload is not
        // awaited, as nothing here follows it.
        dropKey(key.id());
        _loadKeys();
        co_return;
    }
    if (reply->status == 404) {
        // Revoked already (elsewhere, or by an earlier answer that was lost):
        // its card goes, the list is fetched afresh, and the user is told.
        dropKey(key.id());
        co_await _loadKeys();
        if (!self)
            co_return;
        // Has to come after the awaited load, which would otherwise clear this notice.
        setNotice(alreadyRevokedMessage(key.name()));
        co_return;
    }
    setError(reply->reason.isEmpty() ? revokeFailedMessage : reply->reason);
}

// ---- state ----------------------------------------------------------------

void ApiKeysScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ApiKeysScreenState::setCreating(bool creating)
{
    if (m_creating == creating)
        return;
    m_creating = creating;
    Q_EMIT creatingChanged();
}

void ApiKeysScreenState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void ApiKeysScreenState::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    // The notice has no signal of its own: the property is declared with errorChanged.
    Q_EMIT errorChanged();
}

void ApiKeysScreenState::setRevoking(qint64 id, bool revoking)
{
    if (revoking == isRevoking(id))
        return;
    if (revoking)
        m_revoking.insert(id);
    else
        m_revoking.remove(id);
    Q_EMIT keysChanged();
}

void ApiKeysScreenState::dropKey(qint64 id)
{
    // Emits only if something was removed; a reload may already have taken the key out of the
    // list.
    if (m_keys.removeIf([id](const ApiKey &key) { return key.id() == id; }) > 0)
        Q_EMIT keysChanged();
}

} // namespace velmora
