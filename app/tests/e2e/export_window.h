#pragma once

// The end-to-end tests' window with a session to export in the field screen, in the languages
// the screen speaks.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/busy_cover.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::e2e {

struct ExportLanguage {
    const char* code;
    const char* exporting;
    // The refusal of a session too large for a package, as a pattern over its sizes.
    const char* tooLarge;
};

// A window with a session to export in the field screen.
class ExportWindow : public E2eWindow {
  protected:
    static constexpr int kFixes = 3'000;

    void TearDown() override { FieldScreen::setAsideGate({}); }

    // A package of scenario S04 with a map and `kFixes` fixes a second apart, left at its GPS
    // cube on the Track stage of GPS-fact.
    std::filesystem::path writePackage() {
        Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                              "session_snapshot_full.json")
                                    .value_or("null"));
        json["scenario"]["id"] = "S04";
        json["scenario"]["progress"]["scenarioId"] = "S04";
        // The GPS cube, whose row offers Export.
        json["scenario"]["progress"]["selectedCubeId"] = "CF01";
        json["scenario"]["progress"]["completedCubes"] = Json::array();
        json["fieldStage"] = "track";
        json["workMode"] = "gpsFact";
        Json points = Json::array();
        for (int i = 0; i < kFixes; ++i) {
            char t[40];
            std::snprintf(t, sizeof t, "2024-05-01T%02d:%02d:%02d.000Z", 9 + i / 3600,
                          (i / 60) % 60, i % 60);
            points.push_back({{"lat", 59.93 + i * 1e-6}, {"lon", 30.31 + i * 1e-6}, {"t", t}});
        }
        json["rawGpsPoints"] = std::move(points);
        const std::filesystem::path picture = root() / "pictures" / "map.jpg";
        drawMapJpeg(picture);
        const std::filesystem::path package = root() / "exchange" / "run.kvt";
        writeFileAtomically(package,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        return package;
    }

    // The package restored at the hub and continued into the field screen.
    void openInField() {
        const qsizetype from = messages().size();
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(writePackage());
        ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"), from, 60'000))
            << shown();
        QPushButton* resume = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr;
        }));
        click(resume);
        ASSERT_TRUE(
            waitFor([&] { return fieldScreen() != nullptr && !fieldScreen()->busy(); }, 60'000))
            << shown();
        ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), from)) << shown();
    }

    // Export tapped, its work held at its first step aside behind the cover.
    void exportHeldAt(test_gates::WorkGate& gate) {
        QWidget* exportCell = nullptr;
        ASSERT_TRUE(waitFor([&] { return (exportCell = toolCell(QStringLiteral("Export"))); }))
            << shown();
        FieldScreen::setAsideGate(gate.hook());
        click(exportCell);
        ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; })) << shown();
        ui_test::settle();
        ASSERT_NE(cover(), nullptr) << "no cover while the package is made";
    }

    BusyCover* cover() const { return find<BusyCover>(QStringLiteral("fieldBusyCover")); }

    // The field screen speaks the system's language (English in these runs) until its settings
    // say otherwise, which the Track stage does not offer: the language is set as those sheets
    // set it, then the screen is built again.
    void speak(const char* code) {
        if (std::string(code) != "ru") {
            return;
        }
        FieldScreen* field = fieldScreen();
        ASSERT_NE(field, nullptr);
        field->controller().setLanguage(HelpLang::ru);
        static_cast<MapPointerHost&>(field->controller()).changed();
        ui_test::settle();
    }
};

class ExportCoverTest : public ExportWindow,
                        public ::testing::WithParamInterface<ExportLanguage> {};

inline constexpr ExportLanguage kExportLanguages[] = {
    {"en", "Exporting…",
     "^Export refused: the session would take \\d+\\.\\d MB, more than the 64 MB a package can "
     "carry\\.$"},
    {"ru", "Экспорт…",
     "^Экспорт отклонён: сессия заняла бы \\d+,\\d МБ, а пакет вмещает сессию не больше 64 "
     "МБ\\.$"}};

}  // namespace korvalt::e2e
