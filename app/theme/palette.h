#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The named colour roles of the dark theme. Every colour the client draws is
// one of these roles, or a role at some opacity (tint()).
//
// QML sees it as the singleton AppPalette (QtQuick already owns the name
// Palette); Theme.qml re-exports the roles, so views normally use Theme.
class Palette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppPalette)
    QML_SINGLETON

    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentTint READ accentTint CONSTANT)
    Q_PROPERTY(QColor accentLight READ accentLight CONSTANT)
    Q_PROPERTY(QColor accentDark READ accentDark CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)

public:
    explicit Palette(QObject *parent = nullptr);

    static QColor background() { return QColor(0x0B, 0x0E, 0x11); }
    static QColor surface() { return QColor(0x16, 0x1A, 0x1E); }
    static QColor surfaceRaised() { return QColor(0x1E, 0x23, 0x29); }
    static QColor border() { return QColor(0x2B, 0x31, 0x39); }
    static QColor textPrimary() { return QColor(0xEA, 0xEC, 0xEF); }
    static QColor textSecondary() { return QColor(0x84, 0x8E, 0x9C); }
    static QColor textMuted() { return QColor(0x5E, 0x66, 0x73); }
    static QColor accent() { return QColor(0xF0, 0xB9, 0x0B); }
    // accent at alpha 0x26 (15 %).
    static QColor accentTint() { return QColor(0xF0, 0xB9, 0x0B, 0x26); }
    static QColor accentLight() { return QColor(0xFC, 0xD5, 0x35); }
    static QColor accentDark() { return QColor(0xD4, 0xA0, 0x17); }
    static QColor success() { return QColor(0x03, 0xA6, 0x6D); }
    static QColor danger() { return QColor(0xCF, 0x30, 0x4A); }

    // The colour at the given opacity (0..1), e.g. tint(danger(), 0.08).
    Q_INVOKABLE static QColor tint(const QColor &color, qreal opacity);
};

} // namespace velmora
