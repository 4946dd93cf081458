#pragma once

// The whole program in this process: the window built the way main builds it, over a temporary
// root (settings in an INI file, login tokens in memory, temporary folders, the shipped data
// beside the built korvalt) with the stand-in personal-account server as its address. The test
// drives it only as a user does; program state is read only to check it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main/main_window.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/services/qt/qt_services.h"
#include "app/tests/support/fake_lk_server.h"
#include "base/seams/asset_source.h"
#include "base/seams/folders.h"
#include "base/seams/secret_store.h"
#include "core/geo/pixel.h"

namespace korvalt {

class FieldScreen;

namespace e2e {

// Every warning and critical message of the Qt message system while it lives, still passed on
// to the handler that was installed before.
class WarningCapture {
  public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    // The captured messages that no allowed pattern matches.
    std::vector<std::string> unexpected() const;
};

class E2eWindow : public ::testing::Test {
  protected:
    E2eWindow();
    ~E2eWindow() override;

    // A stored login that the stand-in server accepts, as a finished e-mail login leaves it;
    // before openWindow, so that what the hub loads at its start sees it.
    void signIn();
    // The outside map catalogue the window's field screens talk to, from the next openWindow
    // on: a site the test runs on this machine.
    void setMapCatalogOrigin(std::string origin) { mapCatalogOrigin_ = std::move(origin); }
    // Builds and shows the window and waits for the hub's catalogue.
    void openWindow();
    // Closes the window as the window manager would and waits until it has gone; `atHide` runs
    // while the window is being hidden, before anything of it is destroyed.
    void closeWindow(const std::function<void()>& atHide = {});
    // Lets the window and its services go without closing it, as a killed program leaves them,
    // and opens it anew over the same root: the next start of the program. `whileGone` runs
    // between the two (what a kill left on disk put back, say).
    void reopenWindow(const std::function<void()>& whileGone = {});
    // Lets the window and then the run's services go and waits for what they wrote to reach the
    // disk, as main() ends the run.
    void endRun();
    // The next run after endRun(): the settings read anew from their file, as a new process reads
    // them, and the window opened over the same root.
    void startNextRun();

    MainWindow& window() const { return *window_; }
    const std::filesystem::path& root() const { return folders_.root(); }
    const TempFolders& folders() const { return folders_; }
    FakeLkServer& server() { return server_; }
    QtPreferencesStore& preferences() { return *preferences_; }
    const WarningCapture& warnings() const { return warnings_; }

    // A visible widget of the window or of a top-level dialog, by object name.
    template <class T = QWidget>
    T* find(const QString& name) const;
    // The field screen's tool cell whose label is `label`, when one is shown.
    QWidget* toolCell(const QString& label) const;
    // The text of the cube-code cell of the field screen's top bar; empty when none is shown.
    QString cubeShown() const;
    // The top screen when it is the field screen, else null.
    FieldScreen* fieldScreen() const;
    bool hubShown() const;

    // A cell of the field screen's top bar by its role: "exit", "back", "next", "settings".
    QWidget* barCell(const QString& role) const;

    void click(QWidget* widget);

    // The field screen's map stage while it is shown, else null.
    QWidget* mapStage() const;
    // Where an image pixel of the map lies on the map stage as it is laid out now.
    QPoint mapStagePoint(const Pixel& imagePixel) const;
    // A left click of the mouse on the map stage at an image pixel.
    void clickMap(const Pixel& imagePixel);
    // Continue at the hub, waited for until the field screen has restored the session and is
    // no longer busy.
    void continueAtTheHub();
    // The field screen's tool cell `label`, waited for until it is offered, then clicked.
    void tool(const QString& label);
    // The placement tip moved onto `at` by a click of the map, the course command `command` run
    // there and its message `message` waited for.
    void placeAt(const Pixel& at, const QString& command, const QString& message);
    // The map stage as the user sees it now, with what lies over it.
    QImage grabMapStage() const;
    // How long a wait for what the window will show gives it by default. Every wait returns as
    // soon as its condition holds, so the limit only bounds a failing run; it is wide because the
    // sanitizer build on a loaded machine takes many times a plain build's time for real work
    // (a package read, a map decoded) that a test waits on.
    static constexpr int kWaitMs = 60'000;
    // Waits, with the event loop running, until `done` holds (up to `timeoutMs`).
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs);
    // Waits for the real file dialog and answers it with `path`.
    static void answerFileDialog(const std::filesystem::path& path);

    // Every message the message line has shown since the window opened, in order.
    const QStringList& messages() const { return messages_; }
    // Those messages on one line, for a failed expectation to say what the user saw.
    std::string shown() const { return messages_.join(QStringLiteral(" | ")).toStdString(); }

    // Shows the hub's intent `key` ("homeMaps", "constructor", ...).
    void intent(const char* key);
    // Starts a tile's entry (a scenario or a cube) and waits for the field screen on `cube`
    // (the cube browser's top bar reads "Browser: " and the cube with its chain count).
    void startTile(const QString& tileName, const QString& cube);

    // The top bar is built anew with every change: the Next cell is looked up until it takes taps.
    void tapNext();

    // Sets the replay's length in the settings sheet (⚙) and confirms it.
    void setReplayLength(int minutes, int seconds);
    // Sets the field screen's language ("en", "ru") in its settings sheet: until then it speaks
    // the system's.
    void setFieldLanguage(const QString& code);
    // Picks the cube `id` in whatever list of cubes the window shows now: its row names the cube
    // by its code or by its title.
    void pickCube(const QString& id, const QString& title);
    // Waits until `message` is among the messages shown from index `from` on.
    bool waitForMessage(const QString& message, qsizetype from = 0, int timeoutMs = kWaitMs);

    // The window as it is now, into <build>/screenshots/e2e_<step>.png.
    void shot(const QString& step);

    // An 800 x 600 picture written as JPEG to `file`; it looks like a small map.
    static void drawMapJpeg(const std::filesystem::path& file);
    // SHA-256 of every file below the root, by path relative to it; the settings file's without
    // the file dialogs' remembered folders.
    std::map<std::string, std::string> hashesUnderRoot() const;

    std::filesystem::path localMapFolder() const;
    std::filesystem::path sessionLogFolder() const;

  private:
    TempFolders folders_;
    std::optional<QtPreferencesStore> preferences_;
    MemorySecretStore secrets_;
    FolderAssetSource assets_;
    FakeLkServer server_;
    WarningCapture warnings_;
    std::optional<std::string> mapCatalogOrigin_;
    std::unique_ptr<QtServices> services_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;
};

template <class T>
T* E2eWindow::find(const QString& name) const {
    const auto visible = [](T* w) { return w != nullptr && w->isVisible() ? w : nullptr; };
    if (window_ != nullptr) {
        for (T* w : window_->findChildren<T*>(name)) {
            if (visible(w) != nullptr) {
                return w;
            }
        }
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top == window_.get()) {
            continue;
        }
        for (T* w : top->findChildren<T*>(name)) {
            if (visible(w) != nullptr) {
                return w;
            }
        }
    }
    return nullptr;
}

}  // namespace e2e
}  // namespace korvalt
