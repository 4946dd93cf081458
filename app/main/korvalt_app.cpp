#include "app/main/korvalt_app.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include "app/main/main_window.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/shown_language.h"
#include "app/services/user_folder_writes.h"
#include "base/flush_line.h"

namespace korvalt {

namespace {

// Mixes `color` toward white; t = 0 keeps the colour, t = 1 gives white.
QColor tint(const QColor& color, double t) {
    const auto mix = [t](int c) { return static_cast<int>(c + (255 - c) * t + 0.5); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

}  // namespace

QPalette KorvaltApp::palette() {
    const QColor seed = QColor::fromRgba(kSeedColor);
    const QColor onSurface(0x1A, 0x1C, 0x1A);
    QPalette p;
    p.setColor(QPalette::Window, tint(seed, 0.96));
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, tint(seed, 0.92));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, tint(seed, 0.88));
    p.setColor(QPalette::ButtonText, seed.darker(130));
    p.setColor(QPalette::Highlight, seed);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, seed);
    p.setColor(QPalette::ToolTipBase, tint(seed, 0.9));
    p.setColor(QPalette::ToolTipText, onSurface);
    p.setColor(QPalette::PlaceholderText, QColor(0x70, 0x79, 0x73));
    return p;
}

void KorvaltApp::applyTo(QApplication& app) {
    // The window's thread never waits for the disk: the writes it asks for are flushed and
    // published by the flush line, and read meanwhile as written.
    keepFlushesOffThisThread();
    // Qt's own file dialog writes its state (folder, history, view) into Qt's settings file each
    // time one goes, on the window's thread and with flushes. The program opens each dialog on a
    // folder of its own choosing and keeps each kind's last folder and history in its own
    // preferences, synced on the flush line (QtFileDialogs), so Qt's file is pointed where none
    // can be made: the dialog reads nothing and writes nothing.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QLocale::setDefault(locale());
    app.setApplicationName(title());
    app.setApplicationDisplayName(title());
    app.setOrganizationName(title());
    app.setStyle(QStringLiteral("Fusion"));
    app.setPalette(palette());
    // Qt's own texts speak the language of the screen shown.
    setShownLanguageHook([](HelpLang lang) { (void)speakToolkitTexts(lang); });
}

QString KorvaltApp::toolkitTranslationFile(HelpLang lang) {
    if (lang != HelpLang::ru) {
        return {};
    }
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
}

bool KorvaltApp::speakToolkitTexts(HelpLang lang) {
    // Loaded at the first Russian screen and kept for the run (it goes with the application);
    // installing it makes every widget retranslate its texts, removing it brings Qt's English
    // back.
    static QPointer<QTranslator> russian;
    static bool installed = false;
    if (lang == HelpLang::ru && russian.isNull()) {
        const QString file = toolkitTranslationFile(lang);
        auto translator = std::make_unique<QTranslator>(qApp);
        if (!QFileInfo::exists(file) || !translator->load(file)) {
            return false;
        }
        russian = translator.release();
        installed = false;
    }
    if (russian.isNull()) {
        return lang == HelpLang::en;
    }
    const bool wanted = lang == HelpLang::ru;
    if (wanted != installed) {
        installed = wanted ? QCoreApplication::installTranslator(russian)
                           : !QCoreApplication::removeTranslator(russian);
    }
    return installed == wanted;
}

std::unique_ptr<MainWindow> KorvaltApp::createMainWindow(AppServices services) {
    // A write into a folder the user chose that a killed run left unfinished: its temporary file
    // goes now, before anything else of the program writes there.
    sweepUnfinishedUserFolderWrites(services.folders);
    auto* hub = new ScenarioHubScreen(services);
    auto window = std::make_unique<MainWindow>(std::move(services), hub);
    tellFlushLineFailures(*window);
    // The catalogue, texts and progress are small local files: read before the window shows, the
    // first frame is the hub itself, where reading them after that frame painted a waiting page
    // first and the hub a frame (and a round trip to the display) later.
    hub->startOnce();
    return window;
}

void KorvaltApp::tellFlushLineFailures(MainWindow& window) {
    // A write handed to the flush line already counted as done on the window's thread: when the
    // disk refuses it there, the user hears of it on the screen shown then, as of a save that
    // failed at once. The message crosses to the window's thread, to a window that may have gone.
    QPointer<MainWindow> shown(&window);
    setFlushLineFailureHook([shown](const WriteFailure& failure) {
        QMetaObject::invokeMethod(
            qApp,
            [shown, failure] {
                if (shown) {
                    if (Screen* screen = shown->currentScreen()) {
                        screen->toastFailure(screen->writeFailedText(failure));
                    }
                }
            },
            Qt::QueuedConnection);
    });
}

void KorvaltApp::finishWrites() {
    waitForFileWrites();
}

}  // namespace korvalt
