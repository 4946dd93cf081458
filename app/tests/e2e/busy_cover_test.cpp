#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "app/screens/field/field_screen.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/busy_cover.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/text.h"
#include "core/kvt/kvt_exchange.h"

// The busy cover of the hub and of the field screen while long work runs aside: it dims the
// screen, says what is happening in the screen's language, counts the steps once they are known,
// follows the window's size and takes every tap; the field screen shows no empty-map hint behind
// it while a session opens. Each work is held at a gate while the test looks at the window.

namespace korvalt {
namespace {

using e2e::E2eWindow;
using test_gates::WorkGate;
using test_gates::WriteGate;
namespace fs = std::filesystem;

struct CoverLanguage {
    const char* code;
    const char* reading;
    const char* importing;
};

void PrintTo(const CoverLanguage& c, std::ostream* os) {
    *os << c.code;
}

class BusyCoverE2eTest : public E2eWindow {
  protected:
    void TearDown() override {
        WriteGate::disarm();
        ScenarioHubScreen::setAsideGate({});
        FieldScreen::setAsideGate({});
    }

    // The window as a 1280 x 720 screen leaves it under a title bar.
    void openSmallWindow() {
        ASSERT_NO_FATAL_FAILURE(openWindow());
        window().resize(1280, 690);
        ui_test::settle();
    }

    // A package of scenario S04 with a map and `fixes` GPS fixes a second apart.
    fs::path writePackage(const std::string& name, int fixes) {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S04";
        json["scenario"]["progress"]["scenarioId"] = "S04";
        Json points = Json::array();
        for (int i = 0; i < fixes; ++i) {
            const int minutes = i / 60;
            char t[40];
            std::snprintf(t, sizeof t, "2024-05-01T%02d:%02d:%02d.000Z", 9 + minutes / 60,
                          minutes % 60, i % 60);
            points.push_back({{"lat", 59.93 + i * 1e-6}, {"lon", 30.31 + i * 1e-6}, {"t", t}});
        }
        json["rawGpsPoints"] = std::move(points);
        const fs::path picture = root() / "pictures" / "map.jpg";
        if (!fs::exists(picture)) {
            drawMapJpeg(picture);
        }
        const fs::path package = root() / "exchange" / name;
        writeFileAtomically(package,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        return package;
    }

    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    // Restores a package at the hub with nothing held, answering the replace question.
    void restoreAtHub(const fs::path& package) {
        const qsizetype from = messages().size();
        importAtHub(package);
        const QString done = QString::fromUtf8("Imported .kvt \u00B7 S04");
        // A long package under the sanitizers on a busy machine takes seconds: the waits end as
        // soon as the import does.
        constexpr int kImportMs = 120'000;
        ASSERT_TRUE(waitFor(
            [&] {
                return find(QStringLiteral("dialog")) != nullptr ||
                       messages().indexOf(done, from) >= 0;
            },
            kImportMs))
            << shown();
        if (QWidget* question = find(QStringLiteral("dialog"))) {
            click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
        }
        ASSERT_TRUE(waitForMessage(done, from, kImportMs)) << shown();
    }

    BusyCover* cover(const char* name) const { return find<BusyCover>(QString::fromLatin1(name)); }

    // The cover lies over the whole of what it covers, also once the window has grown, and the
    // widget a real press on `under` reaches is the cover.
    void expectCoversWhole(BusyCover* c, QWidget* under, const QString& shotName = {}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->geometry(), c->parentWidget()->rect());
        const QSize size = window().size();
        window().resize(1400, 900);
        ui_test::settle();
        EXPECT_EQ(c->parentWidget()->size(), window().screens().size());
        EXPECT_EQ(c->geometry(), c->parentWidget()->rect()) << "the cover did not follow";
        expectText(c, c->text());
        if (!shotName.isEmpty()) {
            shot(shotName);
        }
        window().resize(size);
        ui_test::settle();
        EXPECT_EQ(c->geometry(), c->parentWidget()->rect());
        if (under != nullptr) {
            const QPoint at = under->mapTo(&window(), under->rect().center());
            EXPECT_EQ(window().childAt(at), c);
        }
    }

