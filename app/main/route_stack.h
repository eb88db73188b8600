#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// One shown location: the path, its screen and where it is placed.
struct RouteEntry {
    QString path; // the location without query
    QString screen; // the QML screen's name; empty for an unknown location
    bool inShell = false; // shown inside the workspace shell
    QString title; // the page's name, for stand-in views
    QVariantMap arguments; // extra values of the navigation ("/stream")

    bool operator==(const RouteEntry &) const = default;
};

// The navigation stack the root view draws: the last entry is on screen, the
// ones below keep their state (the sign-in form under "/forgot-password").
// Replacing the top entry updates that row in place, so the shell survives a
// move between its pages.
class RouteStack : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the router")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { PathRole = Qt::UserRole + 1, ScreenRole, InShellRole, TitleRole, ArgumentsRole };

    explicit RouteStack(QObject *parent = nullptr);

    int count() const { return int(m_entries.size()); }
    const QList<RouteEntry> &entries() const { return m_entries; }
    const RouteEntry &top() const { return m_entries.last(); }

    void push(const RouteEntry &entry);
    void replaceTop(const RouteEntry &entry);
    void pop();
    // Leaves only `entry` (reusing the bottom row, so a lone shell page is updated in place).
    void resetTo(const RouteEntry &entry);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<RouteEntry> m_entries;
};

} // namespace velmora
