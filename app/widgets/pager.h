#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Where a paged list stands: which page of how many, and what the pager view
// shows for it (the "Page 2 of 5" label, whether the arrows work, an optional
// row of page chips). Pages are numbered from 1, as people read them.
//
// The list's owner keeps it up to date with setPosition(). The view's
// buttons ask for a page with goTo()/goBack()/goForward(); the pager answers
// with pageRequested() for a page that exists and is not the current one,
// and the owner moves there (at once for a list it holds, after the load for
// one the service pages). While such a load is on its way the owner marks the
// pager busy: the arrows are off and no other page is asked for.
class Pager : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PagerState)
    QML_UNCREATABLE("a pager belongs to the list it pages")

    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    // More than one page: a single page needs no pager.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // What a screen reader says for the arrows, naming where they lead.
    Q_PROPERTY(QString backName READ backName NOTIFY changed)
    Q_PROPERTY(QString forwardName READ forwardName NOTIFY changed)
    // With chips enabled: {page, label, current, ellipsis} each, the first
    // and last page, the current one and its neighbours, "…" between gaps.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)

public:
    // Up to this many pages every page gets a chip.
    static constexpr int allChipsUpTo = 7;

    explicit Pager(QObject *parent = nullptr);

    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    bool shown() const { return m_pageCount > 1; }
    bool canGoBack() const { return m_page > 1 && !m_busy; }
    bool canGoForward() const { return m_page < m_pageCount && !m_busy; }
    bool busy() const { return m_busy; }
    QString label() const;
    QString backName() const;
    QString forwardName() const;
    QVariantList chips() const;

    // The page numbers that get a chip, in order, 0 where a gap is.
    static QList<int> chipWindow(int page, int pageCount);

    // Clamps to 1 ≤ page ≤ pageCount, with at least one page.
    void setPosition(int page, int pageCount);
    void setChipsEnabled(bool enabled);
    void setBusy(bool busy);

    Q_INVOKABLE void goTo(int page);
    Q_INVOKABLE void goBack() { goTo(m_page - 1); }
    Q_INVOKABLE void goForward() { goTo(m_page + 1); }

Q_SIGNALS:
    void changed();
    void pageRequested(int page);

private:
    int m_page = 1;
    int m_pageCount = 1;
    bool m_chipsEnabled = false;
    bool m_busy = false;
};

} // namespace velmora
