#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bad files picked at the hub of a program that holds a saved session: each is refused with its
// reader's error, and the saved session stays as it was.
class BadInputTest : public E2eWindow {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openWindow());
        // A session of the GPS-fact scenario, restored at the hub from a package.
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S04";
        const fs::path picture = root() / "pictures" / "map.jpg";
        drawMapJpeg(picture);
        const fs::path package = root() / "exchange" / "saved.kvt";
        writeFileAtomically(package,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        pick(package);
        ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"))) << shown();
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueCard")) != nullptr; }));
        ASSERT_TRUE(fs::exists(localMapFolder() / "session.json"));
        ASSERT_TRUE(fs::exists(localMapFolder() / "map_image.jpg"));
    }

    void TearDown() override {
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    // The exchange sheet's import with `file` picked in the real dialog.
    void pick(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    fs::path writeInput(const std::string& name, const std::string& bytes) {
        const fs::path file = root() / "exchange" / name;
        writeFileAtomically(file, bytes);
        return file;
    }

    // What the package reader says of `bytes`.
    static std::string unpackErrorOf(const std::string& bytes) {
        try {
            KvtExchange::unpack(bytes);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    std::string dialogText(const char* label) const {
        return ui_test::findByName<QLabel>(find(QStringLiteral("dialog")), QString::fromUtf8(label))
            ->text()
            .toStdString();
    }

    // The hub asks before anything replaces the saved session; these tests go ahead.
    void answerReplaceQuestion() {
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("dialog")) != nullptr; }));
        click(ui_test::findByName<QPushButton>(find(QStringLiteral("dialog")),
                                               QStringLiteral("okButton")));
    }

    // A package of the fixture session changed by `change`, with a map image.
    std::string packageWith(const std::function<void(Json&)>& change) const {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        change(json);
        const std::string image = readFileBytes(root() / "pictures" / "map.jpg").value_or("");
        const std::string session = dumpJson(json);
        const ZipEntryToWrite entries[] = {{"map_image.jpg", image}, {"session.json", session}};
        return writeZipArchive(entries);
    }

    std::string savedSessionBytes(const std::string& name) const {
        return readFileBytes(localMapFolder() / name).value_or("<missing>");
    }
};

TEST_F(BadInputTest, ABrokenPackageIsRefusedAfterTheReplaceQuestionAndNoFileChanges) {
    const std::string broken = std::string("PK\x03\x04", 4) + "this is no archive at all";
    const fs::path file = writeInput("broken.kvt", broken);
    const std::string unpackError = unpackErrorOf(broken);
    ASSERT_FALSE(unpackError.empty());
    const auto before = hashesUnderRoot();
    const qsizetype from = messages().size();

    pick(file);
    // A package would replace the saved session, so the hub asks first.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("dialog")) != nullptr; }));
    shot(QStringLiteral("bad_01_replace_question"));
    EXPECT_EQ(dialogText("dialogTitle"), "Replace the saved session and its map?");
    EXPECT_NE(dialogText("dialogMessage").find("S04"), std::string::npos)
        << dialogText("dialogMessage");
    answerReplaceQuestion();
    ASSERT_TRUE(waitForMessage(QString::fromStdString("Import: " + unpackError), from)) << shown();
    shot(QStringLiteral("bad_02_broken_package"));
    EXPECT_TRUE(hubShown());
    EXPECT_EQ(hashesUnderRoot(), before);
}

// A file that is no package goes to the field screen, which reads it by its name and content: a
// name without an activity extension and content of no known format is read as a package.
TEST_F(BadInputTest, AFileThatIsNoActivityOpensTheFieldScreenWithTheReadersError) {
    const std::string notes = "Bring a compass and a whistle.\n";
    struct Case {
        std::string name;
        std::string message;
    };
    const std::vector<Case> cases{
        {"notes.txt", "Import: " + unpackErrorOf(notes)},
        {"notes.gpx",
         "ActivityImportException: Cannot detect GPX or FIT (need .FIT signature or <gpx> root)"},
    };
    const std::string session = savedSessionBytes("session.json");
    const std::string image = savedSessionBytes("map_image.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype from = messages().size();
        pick(writeInput(c.name, notes));
        ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion());
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
        EXPECT_EQ(fieldScreen()->controller().launch().importFileName, c.name);
        ASSERT_TRUE(waitForMessage(QString::fromStdString(c.message), from)) << shown();
        shot(QStringLiteral("bad_03_") + QString::fromStdString(c.name).replace('.', '_'));

        click(find(QStringLiteral("exitCell")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); }));
        EXPECT_EQ(savedSessionBytes("session.json"), session);
        EXPECT_EQ(savedSessionBytes("map_image.jpg"), image);
    }
}

