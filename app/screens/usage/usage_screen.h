#pragma once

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
// done here; the log is fetched when the state is created and on refresh().
// When loads overlap, only the latest one applies its answer. A failed load
// changes nothing and says nothing.
class UsageScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY logsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY logsChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY logsChanged)
    // The records of the page: {label, iconName, tone, model, time, date} each.
    Q_PROPERTY(QVariantList pageRows READ pageRows NOTIFY pageChanged)
    Q_PROPERTY(QString showingText READ showingText NOTIFY pageChanged)
    // The chip row: {index, label, current, ellipsis} each.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY pageChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY pageChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY pageChanged)

public:
    static constexpr int pageSize = 20;
    static constexpr int maxPages = 999;
    // Up to this many pages every page has a chip; beyond it the row is windowed.
    static constexpr int allChipsUpTo = 7;
    static constexpr int ellipsis = -1;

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
    // The page indices that get a chip, in order, with `ellipsis` where pages
    // are left out.
    static QList<int> chipWindow(int page, int totalPages);
    // The date column: the date and time in the client's one format; a text
    // that is not an ISO date as it is, anything else empty.
    static QString dateCell(const QJsonValue &timestamp);

    explicit UsageScreenState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QJsonArray logs() const { return m_logs; }
    int recordCount() const { return int(m_logs.size()); }
    bool isEmpty() const { return m_logs.isEmpty(); }
    int page() const { return m_page; }
    int totalPages() const { return totalPagesFor(m_logs.size()); }
    QVariantList pageRows() const;
    QString showingText() const;
    QVariantList chips() const;
    bool canGoPrevious() const { return m_page > 0; }
    bool canGoNext() const { return m_page < totalPages() - 1; }

    // Fetches the log; on success shows its first page.
    QCoro::Task<> _load();
    // Shows another page of the log held; an index out of range is ignored.
    Q_INVOKABLE void goToPage(int index);

    // For the view.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void previousPage() { goToPage(m_page - 1); }
    Q_INVOKABLE void nextPage() { goToPage(m_page + 1); }

Q_SIGNALS:
    void loadingChanged();
    void logsChanged();
    void pageChanged();

private:
    void setLoading(bool loading);

    bool m_loading = true;
    QJsonArray m_logs;
    int m_page = 0;
    quint64 m_sequence = 0; // the latest load
};

} // namespace velmora
