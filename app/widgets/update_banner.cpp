/*
 * Passes an address to the launcher and turns the result into error text, which stays empty when
 * the browser opened.
 */
#include "widgets/update_banner.h"

#include "platform/url_launcher.h"

namespace velmora {

UpdateBannerState::UpdateBannerState(QObject *parent)
    : QObject(parent)
{ }

void UpdateBannerState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void UpdateBannerState::openDownloadPage(const QString &url)
{
    // Clearing first removes an earlier message and lets a repeated identical failure emit
    // errorChanged() again.
    setError({});
    switch (UrlLauncher::openInBrowser(url)) {
    case UrlLauncher::Result::Opened:
        break;
    case UrlLauncher::Result::Failed:
        setError(QStringLiteral("Could not open browser. Visit:\n") + url);
        break;
    case UrlLauncher::Result::Refused:
        setError(couldNotOpen);
        break;
    }
}

} // namespace velmora
