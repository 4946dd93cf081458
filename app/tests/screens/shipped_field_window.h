#pragma once

// What a field screen in the real window is built over in the screen tests: the fake services
// with the shipped scenario catalogue and texts, and the real image decoder in their place.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QString>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/main/main_window.h"
#include "app/services/app_services.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/seams/asset_source.h"
#include "base/seams/image_decoder.h"

namespace korvalt::screen_test {

// Puts the shipped scenario files `names` (the catalogue and its texts unless named) where the
// program's asset source finds them.
inline void putShippedScenarioFiles(MemoryAssetSource& assets,
                                    std::initializer_list<const char*> names = {
                                        "cubes.json", "scenarios.json", "strings_en.json",
                                        "strings_ru.json", "scenario_qualities_audience.json"}) {
    for (const char* name : names) {
        const std::filesystem::path file =
            std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" / "scenarios" / name;
        assets.put(std::string("assets/scenarios/") + name, *readFileBytes(file));
    }
}

// `services` with `decoder` reading the pictures: maps are decoded as the program decodes them.
inline AppServices withImageDecoder(const AppServices& f, const ImageDecoder& decoder) {
    AppServices out{f.preferences,
                    f.secrets,
                    f.folders,
                    f.clock,
                    f.random,
                    f.assignmentContext,
                    f.assets,
                    f.fileDialogs,
                    decoder,
                    f.share,
                    f.urlLauncher,
                    f.timers,
                    f.backgroundWork,
                    f.runHttp,
                    f.makeHttpTransport,
                    f.scenarioRegistryCache,
                    f.scenarioCopyCache,
                    f.sessionLogStore};
    out.mapCatalogOrigin = f.mapCatalogOrigin;
    return out;
}

// A 640 x 400 map of brown rings on a pale ground, saved as "picked/map.png" below `root`, where
// the file dialog is answered from.
inline std::filesystem::path writeRingsMapPicture(const std::filesystem::path& root) {
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xEE, 0xD8));
    QPainter p(&image);
    p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 3));
    for (int i = 0; i < 8; ++i) {
        p.drawEllipse(QPointF(320, 200), 30.0 + 22 * i, 18.0 + 14 * i);
    }
    p.end();
    const std::filesystem::path file = root / "picked" / "map.png";
    std::filesystem::create_directories(file.parent_path());
    image.save(QString::fromStdString(file.string()));
    return file;
}

// The real main window, shown, over the fake services with the shipped scenario files and the
// real image decoder: what a screen test pushes its field screen onto. A test's fixture derives
// from it beside its GoogleTest base.
class ShippedFieldWindow {
  protected:
    explicit ShippedFieldWindow(QSize size = QSize(1280, 800)) {
        putShippedScenarioFiles(fake_.assets);
        services_ = std::make_unique<AppServices>(withImageDecoder(fake_.services(), decoder_));
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(size);
        window_->show();
        ui_test::settle();
    }

    // The window's events, then the frame callbacks of the fake timers.
    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }

    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace korvalt::screen_test
