#pragma once

#include <QString>

class AppShutdown;
class QApplication;
class QWidget;

// The application root: look, languages and fonts, applied once before the main window is built.
namespace MyApp {
inline constexpr unsigned kPrimaryColor = 0xFF4DD9E6u;
inline constexpr unsigned kSurfaceColor = 0xFF191C1Du;
inline constexpr unsigned kScrollThumbColor = 0xFF47B2CDu;

// Fusion style, the dark scheme and the scroll bar look.
void applyTheme(QApplication& app);
// Registers the bundled monospaced font under the family name "NotoMono".
void registerFonts();
// Loads Qt's own translations of its standard dialogs for the chosen language.
void installToolkitTranslations(QApplication& app);

// Sizes the window for the screen it is on, sets the minimum and centres it.
void placeWindow(QWidget& window);

// Sends every way out the program controls through `shutdown`: the window's close waits for it (the window stays
// until the program quits on AppShutdown::finished), and the desktop session's logout and any other end of the
// event loop run it to its end before they go on.
void routeExitPaths(QWidget& window, AppShutdown& shutdown);
}  // namespace MyApp
