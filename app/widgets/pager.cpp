/*
 * Holds a page position and derives the label, arrow names and chips from it. Setters emit
 * changed() only when a stored value differs. goTo() stores nothing: it emits pageRequested(), and
 * the position stays put until setPosition() is called.
 */
#include "pager.h"

#include <QVariantMap>

#include <algorithm>

namespace velmora {

Pager::Pager(QObject *parent)
    : QObject(parent)
{ }

QString Pager::label() const
{
    return QStringLiteral("Page %1 of %2").arg(m_page).arg(m_pageCount);
}

QString Pager::backName() const
{
    return m_page > 1 ? QStringLiteral("Previous page: Page %1").arg(m_page - 1) : QStringLiteral("Previous page");
}

QString Pager::forwardName() const
{
    return m_page < m_pageCount ? QStringLiteral("Next page: Page %1").arg(m_page + 1) : QStringLiteral("Next page");
}

// Page 5 of 10 collects 1, 10, 4, 5, 6 and returns 1, 0, 4, 5, 6, 0, 10.
QList<int> Pager::chipWindow(int page, int pageCount)
{
    QList<int> chips;
    if (pageCount <= allChipsUpTo) {
        for (int number = 1; number <= pageCount; ++number)
            chips.append(number);
        return chips;
    }
    QList<int> pages{ 1, pageCount };
    for (const int near : { page - 1, page, page + 1 }) {
        if (near >= 1 && near <= pageCount)
            pages.append(near);
    }
    std::sort(pages.begin(), pages.end());
    // Near either end the neighbours repeat page 1 or the last page. std::unique drops only
    // adjacent duplicates, so the sort must come first.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // A single skipped page also becomes a gap: page 4 of 10 starts 1, 0, 3.
        if (i > 0 && pages.at(i) - pages.at(i - 1) > 1)
            chips.append(0);
        chips.append(pages.at(i));
    }
    return chips;
}

QVariantList Pager::chips() const
{
    QVariantList chips;
    if (!m_chipsEnabled)
        return chips;
    for (const int number : chipWindow(m_page, m_pageCount)) {
        const bool gap = number == 0;
        chips.append(QVariantMap{
            { QStringLiteral("page"), number },
            { QStringLiteral("label"), gap ? QStringLiteral("\u2026") : QString::number(number) },
            { QStringLiteral("current"), number == m_page },
            { QStringLiteral("ellipsis"), gap },
        });
    }
    return chips;
}

void Pager::setPosition(int page, int pageCount)
{
    // The count is raised to 1 first because std::clamp needs its lower bound no greater than its
    // upper; (3, 0) becomes page 1 of 1.
    const int count = std::max(1, pageCount);
    const int clamped = std::clamp(page, 1, count);
    if (clamped == m_page && count == m_pageCount)
        return;
    m_page = clamped;
    m_pageCount = count;
    Q_EMIT changed();
}

void Pager::setChipsEnabled(bool enabled)
{
    if (enabled == m_chipsEnabled)
        return;
    m_chipsEnabled = enabled;
    Q_EMIT changed();
}

void Pager::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void Pager::goTo(int page)
{
    // goBack() on page 1 asks for page 0 and is dropped here.
    if (m_busy || page < 1 || page > m_pageCount || page == m_page)
        return;
    Q_EMIT pageRequested(page);
}

} // namespace velmora
