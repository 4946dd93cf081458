// The window closed while the hub imports a package: the import's work is held aside at its gate
// when the window manager's close comes, and runs to its end only as the window goes, so the
// hub's answer on the window's thread is never heard. At the next start (a new window over the
// same root) the hub's Continue names the session on disk and opens it under its own scenario,
// on that scenario's cube, over its own map.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>

#include "app/field/field_session.h"
#include "app/screens/field/field_screen.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
using test_gates::WorkGate;
using test_gates::WriteGate;
namespace fs = std::filesystem;

// Where the import's work is when the close comes.
enum class HeldAt { workStart, sessionWrite };

struct ClosedImportCase {
    const char* name;
    // The S04 session saved before the import, or none.
    bool olderSession;
    HeldAt heldAt;
};

void PrintTo(const ClosedImportCase& c, std::ostream* os) {
    *os << c.name;
}

class HubImportCloseTest : public E2eWindow,
                           public ::testing::WithParamInterface<ClosedImportCase> {
  protected:
    void TearDown() override {
        WriteGate::disarm();
        ScenarioHubScreen::setAsideGate({});
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    // A package of `scenarioId` whose progress has `completed` done, over `picture`.
    fs::path writeClosedImportPackage(const char* name, const char* scenarioId,
                                      const std::vector<std::string>& completed,
                                      const fs::path& picture) {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = scenarioId;
        json["scenario"]["progress"]["scenarioId"] = scenarioId;
        json["scenario"]["progress"]["completedCubes"] = completed;
        json["scenario"]["progress"]["selectedCubeId"] = nullptr;
        const fs::path file = root() / "exchange" / name;
        writeFileAtomically(file,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        return file;
    }

    static void drawSmallerMap(const fs::path& file) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(0xD8, 0xE8, 0xF8));
        QPainter p(&image);
        p.setPen(QPen(QColor(0x40, 0x80, 0x30), 4));
        for (int i = 0; i < 6; ++i) {
            p.drawRect(40 + 30 * i, 40 + 20 * i, 560 - 60 * i, 400 - 40 * i);
        }
        p.end();
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPG", 90));
    }

    QWidget* question() const { return find(QStringLiteral("dialog")); }

    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    // The Continue card's text; empty when the hub shows none.
    QString continueCardText() const {
        const auto* card = find<QPushButton>(QStringLiteral("continueCard"));
        return card != nullptr ? card->text() : QString();
    }

    struct Continued {
        std::string scenario;
        QString cube;
        int mapWidth = 0;
        bool operator==(const Continued&) const = default;
    };

    // Continue at the hub: what the field screen opens.
    Continued continueAtHub() {
        const qsizetype from = messages().size();
        click(find<QPushButton>(QStringLiteral("continueCard")));
        if (!waitFor([&] { return fieldScreen() != nullptr && !fieldScreen()->busy(); }) ||
            !waitForMessage(QStringLiteral("Session restored"), from)) {
            ADD_FAILURE() << "the field screen did not open the session: " << shown();
            return {};
        }
        ui_test::settle();
        const FieldSession& s = fieldScreen()->controller().session();
        return {s.scenario.scenario ? s.scenario.scenario->id : "", cubeShown(),
                s.map.image ? s.map.image->width : 0};
    }
};

TEST_P(HubImportCloseTest, TheNextStartContinuesTheSessionOnDiskUnderItsOwnScenario) {
    const ClosedImportCase& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const fs::path olderPicture = root() / "pictures" / "older.jpg";
    const fs::path importedPicture = root() / "pictures" / "imported.jpg";
    drawMapJpeg(olderPicture);
    drawSmallerMap(importedPicture);
    // S04 one cube in: its next cube is CP01. S03 two cubes in: its next cube is CP13.
    const fs::path older = writeClosedImportPackage("older.kvt", "S04", {"CF01"}, olderPicture);
    const fs::path imported =
        writeClosedImportPackage("imported.kvt", "S03", {"CP01", "CP02"}, importedPicture);

    if (k.olderSession) {
        const qsizetype from = messages().size();
        importAtHub(older);
        ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"), from)) << shown();
        ASSERT_TRUE(waitFor([&] { return continueCardText() == QStringLiteral("Continue S04"); }))
            << continueCardText().toStdString();
    } else {
        EXPECT_EQ(continueCardText().toStdString(), "");
    }

    WorkGate gate;
    ScenarioHubScreen::setAsideGate(gate.hook());
    importAtHub(imported);
    if (k.olderSession) {
        // The saved session is read for the question first.
        ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; })) << shown();
        gate.letOneGo();
        ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << shown();
        click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
    }
    const int importArrives = k.olderSession ? 2 : 1;
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == importArrives; })) << shown();
    if (k.heldAt == HeldAt::sessionWrite) {
        WriteGate::arm("session.json");
        gate.open();
        ASSERT_TRUE(waitFor([] { return WriteGate::isHeld(); })) << shown();
    }
    ui_test::settle();
    ASSERT_NE(find(QStringLiteral("hubBusyCover")), nullptr) << "no import under way";
    shot(QStringLiteral("hub_import_close_held_") + QString::fromLatin1(k.name));

    // The window manager's close; the import then goes on to its end as the window goes, and
    // nothing of the hub is left to hear its answer.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    gate.open();
    WriteGate::release();
    ASSERT_NO_FATAL_FAILURE(reopenWindow());

    ASSERT_TRUE(waitFor([&] { return !continueCardText().isEmpty(); }))
        << "no Continue at the next start";
    shot(QStringLiteral("hub_import_close_next_start_") + QString::fromLatin1(k.name));
    EXPECT_EQ(continueCardText().toStdString(), "Continue S03");
    const Continued got = continueAtHub();
    EXPECT_EQ(got.scenario, "S03");
    EXPECT_EQ(got.cube, QStringLiteral("CP13"));
    EXPECT_EQ(got.mapWidth, 640) << "not the imported map";
    shot(QStringLiteral("hub_import_close_continued_") + QString::fromLatin1(k.name));
}

INSTANTIATE_TEST_SUITE_P(
    Closes, HubImportCloseTest,
    ::testing::Values(ClosedImportCase{"over_nothing", false, HeldAt::workStart},
                      ClosedImportCase{"over_an_older_session", true, HeldAt::workStart},
                      ClosedImportCase{"over_an_older_session_while_writing", true,
                                       HeldAt::sessionWrite}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvalt
