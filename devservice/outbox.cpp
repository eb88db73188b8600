/*
 * Delivers a message by storing it as a table row, appending it to a log file and printing it,
 * with one timestamp for the row and the log entry. Reading back goes through the table alone, so
 * latest() does not depend on the log file.
 */
#include "outbox.h"

#include "clock.h"
#include "database.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace velmora::service {

Outbox::Outbox(Database &db, Clock &clock, QString dataDir)
    : m_db(db)
    , m_clock(clock)
    , m_dataDir(std::move(dataDir))
{ }

void Outbox::send(const QString &recipient, const QString &subject, const QString &body)
{
    const qint64 now = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    m_db.run(q, QStringLiteral("INSERT INTO outbox (recipient, subject, body, created_at) VALUES (?, ?, ?, ?)"),
        { recipient, subject, body, now });

    // An empty data folder name means that no log file is written.
    if (!m_dataDir.isEmpty()) {
        QFile file(QDir(m_dataDir).filePath(QStringLiteral("outbox.log")));
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            // Set after open(), which may have just created the file. The messages can hold reset
            // codes, so only the owner gets to read them.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // arg() with several strings fills the places in one pass, so a "%1" inside a subject
            // or body stays as it is.
            const QString entry = QStringLiteral("Date: %1\nTo: %2\nSubject: %3\n\n%4\n\n")
                                      .arg(Clock::iso(now), recipient, subject, body);
            file.write(entry.toUtf8());
        }
    }
    // There is no mail server: the console is one of the two ways a message is delivered.
    qInfo().noquote() << QStringLiteral("[Outbox] To: %1 | Subject: %2 | %3")
                             .arg(recipient, subject, QString(body).replace(u'\n', u' '));
}

QList<OutboxMessage> Outbox::latest(int limit, const QString &recipient)
{
    QSqlQuery q = m_db.query();
    if (recipient.isEmpty()) {
        m_db.run(q,
            QStringLiteral("SELECT id, recipient, subject, body, created_at FROM outbox ORDER BY id DESC LIMIT ?"),
            { limit });
    } else {
        m_db.run(q,
            QStringLiteral("SELECT id, recipient, subject, body, created_at FROM outbox WHERE recipient = ? "
                           "ORDER BY id DESC LIMIT ?"),
            { recipient, limit });
    }
    QList<OutboxMessage> messages;
    while (q.next()) {
        messages.append({ q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toLongLong() });
    }
    // The query takes the newest rows first so that LIMIT keeps the right ones. With ids 1 to 5
    // and a limit of 3 it yields 5, 4, 3, returned as 3, 4, 5.
    std::reverse(messages.begin(), messages.end());
    return messages;
}

} // namespace velmora::service