// Packages beyond what a real session holds, that cannot be read one way only, or that hold a
// value of the wrong type, are refused at the hub and in the field screen with a message that
// says what is wrong and where, and nothing changes.
TEST_F(BadInputTest, PackagesBeyondTheSessionLimitsAreRefusedAtTheHubAndInTheFieldScreen) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Json control = Json::parse(R"({"seq": 1, "gps": {"lat": 59.9, "lon": 30.3},
                                         "pixel": {"x": 10.0, "y": 20.0}})");
    std::string twoSessions;
    {
        const std::string session =
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("");
        const ZipEntryToWrite entries[] = {{"a/session.json", session},
                                           {"b/session.json", session}};
        twoSessions = writeZipArchive(entries);
    }
    const std::vector<Case> cases{
        {"controls", packageWith([&](Json& j) {
             j["controls"] = Json::array();
             for (std::size_t i = 0; i <= KvtSessionLimits::kMaxControls; ++i) {
                 j["controls"].push_back(control);
             }
         }),
         "session.json in .kvt holds too many controls: more than 1000 at \"controls\""},
        {"long_text", packageWith([](Json& j) {
             j["legComments"]["12"] = std::string(KvtSessionLimits::kMaxTextBytes + 1, 'c');
         }),
         "session.json in .kvt holds too long a text: more than 16 KiB at "
         "\"legComments.12\""},
        {"latitude", packageWith([](Json& j) { j["rawGpsPoints"][1]["lat"] = 123.0; }),
         "session.json in .kvt: latitude 123.0 at \"rawGpsPoints[1].lat\" is outside ±90"},
        {"two_sessions", twoSessions,
         ".kvt holds two session.json entries: \"a/session.json\" and \"b/session.json\""},
        // A number written as text deep in the session: the message says where it is.
        {"text_for_a_number", packageWith([](Json& j) { j["start"]["gps"]["lat"] = "59.93"; }),
         "Expected a number at \"start.gps.lat\""},
    };
    const std::string session = savedSessionBytes("session.json");
    const std::string image = savedSessionBytes("map_image.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At the hub, as a package.
        const auto before = hashesUnderRoot();
        qsizetype from = messages().size();
        pick(writeInput(std::string(c.name) + ".kvt", c.bytes));
        ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion());
        ASSERT_TRUE(waitForMessage(QString::fromStdString("Import: " + c.message), from))
            << shown();
        shot(QStringLiteral("bad_04_hub_") + QString::fromUtf8(c.name));
        EXPECT_TRUE(hubShown());
        auto after = hashesUnderRoot();
        after.erase("exchange/" + std::string(c.name) + ".kvt");
        EXPECT_EQ(after, before);

        // In the field screen, which reads a file of no known kind as a package.
        from = messages().size();
        pick(writeInput(std::string(c.name) + ".pkg", c.bytes));
        ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion());
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
        ASSERT_TRUE(waitForMessage(QString::fromStdString("Import: " + c.message), from))
            << shown();
        shot(QStringLiteral("bad_05_field_") + QString::fromUtf8(c.name));
        click(find(QStringLiteral("exitCell")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); }));
        EXPECT_EQ(savedSessionBytes("session.json"), session);
        EXPECT_EQ(savedSessionBytes("map_image.jpg"), image);
    }
}

// An activity longer than a session may hold would make a session no package carries: the field
// screen refuses it naming the bound, and the saved session stays as it was.
TEST_F(BadInputTest, AnActivityLongerThanASessionHoldsIsRefusedNamingTheBound) {
    std::string gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="bad-input"><trk><trkseg>
)";
    const Instant start = parseIsoInstant("2024-05-01T09:00:00Z", FixedOffsetZone(0s));
    const std::size_t points = KvtSessionLimits::kMaxTrackPoints + 1;
    gpx.reserve(points * 80);
    for (std::size_t i = 0; i < points; ++i) {
        gpx += "<trkpt lat=\"59.9\" lon=\"30.3\"><time>" +
               formatIsoUtc(start + std::chrono::seconds(i)) + "</time></trkpt>\n";
    }
    gpx += "</trkseg></trk></gpx>\n";
    const std::string session = savedSessionBytes("session.json");
    const std::string image = savedSessionBytes("map_image.jpg");
    const qsizetype from = messages().size();

    pick(writeInput("endless.gpx", gpx));
    ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion());
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
    ASSERT_TRUE(waitForMessage(QStringLiteral("ActivityImportException: Activity has 500001 track "
                                              "points, more than the 500000 a session holds"),
                               from))
        << shown();
    shot(QStringLiteral("bad_06_endless_activity"));
    click(find(QStringLiteral("exitCell")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); }));
    EXPECT_EQ(savedSessionBytes("session.json"), session);
    EXPECT_EQ(savedSessionBytes("map_image.jpg"), image);
}

}  // namespace
}  // namespace korvalt
