#pragma once

// Small helpers of the host tests, which run the real entry point and watch it
// from inside the application object.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace velmora::test {

inline bool processHasMapped(const QByteArray &fragment)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fragment);
}

// The Qt WebEngine QML module is a plugin that loads with the first import of QtWebEngine.
inline bool webEngineModuleLoaded()
{
    return processHasMapped("/QtWebEngine/libqtwebenginequickplugin");
}

// Whether a visible item of the QML type (by name) is in the tree under item.
inline bool showsType(QQuickItem *item, const char *typePrefix)
{
    if (item->isVisible() && QByteArray(item->metaObject()->className()).startsWith(typePrefix))
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(
        children.begin(), children.end(), [&](QQuickItem *child) { return showsType(child, typePrefix); });
}

// The visible Qt Quick window, the client's main window.
inline QQuickWindow *mainWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

} // namespace velmora::test
