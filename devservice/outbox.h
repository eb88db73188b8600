#pragma once

#include <QList>
#include <QString>

namespace velmora::service {

class Clock;
class Database;

struct OutboxMessage {
    qint64 id = 0;
    QString recipient;
    QString subject;
    QString body;
    qint64 createdAt = 0;
};

// Stands in for a mail server: every message is kept in the database, appended
// to outbox.log in the data folder and printed on the console, where a person
// (or a test) reads it.
class Outbox
{
public:
    Outbox(Database &db, Clock &clock, QString dataDir);

    void send(const QString &recipient, const QString &subject, const QString &body);
    // The latest messages, oldest first; only those to the given address when it is not empty.
    QList<OutboxMessage> latest(int limit, const QString &recipient = {});

private:
    Database &m_db;
    Clock &m_clock;
    QString m_dataDir;
};

} // namespace velmora::service
