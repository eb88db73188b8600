/*
 * Parses text as a URL, lets it through only if it is https with a host, and hands it to the
 * opener that is set.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace velmora {

namespace {

UrlLauncher::Opener &customOpener()
{
    static UrlLauncher::Opener opener;
    return opener;
}

} // namespace

std::optional<QUrl> UrlLauncher::browsable(const QString &text)
{
    // StrictMode rejects malformed text that the default mode would try to repair.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return std::nullopt;
    return url;
}

UrlLauncher::Result UrlLauncher::openInBrowser(const QString &text)
{
    const auto url = browsable(text);
    if (!url)
        return Result::Refused;
    const Opener &opener = customOpener();
    // An empty std::function tests false, which selects the system's opener.
    const bool opened = opener ? opener(*url) : QDesktopServices::openUrl(*url);
    return opened ? Result::Opened : Result::Failed;
}

void UrlLauncher::setOpener(Opener opener)
{
    customOpener() = std::move(opener);
}

} // namespace velmora
