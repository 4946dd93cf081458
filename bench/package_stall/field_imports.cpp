/*
 * Builds a session package with a long GPS track and no map, and times how an activity file is
 * taken into the field screen. The import runs as two measured steps in one window: the dialog's
 * answer until the channel sheet is visible, then Apply until a message stands and the screen is
 * no longer busy. The message ends the second step, so an old one is cleared before the click.
 * Each step's condition also tries for a picture of the busy cover, which may come and go within
 * the step.
 */
#include "bench/package_stall/field_imports.h"

#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/screens/field/field_screen.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/seams/file_dialogs.h"
#include "bench/package_stall/stall_window.h"
#include "core/kvt/zip_archive.h"

namespace korvalt::bench {

int makeGpsOnly(const std::string& file, const Json& fixture, std::size_t fixes) {
    Json session = fixture;
    Json points = Json::array();
    for (std::size_t i = 0; i < fixes; ++i) {
        // An angle in radians: latitude swings 0.01 degrees about 59.93 once in some 3,770 fixes,
        // longitude 0.02 about 30.31 once in some 5,390, so successive laps do not lie on each
        // other.
        const double a = double(i) / 600.0;
        Json fix = Json::object();
        fix["lat"] = 59.93 + 0.01 * std::sin(a);
        fix["lon"] = 30.31 + 0.02 * std::cos(a * 0.7);
        fix["t"] = formatIsoUtc(Instant{} + std::chrono::hours(474000) +
                                std::chrono::seconds(static_cast<long>(i)));
        points.push_back(std::move(fix));
    }
    session["rawGpsPoints"] = std::move(points);
    // `data` refers into `session`, so the emptied list lands there; the key stays, with no
    // points.
    for (auto& [mode, data] : session["modes"].items()) {
        data["track"]["points"] = Json::array();
    }
    session.erase("metricSeries");
    const std::string text = dumpJsonLine(session);
    std::printf("session.json: %.1f MiB, %zu fixes, no map\n", double(text.size()) / (1 << 20),
                fixes);
    const ZipEntryToWrite entries[] = {{"session.json", text}};
    const std::string package = writeZipArchive(entries);
    writeFileAtomically(file, package);
    std::printf("%s: %.1f MiB\n", file.c_str(), double(package.size()) / (1 << 20));
    return 0;
}

namespace {

// PACKAGE_STALL_SHOTS=DIR: the window as the field screen's busy cover first shows in a step,
// into DIR/activity_cover_<name>.png (the grab paints the window, beneath the cover too).
class CoverShot {
  public:
    CoverShot(const Window& w, const char* name) : w_(w), name_(name) {}
    void take() {
        const char* shots = std::getenv("PACKAGE_STALL_SHOTS");
        // The step's condition calls this over and over: a look that finds no visible cover leaves
        // `taken_` unset and the next one tries again, while the first grab ends it.
        if (taken_ || shots == nullptr) {
            return;
        }
        const auto* cover = w_.window->findChild<QWidget*>(QStringLiteral("fieldBusyCover"));
        if (cover == nullptr || !cover->isVisible()) {
            return;
        }
        taken_ = true;
        w_.window->grab().save(QString::fromUtf8(shots) +
                               QStringLiteral("/activity_cover_%1.png").arg(name_));
    }

  private:
    const Window& w_;
    QString name_;
    bool taken_ = false;
};

}  // namespace

// The window lives for this call alone; a caller that goes on in the field screen passes its own.
int importActivity(const std::string& file) {
    Window w;
    return importActivity(w, file);
}

int importActivity(Window& w, const std::string& file) {
    FilePick pick = w.openHubImport(file);
    w.last.clear();
    QWidget* sheet = nullptr;
    CoverShot readShot(w, "read");
    const Step read = measure(
        w, [&] { w.fake.fileDialogs.answerPick(std::move(pick)); },
        [&] {
            readShot.take();
            sheet = w.window->findChild<QWidget*>(QStringLiteral("metricImportSheet"));
            return sheet != nullptr && sheet->isVisible();
        });
    print("activity read to the channel sheet", read, w.last);
    // Asked for after the read step, since the screen opens during it. `sheet` is still null if no
    // look found it.
    auto* screen = qobject_cast<FieldScreen*>(w.window->currentScreen());
    auto* apply =
        sheet != nullptr ? sheet->findChild<QPushButton*>(QStringLiteral("applyButton")) : nullptr;
    if (screen == nullptr || apply == nullptr) {
        std::printf("no channel sheet in a field screen; \"%s\"\n", w.last.c_str());
        return 1;
    }
    int channels = 0;
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>()) {
        // Other check boxes in the sheet keep their state; a channel already checked is counted
        // too.
        if (box->objectName().startsWith(QStringLiteral("channel_"))) {
            box->setChecked(true);
            ++channels;
        }
    }
    std::printf("  %d channels offered, all taken\n", channels);
    w.last.clear();
    CoverShot importShot(w, "import");
    const Step imported = measure(
        w, [&] { apply->click(); },
        [&] {
            importShot.take();
            // Both must hold in the same look: a message that shows while the screen is still busy
            // does not end the step.
            return !w.last.empty() && !screen->busy();
        });
    print("activity import", imported, w.last);
    return 0;
}

}  // namespace korvalt::bench
