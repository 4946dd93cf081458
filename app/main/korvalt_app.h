#pragma once

#include <QLocale>
#include <QPalette>
#include <QString>
#include <QtGlobal>

#include <memory>

class QApplication;

namespace korvalt {

class MainWindow;

// The application object: one window titled "Korvalt", a light colour scheme generated from a
// single seed colour, English (United States) as the only locale, and the hub as its home.
class KorvaltApp {
  public:
    static constexpr QRgb kSeedColor = 0xFF1B6B4A;
    // Theme changes fade over this many milliseconds.
    static constexpr int kThemeAnimationMs = 200;

    static QString title() { return QStringLiteral("Korvalt"); }
    static QLocale locale() { return QLocale(QLocale::English, QLocale::UnitedStates); }
    static QPalette palette();

    // Sets the locale, style and palette on the running application.
    static void applyTo(QApplication& app);

    static std::unique_ptr<MainWindow> createMainWindow();
};

}  // namespace korvalt
