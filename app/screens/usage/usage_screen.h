#pragma once

#include "widgets/pager.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace velmora {

// The state of the usage history: the whole log as the service lists it,
// shown twenty records to a page with a compact row of page chips. Paging is
// done here (the pager moves at once); the log is fetched when the state is
// created and on refresh(), which shows its first page.
// When loads overlap, only the latest one applies its answer. A failed load
// changes nothing and says nothing.
class UsageScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY logsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY logsChanged)
    Q_PROPERTY(velmora::Pager *pager READ pager CONSTANT)
    // The records of the page: {label, iconName, tone, model, time, date} each.
    Q_PROPERTY(QVariantList pageRows READ pageRows NOTIFY pageChanged)
    Q_PROPERTY(QString showingText READ showingText NOTIFY pageChanged)

public:
    static constexpr int pageSize = 20;
    static constexpr int maxPages = 999;

    struct RowLook {
        QString label;
        QString iconName;
        QColor tone;
    };
    // By the record's "endpoint": the known kinds by name, anything else
    // labelled with its own text.
    static RowLook lookFor(const QString &endpoint);
    // Whole pages for `count` records, held between 1 and 999.
    static int totalPagesFor(qsizetype count);
    // The date column: the date and time in the client's one format; a text
    // that is not an ISO date as it is, anything else empty.
    static QString dateCell(const QJsonValue &timestamp);

    explicit UsageScreenState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QJsonArray logs() const { return m_logs; }
    int recordCount() const { return int(m_logs.size()); }
    bool isEmpty() const { return m_logs.isEmpty(); }
    Pager *pager() const { return m_pager; }
    QVariantList pageRows() const;
    QString showingText() const;

    // Fetches the log; on success shows its first page.
    QCoro::Task<> _load();

    // For the view.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void loadingChanged();
    void logsChanged();
    void pageChanged();

private:
    void setLoading(bool loading);
    void showPage(int page);
    // Where the page shown starts in the log.
    qsizetype firstShown() const { return qsizetype(m_pager->page() - 1) * pageSize; }

    bool m_loading = true;
    QJsonArray m_logs;
    Pager *m_pager;
    quint64 m_sequence = 0; // the latest load
};

} // namespace velmora
