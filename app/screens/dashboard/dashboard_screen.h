#pragma once

#include "screens/dashboard/chart_scale.h"
#include "services/api_result.h"
#include "services/auth_provider.h"
#include "widgets/pager.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora {

// The state of the dashboard: the figures of the last dashboard reply (time
// used, plan, the 30-day chart), one page of recent activity with its pager,
// the error banner, and the greeting and balance card, which follow the
// signed-in user without a service call.
//
// The whole page loads when the state is created and on refresh(); the pager
// fetches other activity pages (it moves when the page has come, and is busy
// meanwhile). Every load takes a number and only the latest one touching the
// same part of the page applies its answer.
class DashboardScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY userChanged)
    Q_PROPERTY(double balance READ balance NOTIFY userChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY userChanged)
    Q_PROPERTY(bool lowBalance READ lowBalance NOTIFY userChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)

    Q_PROPERTY(QString timeUsedText READ timeUsedText NOTIFY statsChanged)
    Q_PROPERTY(QString planText READ planText NOTIFY statsChanged)
    Q_PROPERTY(bool hasChartData READ hasChartData NOTIFY statsChanged)
    Q_PROPERTY(velmora::ChartScale chart READ chart NOTIFY statsChanged)

    // The rows shown: {label, iconName, tone, model, time} each.
    Q_PROPERTY(QVariantList activityRows READ activityRows NOTIFY activityChanged)
    Q_PROPERTY(bool activityLoading READ activityLoading NOTIFY activityChanged)
    Q_PROPERTY(bool activityEmpty READ activityEmpty NOTIFY activityChanged)
    Q_PROPERTY(velmora::Pager *pager READ pager CONSTANT)

public:
    static constexpr double lowBalanceCredits = 100;
    static constexpr int rowsShown = 8;

    // Activity row looks, by the row's "endpoint" (anything unknown, also an
    // empty or absent one, is an image generation).
    struct RowLook {
        QString label;
        QString iconName;
        QColor tone;
    };
    static RowLook lookFor(const QString &endpoint);
    // "Server returned HTTP <status>" unless the reply names its own error.
    // Empty when the reply is a success: status 200 and no "error" or "detail".
    static QString failureOf(const QJsonObject &reply);

    explicit DashboardScreenState(QObject *parent = nullptr);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    QString greeting() const;
    double balance() const;
    QString balanceText() const;
    bool lowBalance() const { return balance() < lowBalanceCredits; }

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }

    const std::optional<QJsonObject> &stats() const { return m_stats; }
    QString timeUsedText() const;
    QString planText() const;
    bool hasChartData() const { return m_chart.pointCount() > 0; }
    ChartScale chart() const { return m_chart; }

    QList<QJsonObject> rows() const { return m_rows; }
    QVariantList activityRows() const;
    bool activityLoading() const { return m_activityLoading; }
    bool activityEmpty() const { return m_rows.isEmpty() && !m_activityLoading; }
    Pager *pager() const { return m_pager; }

    // Reloads the whole page (activity page 1).
    QCoro::Task<> _loadStats();
    // Fetches one page of activity; figures and chart stay as they are.
    QCoro::Task<> _loadActivityPage(int page);

    // For the view: start without waiting.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void authChanged();
    void userChanged();
    void loadingChanged();
    void errorChanged();
    void statsChanged();
    void activityChanged();

private:
    // One page of activity read from a reply.
    struct ActivityPage {
        QList<QJsonObject> rows;
        int totalPages = 1;
    };
    static ApiResult<ActivityPage> readActivity(const QJsonObject &reply);

    void setLoading(bool loading);
    void setError(const QString &error);
    void setActivityLoading(bool loading);
    void applyActivity(const ActivityPage &page, int pageNumber);

    QPointer<AuthProvider> m_auth;
    QMetaObject::Connection m_authConnection;
    bool m_loading = true;
    QString m_error;
    std::optional<QJsonObject> m_stats;
    ChartScale m_chart;
    QList<QJsonObject> m_rows;
    Pager *m_pager;
    bool m_activityLoading = false;
    // The latest whole-page load, and the latest load of any activity page
    // (a whole-page load is one too): older answers are dropped.
    quint64 m_statsSequence = 0;
    quint64 m_activitySequence = 0;
};

} // namespace velmora
