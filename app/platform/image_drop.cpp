/*
 * Judges dropped URLs by two measures. acceptable() is content with one local file among several,
 * while fileFrom() refuses several with oneAtATimeMessage, so the user learns why the drop failed.
 */
#include "platform/image_drop.h"

#include <algorithm>

namespace velmora {

ImageDrop::ImageDrop(QObject *parent)
    : QObject(parent)
{ }

bool ImageDrop::acceptable(const QList<QUrl> &urls)
{
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

ApiResult<QUrl> ImageDrop::fileFrom(const QList<QUrl> &urls)
{
    if (urls.size() > 1)
        return ApiError::other(oneAtATimeMessage);
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return ApiError::other(notAFileMessage);
    return urls.first();
}

} // namespace velmora
