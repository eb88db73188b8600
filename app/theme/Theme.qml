pragma Singleton
pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// The one look of the client: a dark theme with a gold accent.
// Colours come from the C++ palette (AppPalette) so C++ rules (status colours)
// and QML draw the same values. Text styles are fonts plus a colour (and a line
// height where the style has one): Text { font: Theme.bodyLarge; color: Theme.bodyLargeColor }.
QtObject {
    // Colour roles.
    readonly property color background: AppPalette.background
    readonly property color surface: AppPalette.surface
    readonly property color surfaceRaised: AppPalette.surfaceRaised
    readonly property color border: AppPalette.border
    readonly property color textPrimary: AppPalette.textPrimary
    readonly property color textSecondary: AppPalette.textSecondary
    readonly property color textMuted: AppPalette.textMuted
    readonly property color accent: AppPalette.accent
    readonly property color accentTint: AppPalette.accentTint
    readonly property color accentLight: AppPalette.accentLight
    readonly property color accentDark: AppPalette.accentDark
    readonly property color success: AppPalette.success
    readonly property color danger: AppPalette.danger

    // Colour scheme: what is drawn on each main colour.
    readonly property color textOnAccent: background
    readonly property color textOnAccentLight: background
    readonly property color textOnDanger: textPrimary
    readonly property color textOnSurface: textPrimary
    readonly property color pageBackground: "#121212"
    readonly property color textOnPageBackground: "#FFFFFF"

    // A colour at an opacity, e.g. Theme.tint(Theme.success, 0.08).
    function tint(base: color, opacity: real): color { return Qt.rgba(base.r, base.g, base.b, opacity) }

    // Font families: the system font on macOS, Inter (bundled) elsewhere.
    readonly property bool macOS: Qt.platform.os === "osx" || Qt.platform.os === "macos"
    // (Qt.application is a QQuickApplication at run time; qmllint knows only its base.)
    readonly property string fontFamily: macOS ? Qt.application.font.family : "Inter" // qmllint disable type
    readonly property string monoFamily: "JetBrains Mono"
    readonly property string iconFamily: "Material Icons"

    // Text styles.
    readonly property font displayLarge: Qt.font({ family: fontFamily, pixelSize: 32, weight: 800, letterSpacing: -1.0 })
    readonly property color displayLargeColor: textPrimary
    readonly property font displayMedium: Qt.font({ family: fontFamily, pixelSize: 26, weight: 700, letterSpacing: -0.5 })
    readonly property color displayMediumColor: textPrimary
    readonly property font displaySmall: Qt.font({ family: fontFamily, pixelSize: 22, weight: 700, letterSpacing: -0.3 })
    readonly property color displaySmallColor: textPrimary
    readonly property font headlineLarge: Qt.font({ family: fontFamily, pixelSize: 20, weight: 700, letterSpacing: -0.2 })
    readonly property color headlineLargeColor: textPrimary
    readonly property font headlineMedium: Qt.font({ family: fontFamily, pixelSize: 18, weight: 600, letterSpacing: -0.2 })
    readonly property color headlineMediumColor: textPrimary
    readonly property font headlineSmall: Qt.font({ family: fontFamily, pixelSize: 16, weight: 600 })
    readonly property color headlineSmallColor: textPrimary
    readonly property font titleLarge: Qt.font({ family: fontFamily, pixelSize: 15, weight: 600 })
    readonly property color titleLargeColor: textPrimary
    readonly property font titleMedium: Qt.font({ family: fontFamily, pixelSize: 14, weight: 600 })
    readonly property color titleMediumColor: textPrimary
    readonly property font titleSmall: Qt.font({ family: fontFamily, pixelSize: 12, weight: 500, letterSpacing: 0.5 })
    readonly property color titleSmallColor: textSecondary
    readonly property font bodyLarge: Qt.font({ family: fontFamily, pixelSize: 15, weight: 400 })
    readonly property color bodyLargeColor: textPrimary
    readonly property real bodyLargeLineHeight: 1.5
    readonly property font bodyMedium: Qt.font({ family: fontFamily, pixelSize: 13, weight: 400 })
    readonly property color bodyMediumColor: textSecondary
    readonly property real bodyMediumLineHeight: 1.5
    readonly property font bodySmall: Qt.font({ family: fontFamily, pixelSize: 12, weight: 400 })
    readonly property color bodySmallColor: textMuted
    readonly property real bodySmallLineHeight: 1.4
    readonly property font labelLarge: Qt.font({ family: fontFamily, pixelSize: 13, weight: 600 })
    readonly property color labelLargeColor: textPrimary
    readonly property font labelMedium: Qt.font({ family: fontFamily, pixelSize: 12, weight: 500 })
    readonly property color labelMediumColor: textSecondary
    readonly property font labelSmall: Qt.font({ family: fontFamily, pixelSize: 11, weight: 500, letterSpacing: 0.3 })
    readonly property color labelSmallColor: textMuted
    readonly property font heroTitle: Qt.font({ family: fontFamily, pixelSize: 46, weight: 800, letterSpacing: -1.5 }) // the big headline of a brand panel (line height 1.08)
    readonly property font heroBody: Qt.font({ family: fontFamily, pixelSize: 17, weight: 400 }) // the blurb under it
    readonly property font overline: Qt.font({ family: fontFamily, pixelSize: 11, weight: 600, letterSpacing: 1.2 }) // small upper-case captions over a value ("AUTO-CHECKING IN")
    readonly property font countdown: Qt.font({ family: monoFamily, pixelSize: 40, weight: 700 }) // a big ticking time; monospaced digits keep it still
    readonly property font codeInput: Qt.font({ family: fontFamily, pixelSize: 22, weight: 700, letterSpacing: 8 }) // a one-time code as it is typed
    readonly property font figureLarge: Qt.font({ family: fontFamily, pixelSize: 24, weight: 800, letterSpacing: -0.5 }) // a big figure on a card (a pack's streaming time)
    readonly property font badge: Qt.font({ family: fontFamily, pixelSize: 10, weight: 700, letterSpacing: 0.5 }) // upper-case tags in small pills (a plan, LIVE, LOW)

    // Captions: small print under or beside a value (footnotes, table
    // headings' details, "Showing 1–20 of 45"), in the muted colour.
    readonly property font caption: Qt.font({ family: fontFamily, pixelSize: 12, weight: 400 })
    readonly property color captionColor: textMuted

    // Monospaced values (addresses, keys, hashes).
    readonly property font mono: Qt.font({ family: monoFamily, pixelSize: 13 })

    // Component looks.
    // Cards and panels.
    readonly property int cardRadius: 12
    readonly property int borderWidth: 1
    // App bar / top bar.
    readonly property font appBarTitle: Qt.font({ family: fontFamily, pixelSize: 18, weight: 700, letterSpacing: -0.3 })
    // Text fields.
    readonly property int fieldRadius: 8
    readonly property int fieldPaddingX: 16
    readonly property int fieldPaddingY: 14
    readonly property real fieldFocusBorderWidth: 1.5
    readonly property font fieldLabel: Qt.font({ family: fontFamily, pixelSize: 14, weight: 400 })
    readonly property color fieldLabelColor: textSecondary
    readonly property font fieldText: Qt.font({ family: fontFamily, pixelSize: 14, weight: 400 })
    readonly property color fieldHintColor: textMuted
    // Buttons.
    readonly property int buttonRadius: 8
    readonly property int buttonPaddingX: 20
    readonly property int buttonPaddingY: 14
    readonly property font raisedButton: Qt.font({ family: fontFamily, pixelSize: 14, weight: 700, letterSpacing: 0.2 })
    readonly property font textButton: Qt.font({ family: fontFamily, pixelSize: 14, weight: 600 })
    readonly property font outlinedButton: Qt.font({ family: fontFamily, pixelSize: 14, weight: 600 })
    // List tiles and dividers.
    readonly property int listTilePaddingX: 16
    readonly property int listTilePaddingY: 4
    readonly property int dividerThickness: 1
    // Chips.
    readonly property int chipRadius: 6
    readonly property int chipPaddingX: 10
    readonly property int chipPaddingY: 4
    readonly property font chipLabel: Qt.font({ family: fontFamily, pixelSize: 12, weight: 400 })
    readonly property color chipLabelColor: textSecondary
    readonly property color chipSecondaryLabelColor: accent
    // Navigation rail / sidebar menu.
    readonly property int navIconSize: 22
    readonly property font navLabel: Qt.font({ family: fontFamily, pixelSize: 11, weight: 400 })
    readonly property font navLabelSelected: Qt.font({ family: fontFamily, pixelSize: 11, weight: 600 })
    // Snack bars.
    readonly property int snackBarRadius: 8
    readonly property font snackBarText: Qt.font({ family: fontFamily, pixelSize: 13, weight: 400 })
    // Tab bars.
    readonly property font tabSelected: Qt.font({ family: fontFamily, pixelSize: 13, weight: 700 })
    readonly property font tabUnselected: Qt.font({ family: fontFamily, pixelSize: 13, weight: 500 })
    // Icons.
    readonly property int iconSize: 20
    readonly property color iconColor: textSecondary
    // Check boxes.
    readonly property int checkBoxRadius: 4
    readonly property real checkBoxBorderWidth: 1.5
    // Focus rings drawn around keyboard-focused controls.
    readonly property real focusRingWidth: 2
    // Animation durations (ms).
    readonly property int fastAnimation: 150
    readonly property int entranceAnimation: 300
}
