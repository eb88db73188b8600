#pragma once

#include "models/api_key.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora {

// The state of the API keys page: the account's keys, the create and revoke
// dialogs, the one-time card with a new key's full text, and a banner: an
// error for a creation the service refused or a revoke that failed, a notice
// for a key that was already gone. A successful list load clears the banner.
//
// The list loads when the state is created, after a creation and after a
// revoke; when loads overlap only the latest one applies its answer (a key
// just revoked never comes back from an older answer). A new key's text lives
// only here: it survives reloads, goes with dismissNewKey(), and is lost with
// the page. New creations are refused while one is in flight, and so is a
// second revoke of a key whose revoke is in flight.
class ApiKeysScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The cards: {id, name, masked, created, lastUsed, revoking} each
    // ("lastUsed" is empty for a key never used; "revoking" while its revoke
    // is in flight).
    Q_PROPERTY(QVariantList keys READ keyCards NOTIFY keysChanged)
    Q_PROPERTY(int keyCount READ keyCount NOTIFY keysChanged)
    Q_PROPERTY(QString newKey READ newKey NOTIFY newKeyChanged)
    Q_PROPERTY(bool hasNewKey READ hasNewKey NOTIFY newKeyChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY errorChanged)

    Q_PROPERTY(bool createDialogOpen READ createDialogOpen NOTIFY createDialogChanged)
    Q_PROPERTY(QString keyName READ keyName WRITE setKeyName NOTIFY keyNameChanged)
    Q_PROPERTY(bool revokeDialogOpen READ revokeDialogOpen NOTIFY revokeDialogChanged)
    Q_PROPERTY(QString revokeQuestion READ revokeQuestion NOTIFY revokeDialogChanged)

public:
    static inline const QString defaultKeyName = QStringLiteral("My Key");
    static inline const QString createFailedMessage = QStringLiteral("Could not create the key.");
    static inline const QString revokeFailedMessage = QStringLiteral("Could not revoke the key.");
    // The notice for a revoke the service answers with 404: the key is gone.
    static QString alreadyRevokedMessage(const QString &name);

    // The prefix followed by sixteen bullets.
    static QString maskedKey(const QString &prefix);

    explicit ApiKeysScreenState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QList<ApiKey> keys() const { return m_keys; }
    QVariantList keyCards() const;
    int keyCount() const { return int(m_keys.size()); }
    QString newKey() const { return m_newKey.value_or(QString()); }
    bool hasNewKey() const { return m_newKey.has_value(); }
    bool creating() const { return m_creating; }
    QString error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString notice() const { return m_notice; }
    bool isRevoking(qint64 id) const { return m_revoking.contains(id); }

    bool createDialogOpen() const { return m_createDialogOpen; }
    QString keyName() const { return m_keyName; }
    void setKeyName(const QString &name);
    bool revokeDialogOpen() const { return m_revokeTarget.has_value(); }
    QString revokeQuestion() const;

    // Fetches the list.
    QCoro::Task<> _loadKeys();
    // Creates a key with the given name (sent trimmed) and shows its text.
    QCoro::Task<> _createKey(QString name);
    // Revokes a key and reloads the list (without waiting for it).
    QCoro::Task<> _revokeKey(ApiKey key);

    // "New Key" / "Create First Key": opens the create dialog with its default
    // name (not while a creation is in flight).
    Q_INVOKABLE void createKey();
    // The create dialog's answers ("Create"; "Cancel", Esc or a click outside).
    Q_INVOKABLE void confirmCreate();
    Q_INVOKABLE void cancelCreate();
    // A card's "Revoke": opens the confirmation for the key at that index
    // (not while that key's revoke is in flight).
    Q_INVOKABLE void revokeKey(int index);
    Q_INVOKABLE void confirmRevoke();
    Q_INVOKABLE void cancelRevoke();
    // "I've saved it".
    Q_INVOKABLE void dismissNewKey();

Q_SIGNALS:
    void loadingChanged();
    void keysChanged();
    void newKeyChanged();
    void creatingChanged();
    void errorChanged();
    void createDialogChanged();
    void keyNameChanged();
    void revokeDialogChanged();

private:
    void setLoading(bool loading);
    void setCreating(bool creating);
    void setError(const QString &error);
    void setNotice(const QString &notice);
    void setRevoking(qint64 id, bool revoking);
    void dropKey(qint64 id);

    bool m_loading = true;
    QList<ApiKey> m_keys;
    std::optional<QString> m_newKey;
    bool m_creating = false;
    QString m_error;
    QString m_notice;
    QSet<qint64> m_revoking;
    bool m_createDialogOpen = false;
    QString m_keyName = defaultKeyName;
    std::optional<ApiKey> m_revokeTarget;
    quint64 m_sequence = 0; // the latest list load
};

} // namespace velmora
