/*
 * Keeps the list of shown locations and reports each change to it as a Qt model change, so a view
 * can redraw just the rows affected. Growing goes through push, shrinking through pop or resetTo,
 * and replaceTop rewrites the last row without changing the count. The last row can't be popped,
 * so once filled the stack stays filled, which top() relies on.
 */
#include "main/route_stack.h"

namespace velmora {

RouteStack::RouteStack(QObject *parent)
    : QAbstractListModel(parent)
{ }

void RouteStack::push(const RouteEntry &entry)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    Q_EMIT countChanged();
}

void RouteStack::replaceTop(const RouteEntry &entry)
{
    if (m_entries.isEmpty()) {
        push(entry);
        return;
    }
    // An equal entry stops here, so bound delegates aren't woken for nothing.
    if (m_entries.last() == entry)
        return;
    m_entries.last() = entry;
    const QModelIndex changed = index(count() - 1);
    Q_EMIT dataChanged(changed, changed);
}

void RouteStack::pop()
{
    if (m_entries.size() <= 1)
        return;
    const int row = count() - 1;
    beginRemoveRows({}, row, row);
    m_entries.removeLast();
    endRemoveRows();
    Q_EMIT countChanged();
}

void RouteStack::resetTo(const RouteEntry &entry)
{
    // With three rows, rows 1 to 2 go and row 0 stays to be rewritten by replaceTop; an empty
    // stack skips this and gets its first row there. The entry passed in must not refer to one of
    // the removed rows.
    if (m_entries.size() > 1) {
        beginRemoveRows({}, 1, count() - 1);
        m_entries.resize(1);
        endRemoveRows();
        Q_EMIT countChanged();
    }
    replaceTop(entry);
}

int RouteStack::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RouteStack::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const RouteEntry &entry = m_entries.at(index.row());
    switch (role) {
    case PathRole:
        return entry.path;
    case ScreenRole:
        return entry.screen;
    case InShellRole:
        return entry.inShell;
    case TitleRole:
        return entry.title;
    case ArgumentsRole:
        return entry.arguments;
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteStack::roleNames() const
{
    return { { PathRole, "path" }, { ScreenRole, "screen" }, { InShellRole, "inShell" }, { TitleRole, "title" },
        { ArgumentsRole, "arguments" } };
}

} // namespace velmora