    // The text on the cover's card, with the card's size telling whether it fits.
    void expectText(BusyCover* c, const QString& text) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->text(), text);
        const auto* label = ui_test::findByName<QLabel>(c, QStringLiteral("busyCoverText"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut";
        EXPECT_TRUE(c->rect().contains(label->parentWidget()->geometry()));
    }

    // Lets the held works go one by one until the one held is the last step the cover counts
    // (the write), the cover saying `text` all along and its bar never moving back.
    void stepToTheLast(WorkGate& gate, BusyCover* c, const QString& text) {
        int done = 0;
        const int first = gate.arrived();
        for (int n = first; n < first + 10; ++n) {
            gate.letOneGo();
            ASSERT_TRUE(waitFor([&] { return gate.arrived() > n; })) << shown();
            ui_test::settle();
            ASSERT_EQ(cover(c->objectName().toLatin1().constData()), c)
                << "the cover went down between the steps of one work";
            expectText(c, text);
            if (const auto steps = c->shownSteps()) {
                EXPECT_GE(steps->done, done);
                done = steps->done;
                if (steps->done == steps->total - 1) {
                    return;
                }
            }
        }
        FAIL() << "never held at the last step";
    }
};

class HubCoverTest : public BusyCoverE2eTest,
                     public ::testing::WithParamInterface<CoverLanguage> {};

// A package imported over a saved session: the hub first reads the saved one to ask, then
// imports behind a cover that says so and counts its steps; Continue below it takes no tap.
TEST_P(HubCoverTest, ItSaysWhatItDoesAndOffersNothingMeanwhile) {
    ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().code));
    ASSERT_NO_FATAL_FAILURE(openSmallWindow());
    ASSERT_NO_FATAL_FAILURE(restoreAtHub(writePackage("saved.kvt", 2)));
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr; }));
    const fs::path big = writePackage("big.kvt", 30'000);
    const QString lang = QString::fromLatin1(GetParam().code);

    WorkGate gate;
    ScenarioHubScreen::setAsideGate(gate.hook());
    importAtHub(big);
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; }));
    ui_test::settle();
    BusyCover* c = cover("hubBusyCover");
    ASSERT_NE(c, nullptr) << "no cover while the saved session is read";
    expectText(c, QString::fromUtf8(GetParam().reading));
    EXPECT_FALSE(c->shownSteps());
    gate.letOneGo();
    QWidget* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))) != nullptr; }));
    click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));

    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 2; }));
    ui_test::settle();
    c = cover("hubBusyCover");
    ASSERT_NE(c, nullptr) << "no cover while the package is imported";
    expectText(c, QString::fromUtf8(GetParam().importing));
    EXPECT_FALSE(c->shownSteps()) << "no step has begun yet";
    ASSERT_NO_FATAL_FAILURE(
        expectCoversWhole(c, resume, QStringLiteral("busy_hub_import_resized_") + lang));
    // Continue under the cover: a real tap there, and Enter on what has the keyboard.
    const QPoint at = resume->mapTo(&window(), resume->rect().center());
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_EQ(window().focusWidget(), c) << "the keyboard is not on the cover";
    QTest::keyClick(window().focusWidget(), Qt::Key_Return);
    QTest::keyClick(window().focusWidget(), Qt::Key_Tab);
    QTest::keyClick(window().focusWidget(), Qt::Key_Space);
    ui_test::settle();
    EXPECT_EQ(fieldScreen(), nullptr) << "Continue was taken while the package was imported";
    EXPECT_EQ(gate.arrived(), 2) << "a tap under the cover started more work";
    shot(QStringLiteral("busy_hub_import_") + lang);

    // Held at the session's write: the package is read and its map written, two of the four
    // steps; the session and the track are the last two.
    WriteGate::arm("session.json");
    gate.open();
    ASSERT_TRUE(waitFor([] { return WriteGate::isHeld(); })) << shown();
    ui_test::settle();
    ASSERT_EQ(cover("hubBusyCover"), c);
    EXPECT_EQ(c->shownSteps(), (BusySteps{2, 4}));
    expectText(c, QString::fromUtf8(GetParam().importing));
    shot(QStringLiteral("busy_hub_import_writing_") + lang);

    const qsizetype from = messages().size();
    WriteGate::release();
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"), from)) << shown();
    EXPECT_EQ(cover("hubBusyCover"), nullptr);
    EXPECT_FALSE(c->hasFocus());
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HubCoverTest,
    ::testing::Values(CoverLanguage{"en", "Reading the saved session…", "Importing the package…"},
                      CoverLanguage{"ru", "Чтение сохранённой сессии…", "Импорт пакета…"}),
    [](const auto& info) { return std::string(info.param.code); });

