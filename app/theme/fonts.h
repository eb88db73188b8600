#pragma once

namespace velmora {

// Registers the fonts shipped under :/assets/fonts (Inter, JetBrains Mono,
// Material Icons) with QFontDatabase. Call once after the QGuiApplication
// exists and before the first QML view loads; later calls do nothing.
void registerApplicationFonts();

} // namespace velmora
