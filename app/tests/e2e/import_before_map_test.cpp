// The hub's import of an activity, or of a package that comes without its map (a file under a
// name that is not a package's), over a saved session on a map, then the field screen left
// before any map: by Exit, by the window's close, or killed once the import's set is written.
// The next start's Continue opens what was imported, with its channels, never the older session
// with its map and course, and the current track keeps the imported fixes. Cancel at the hub's
// question keeps the older session whole.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/field/field_session.h"
#include "app/screens/field/field_screen.h"
#include "app/services/local_folders.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/saved_set_kills.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;
namespace kills = saved_set_kills;

enum class Brought { activity, packageWithoutMap };
enum class Leave { exitCell, windowClose, kill };

struct BeforeMapCase {
    const char* name;
    const char* langCode;
    Brought brought;
    Leave leave;
};

void PrintTo(const BeforeMapCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportBeforeMapTest : public E2eWindow, public ::testing::WithParamInterface<BeforeMapCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().langCode));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        const fs::path picture = root() / "pictures" / "map.jpg";
        drawMapJpeg(picture);
        // The older session: S04 on its map, with its course and ten fixes of its own.
        Json json = fixture();
        Json fixes = Json::array();
        for (int i = 0; i < 10; ++i) {
            fixes.push_back({{"lat", 59.5 + i * 1e-4},
                             {"lon", 30.0},
                             {"t", "2024-04-01T08:00:0" + std::to_string(i) + ".000Z"}});
        }
        json["rawGpsPoints"] = fixes;
        json.erase("metricSeries");
        json.erase("gpsShow");
        const fs::path older = root() / "exchange" / "older.kvt";
        writeFileAtomically(older,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        const qsizetype from = messages().size();
        importAtHub(older);
        ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"), from)) << shown();
        ASSERT_TRUE(fs::exists(localMapFolder() / "map_image.jpg"));
        older_ = savedSet();
    }

    void TearDown() override {
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    static Json fixture() {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S04";
        return json;
    }

    // The file picked at the hub.
    fs::path broughtFile() {
        if (GetParam().brought == Brought::activity) {
            return fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "course_run.gpx";
        }
        const fs::path file = root() / "exchange" / "run.pkg";
        writeFileAtomically(file,
                            KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(fixture())));
        return file;
    }

    kills::SavedFiles savedSet() const { return kills::savedFiles(folders()); }

    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    QWidget* question() const { return find(QStringLiteral("dialog")); }
    QString questionTitle() const {
        return ui_test::findByName<QLabel>(question(), QStringLiteral("dialogTitle"))->text();
    }

    QString continueCardText() const {
        const auto* card = find<QPushButton>(QStringLiteral("continueCard"));
        return card != nullptr ? card->text() : QString();
    }

    QString emptyStageHint() const {
        const auto* hint = find<QLabel>(QStringLiteral("emptyStageHint"));
        return hint != nullptr ? hint->text() : QString();
    }

    QString step(const char* what) const {
        return QStringLiteral("import_before_map_") + QString::fromLatin1(GetParam().name) +
               QLatin1Char('_') + QString::fromLatin1(what);
    }

    kills::SavedFiles older_;
};

