#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace velmora {

// How one call to the system keychain ended.
struct KeychainAnswer {
    enum class Status {
        Ok,
        NotFound, // no entry under that key
        Unavailable, // no keychain to talk to (none installed, not running, locked, access refused)
        Failed, // the keychain answered but did not do it
    };
    Status status = Status::Failed;
    QString text; // what a read found
    QString error; // the keychain's own words when it failed

    bool ok() const { return status == Status::Ok; }
    // A removal that leaves no entry behind.
    bool gone() const { return status == Status::Ok || status == Status::NotFound; }
};

// The system keychain: one secret text per key under a service name. The token
// store reaches it only through this, so tests can give it one that fails.
class Keychain
{
public:
    virtual ~Keychain() = default;
    virtual QCoro::Task<KeychainAnswer> read(QString service, QString key) = 0;
    virtual QCoro::Task<KeychainAnswer> write(QString service, QString key, QString value) = 0;
    virtual QCoro::Task<KeychainAnswer> remove(QString service, QString key) = 0;
};

// The real one, through QtKeychain: the macOS Keychain, the Secret Service on Linux.
class SystemKeychain : public Keychain
{
public:
    QCoro::Task<KeychainAnswer> read(QString service, QString key) override;
    QCoro::Task<KeychainAnswer> write(QString service, QString key, QString value) override;
    QCoro::Task<KeychainAnswer> remove(QString service, QString key) override;
};

} // namespace velmora
