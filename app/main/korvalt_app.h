#pragma once

#include <QLocale>
#include <QPalette>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "app/services/app_services.h"
#include "core/models/help_lang.h"

class QApplication;

namespace korvalt {

class MainWindow;

// The application object: one window titled "Korvalt", a light colour scheme generated from a
// single seed colour, English (United States) as the only locale, and the hub as its home.
class KorvaltApp {
  public:
    static constexpr QRgb kSeedColor = 0xFF1B6B4A;
    // Theme changes would fade over this many milliseconds; the theme never changes while the
    // program runs, so nothing uses it.
    static constexpr int kThemeAnimationMs = 200;

    static QString title() { return QStringLiteral("Korvalt"); }
    static QLocale locale() { return QLocale(QLocale::English, QLocale::UnitedStates); }
    static QPalette palette();

    // Sets the locale, style and palette on the running application, and keeps file flushes off
    // the calling thread, the window's (base/flush_line.h).
    static void applyTo(QApplication& app);

    // Qt's own texts (a file dialog's buttons and labels, the standard buttons, the edit menus)
    // in `lang`: for Russian the system's translation of Qt's base texts, loaded once from
    // toolkitTranslationFile and installed while a screen speaking Russian is shown; Qt's own
    // English otherwise, and when the system has no such file (Debian's qt6-translations-l10n
    // brings it). applyTo makes the shown language's changes call it. True when Qt's texts are
    // in `lang` now.
    static bool speakToolkitTexts(HelpLang lang);
    // The system's file of Qt's base texts in `lang` ("qtbase_ru.qm" in Qt's translations
    // folder), whether or not it is there; empty for English, Qt's own.
    static QString toolkitTranslationFile(HelpLang lang);

    // The window over the run's services; its home screen starts after the first frame.
    static std::unique_ptr<MainWindow> createMainWindow(AppServices services);

    // The end of a run, once the window and the run's services have gone: waits until the writes
    // they handed to the flush line are on disk.
    static void finishWrites();

  private:
    // A write the flush line could not finish is told in the message bar of the screen on top.
    static void tellFlushLineFailures(MainWindow& window);
};

}  // namespace korvalt