// Continue on a long session: the field screen opens it behind a cover that names it, with no
// hint of an empty map behind it, counts the steps of its save once the session is read, and
// takes no tap but Exit's; Exit then saves it behind a cover that says so.
TEST_F(BusyCoverE2eTest, TheFieldScreenOpensAndSavesALongSessionUnderItsCover) {
    ASSERT_NO_FATAL_FAILURE(openSmallWindow());
    ASSERT_NO_FATAL_FAILURE(restoreAtHub(writePackage("long.kvt", 30'000)));
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr; }));

    auto open = std::make_unique<WorkGate>();
    FieldScreen::setAsideGate(open->hook());
    const qsizetype before = messages().size();
    click(resume);
    ASSERT_TRUE(waitFor([&] { return open->arrived() == 1; })) << shown();
    ui_test::settle();
    FieldScreen* field = fieldScreen();
    ASSERT_NE(field, nullptr);
    BusyCover* c = cover("fieldBusyCover");
    ASSERT_NE(c, nullptr) << "no cover while the session is read";
    EXPECT_TRUE(field->busy());
    expectText(c, QStringLiteral("Opening the session…"));
    EXPECT_FALSE(c->shownSteps());
    EXPECT_FALSE(field->controller().mapLoaded());
    // Nothing behind the cover says that a map is missing.
    const auto* hint = ui_test::findByName<QLabel>(field, QStringLiteral("emptyStageHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(!hint->isVisible() || hint->text().isEmpty())
        << "hint behind the cover: " << hint->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectCoversWhole(c, barCell(QStringLiteral("settings"))));
    QWidget* settings = barCell(QStringLiteral("settings"));
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {},
                      settings->mapTo(&window(), settings->rect().center()));
    ui_test::settle();
    EXPECT_EQ(find(QStringLiteral("paramSheet")), nullptr)
        << "Settings was taken while the session was read";
    EXPECT_EQ(fieldScreen(), field);
    EXPECT_EQ(open->arrived(), 1);
    shot(QStringLiteral("busy_field_open"));

    // Read and applied: its copy for the save goes a slice a covered turn, and once the first
    // slice is taken the steps are known, the read among them; the write comes last.
    ASSERT_NO_FATAL_FAILURE(stepToTheLast(*open, c, QStringLiteral("Opening the session…")));
    EXPECT_GE(c->shownSteps()->total, 3);
    shot(QStringLiteral("busy_field_open_steps"));
    open.reset();
    FieldScreen::setAsideGate({});
    ASSERT_TRUE(waitFor([&] { return !field->busy(); })) << shown();
    EXPECT_EQ(cover("fieldBusyCover"), nullptr);
    EXPECT_TRUE(field->controller().mapLoaded());
    EXPECT_TRUE(waitForMessage(QStringLiteral("Session restored"), before)) << shown();

    // Exit: the session is over the limit a frame can save, so it is written aside.
    WorkGate save;
    FieldScreen::setAsideGate(save.hook());
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return save.arrived() == 1; })) << shown();
    ui_test::settle();
    c = cover("fieldBusyCover");
    ASSERT_NE(c, nullptr) << "no cover while Exit saves";
    expectText(c, QStringLiteral("Saving…"));
    EXPECT_FALSE(c->shownSteps());
    ASSERT_NO_FATAL_FAILURE(stepToTheLast(save, c, QStringLiteral("Saving…")));
    ASSERT_NO_FATAL_FAILURE(expectCoversWhole(c, nullptr));
    shot(QStringLiteral("busy_field_exit_save"));
    // The map's zoom keys, which the screen beneath handles wherever its focus is: the cover
    // keeps them, as it keeps the pointer.
    const double zoom = field->controller().session().map.zoom;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(window().windowHandle(), Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(window().windowHandle(), Qt::Key_Plus, Qt::ControlModifier);
    }
    ui_test::settle();
    EXPECT_EQ(field->controller().session().map.zoom, zoom)
        << "the zoom keys reached the map under the cover";
    save.open();
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

// The window's close button while Exit saves a long session: the close is final. The cover
// stays until the window goes, nothing beneath it takes a tap (the hub's Continue among them),
// and the window goes as soon as the save has landed, not after a time limit.
TEST_F(BusyCoverE2eTest, ACloseDuringExitsSaveIsFinal) {
    ASSERT_NO_FATAL_FAILURE(openSmallWindow());
    ASSERT_NO_FATAL_FAILURE(restoreAtHub(writePackage("long.kvt", 30'000)));
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr; }));
    const QPoint resumeAt = resume->mapTo(&window(), resume->rect().center());
    const qsizetype before = messages().size();
    click(resume);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), before, 60'000)) << shown();
    FieldScreen* field = fieldScreen();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitFor([&] { return !field->busy(); })) << shown();

    WorkGate save;
    FieldScreen::setAsideGate(save.hook());
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return save.arrived() == 1; })) << shown();
    ui_test::settle();
    window().close();
    ui_test::settle();
    ASSERT_TRUE(window().isVisible()) << "the window went before Exit's save";
    ASSERT_TRUE(window().isClosing());
    BusyCover* c = cover("fieldBusyCover");
    ASSERT_NE(c, nullptr);
    expectText(c, QStringLiteral("Saving…"));
    shot(QStringLiteral("busy_field_close_during_exit"));

    // The save a step at a time: the cover stays all along and takes the taps where the hub's
    // Continue lies.
    const auto tapContinue = [&] {
        if (window().isVisible()) {
            QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, resumeAt);
            ui_test::settle();
        }
    };
    for (int n = 1; n < 4; ++n) {
        tapContinue();
        save.letOneGo();
        if (!waitFor([&] { return save.arrived() > n || !window().isVisible(); })) {
            break;
        }
    }
    save.open();
    // Once the save has landed the window goes; the hub never comes up meanwhile.
    const bool ended = waitFor([&] { return !window().isVisible() || hubShown(); });
    const int landed = save.arrived();
    if (window().isVisible() && hubShown()) {
        shot(QStringLiteral("busy_field_close_during_exit_hub"));
        tapContinue();
        waitFor([&] { return save.arrived() > landed; }, 2000);
    }
    EXPECT_TRUE(ended && !window().isVisible()) << "the window stayed once Exit's save had landed";
    EXPECT_FALSE(hubShown()) << "the hub came up under the closing window";
    EXPECT_EQ(window().currentScreen(), field) << "a screen came or went after the close";
    EXPECT_EQ(save.arrived(), landed) << "a tap on the hub started work after the close";
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