TEST_P(ImportBeforeMapTest, TheNextStartContinuesTheImportNotTheOlderSession) {
    const BeforeMapCase& k = GetParam();
    const bool ru = std::string(k.langCode) == "ru";
    const std::string title =
        ru ? "Заменить сохранённую сессию и её карту?" : "Replace the saved session and its map?";
    const fs::path file = broughtFile();

    // Cancel at the question: nothing of the older session changes.
    importAtHub(file);
    ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << shown();
    EXPECT_EQ(questionTitle().toStdString(), title);
    shot(step("question"));
    click(ui_test::findByName<QPushButton>(question(), QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
    ui_test::settle();
    EXPECT_TRUE(hubShown());
    EXPECT_TRUE(savedSet() == older_) << "Cancel changed the saved session";

    // Replace: the import is applied in a field screen without a map.
    const qsizetype from = messages().size();
    importAtHub(file);
    ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << shown();
    click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
    if (k.brought == Brought::activity) {
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("metricImportSheet"))); }))
            << shown();
        click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("applyButton")));
    }
    ASSERT_TRUE(waitForMessage(QStringLiteral("Import did not load a map"), from)) << shown();
    ASSERT_NE(fieldScreen(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !fieldScreen()->busy() && savedSet() != older_; }))
        << "the import's set was not written";
    ui_test::settle();
    EXPECT_EQ(mapStage(), nullptr);
    EXPECT_EQ(emptyStageHint().toStdString(), "Track without a map: Import. Then Map.");
    const FieldSession& s = fieldScreen()->controller().session();
    const std::vector<TrackPoint> fixes = s.tracks.rawGps;
    ASSERT_GT(fixes.size(), 1u);
    ASSERT_TRUE(s.tracks.metricSeries) << "the import brought no channels";
    ASSERT_NE(s.tracks.metricSeries->series().find(MetricChannelId::hr), nullptr)
        << "no heart rate";
    // As its text: a scalar the activity gave as an instant reads back as its text.
    const std::string series = s.tracks.metricSeries->toJson().dump();
    shot(step("imported"));

    switch (k.leave) {
        case Leave::exitCell:
            click(barCell(QStringLiteral("exit")));
            ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
            ASSERT_NO_FATAL_FAILURE(reopenWindow());
            break;
        case Leave::windowClose:
            ASSERT_NO_FATAL_FAILURE(closeWindow());
            ASSERT_NO_FATAL_FAILURE(reopenWindow());
            break;
        case Leave::kill: {
            // What the disk holds at the kill, put back after the window's own end.
            const kills::SavedFiles atKill = savedSet();
            ASSERT_NO_FATAL_FAILURE(reopenWindow([&] { kills::putBack(atKill); }));
            EXPECT_TRUE(savedSet() == atKill);
            break;
        }
    }

    // The next start offers the session to continue, and it is the import.
    ASSERT_TRUE(waitFor([&] { return !continueCardText().isEmpty(); })) << "no Continue";
    EXPECT_EQ(continueCardText(),
              ru ? QStringLiteral("Продолжить S04") : QStringLiteral("Continue S04"));
    shot(step("next_start"));
    const qsizetype opened = messages().size();
    click(find<QPushButton>(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && !fieldScreen()->busy(); }));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), opened)) << shown();
    ui_test::settle();
    const FieldSession& c = fieldScreen()->controller().session();
    EXPECT_EQ(mapStage(), nullptr) << "the older session's map came back";
    EXPECT_FALSE(c.map.image.has_value());
    EXPECT_FALSE(c.course.course.start && c.course.course.start->pixel)
        << "the older session's course came back";
    EXPECT_EQ(c.tracks.rawGps.size(), fixes.size());
    EXPECT_TRUE(c.tracks.rawGps == fixes) << "not the imported fixes";
    ASSERT_TRUE(c.tracks.metricSeries) << "not the imported channels";
    EXPECT_EQ(c.tracks.metricSeries->toJson().dump(), series) << "not the imported channels";
    EXPECT_EQ(emptyStageHint().toStdString(), "Track without a map: Import. Then Map.");
    const std::string track =
        readFileBytes(resolveDownloadsDirectory(folders()) / "current.jsonl").value_or("");
    EXPECT_EQ(static_cast<std::size_t>(std::count(track.begin(), track.end(), '\n')), fixes.size())
        << "the current track was rewritten";
    // The field screen speaks the system's language (its settings in the track stage hold no
    // language): the hub above spoke the case's.
    shot(step("continued"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ImportBeforeMapTest,
    ::testing::Values(
        BeforeMapCase{"activity_exit_en", "en", Brought::activity, Leave::exitCell},
        BeforeMapCase{"activity_exit_ru", "ru", Brought::activity, Leave::exitCell},
        BeforeMapCase{"activity_close_en", "en", Brought::activity, Leave::windowClose},
        BeforeMapCase{"activity_close_ru", "ru", Brought::activity, Leave::windowClose},
        BeforeMapCase{"activity_kill_en", "en", Brought::activity, Leave::kill},
        BeforeMapCase{"activity_kill_ru", "ru", Brought::activity, Leave::kill},
        BeforeMapCase{"package_exit_ru", "ru", Brought::packageWithoutMap, Leave::exitCell},
        BeforeMapCase{"package_close_en", "en", Brought::packageWithoutMap, Leave::windowClose},
        BeforeMapCase{"package_kill_ru", "ru", Brought::packageWithoutMap, Leave::kill}),
    [](const ::testing::TestParamInfo<BeforeMapCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace korvalt
