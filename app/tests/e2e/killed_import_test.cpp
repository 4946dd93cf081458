// A package restored at the hub over a saved session, the program killed (kill -9) at every step
// of the restore's writes: at the next start the saved files are wholly the old session's or
// wholly the package's, none of the switch's own files is left, and Continue shows one session,
// its map with its own scenario, never one's course over the other's map.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include "app/screens/field/field_screen.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// The steps the writers of this (child) process have reached, and the one it dies at.
int killedImportSteps = 0;
int killedImportKillAt = 0;

void killedImportKillAtChosenStep(AtomicWriteStep, const fs::path&) {
    if (++killedImportSteps == killedImportKillAt) {
        ::raise(SIGKILL);
    }
}

// A child's first threads take the places of its parent's (their stacks and handles), the
// threads the hub's earlier work ran on among them, and a join of one of those would then be
// refused (EINVAL) and end the child. Qt starts such a thread now and then (its pool paints
// large fills); taking every place first makes that certain rather than rare.
void takeTheParentsThreadPlaces() {
    pthread_attr_t detached;
    ::pthread_attr_init(&detached);
    ::pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    for (int i = 0; i < 128; ++i) {
        pthread_t thread;
        ::pthread_create(
            &thread, &detached,
            [](void*) -> void* {
                for (;;) {
                    ::pause();
                }
            },
            nullptr);
    }
    ::pthread_attr_destroy(&detached);
}

class KilledImportTest : public E2eWindow {
  protected:
    void TearDown() override {
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    // A package of `scenarioId` with `picture` as its map and, when asked, the fixture's track.
    fs::path writePackage(const char* name, const char* scenarioId, const fs::path& picture,
                          bool withTrack) {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = scenarioId;
        json["scenario"]["progress"]["scenarioId"] = scenarioId;
        json["scenario"]["progress"]["completedCubes"] = Json::array();
        json["scenario"]["progress"]["selectedCubeId"] = nullptr;
        if (!withTrack) {
            json["rawGpsPoints"] = Json::array();
        }
        const fs::path file = root() / "exchange" / name;
        writeFileAtomically(file,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        return file;
    }

    static void drawOtherMap(const fs::path& file) {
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

    // The saved set by path below the root: map image, session and current track.
    std::map<std::string, std::string> savedSet() const {
        auto files = hashesUnderRoot();
        std::erase_if(files, [](const auto& kv) {
            return !kv.first.starts_with("documents/korvalt/local_map/") &&
                   kv.first != "downloads/current.jsonl";
        });
        return files;
    }

    // Every file in the saved set's folders that is not one of its files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const fs::path& folder : {localMapFolder(), *folders().downloads()}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name != "map_image.jpg" && name != "session.json" && name != "current.jsonl") {
                    out.push_back(name);
                }
            }
        }
        return out;
    }

    QWidget* question() const { return find(QStringLiteral("dialog")); }

    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    // Restores `package` over the saved session, answering Yes to the hub's question.
    void restore(const fs::path& package, const QString& done) {
        const qsizetype from = messages().size();
        importAtHub(package);
        ASSERT_TRUE(
            waitFor([&] { return question() != nullptr || messages().indexOf(done, from) >= 0; }));
        if (question() != nullptr) {
            click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
        }
        ASSERT_TRUE(waitForMessage(done, from)) << shown();
    }

    // The Yes to the hub's question, answered in a child of this process that dies at its
    // `killAt`th write step; false when the restore finished first. The window here still shows
    // the question afterwards, and it is answered No.
    bool yesKilledAt(int killAt) {
        EXPECT_NE(question(), nullptr);
        // Qt paints large fills on the global thread pool's threads. A child has none of them but
        // would still count the ones an earlier test started here as idle, hand them its cover's
        // first paint and wait for it forever; with the pool emptied first it starts its own.
        QThreadPool::globalInstance()->waitForDone();
        // The child starts from what this process wrote, on disk.
        waitForFileWrites();
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return false;
        }
        if (child == 0) {
            killedImportKillAt = killAt;
            setAtomicWriteStepHook(&killedImportKillAtChosenStep);
            takeTheParentsThreadPlaces();
            // The child has this thread alone: the hub restores on it, within the click.
            ScenarioHubScreen::setRunAsideInline(true);
            QTest::mouseClick(
                ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")),
                Qt::LeftButton);
            // As the program's end does: what the window handed to the flush line reaches the
            // disk before the process goes (or the kill lands on one of its steps).
            waitForFileWrites();
            ::_exit(0);
        }
        // A forked child of a process with other threads can stop on a lock one of them held at
        // the fork; one that has not finished in a minute is killed where it stands, which is
        // one more kill at an unknown step.
        int status = 0;
        pid_t waited = 0;
        for (int i = 0; i < 600 && waited == 0; ++i) {
            waited = ::waitpid(child, &status, WNOHANG);
            if (waited == 0) {
                ::usleep(100'000);
            }
        }
        if (waited == 0) {
            ::kill(child, SIGKILL);
            waited = ::waitpid(child, &status, 0);
        }
        EXPECT_EQ(waited, child);
        click(ui_test::findByName<QPushButton>(question(), QStringLiteral("cancelButton")));
        waitFor([&] { return question() == nullptr; });
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            return true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return false;
    }

    // Continue at the hub: the scenario and the size of the map the field screen shows.
    std::pair<std::string, int> continued() {
        [&] {
            ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueCard")) != nullptr; }))
                << shown();
            click(find<QPushButton>(QStringLiteral("continueCard")));
            ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && mapStage() != nullptr; }))
                << shown();
        }();
        if (fieldScreen() == nullptr) {
            return {};
        }
        const FieldSession& s = fieldScreen()->controller().session();
        return {s.scenario.scenario ? s.scenario.scenario->id : "",
                s.map.image ? s.map.image->width : 0};
    }

    void exitField() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }
};

TEST_F(KilledImportTest, AKilledRestoreLeavesTheOldSessionOrThePackagesWholly) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const fs::path oldPicture = root() / "pictures" / "old.jpg";
    const fs::path newPicture = root() / "pictures" / "new.jpg";
    drawMapJpeg(oldPicture);
    drawOtherMap(newPicture);
    const fs::path oldPackage = writePackage("old.kvt", "S04", oldPicture, true);
    const fs::path newPackage = writePackage("new.kvt", "S02", newPicture, false);
    const QString oldDone = QString::fromUtf8("Imported .kvt \u00B7 S04");
    const QString newDone = QString::fromUtf8("Imported .kvt \u00B7 S02");
    const std::pair<std::string, int> oldShown{"S04", 800};
    const std::pair<std::string, int> newShown{"S02", 640};

    ASSERT_NO_FATAL_FAILURE(restore(newPackage, newDone));
    const auto newSet = savedSet();
    ASSERT_NO_FATAL_FAILURE(restore(oldPackage, oldDone));
    const auto oldSet = savedSet();
    ASSERT_NE(oldSet, newSet);

    int kills = 0;
    int oldKept = 0;
    for (int killAt = 1; killAt < 100; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        ASSERT_EQ(savedSet(), oldSet);
        importAtHub(newPackage);
        ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << shown();
        const bool killed = yesKilledAt(killAt);
        ASSERT_NO_FATAL_FAILURE(reopenWindow());
        const auto now = savedSet();
        EXPECT_TRUE(now == oldSet || now == newSet);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        const std::pair<std::string, int> onScreen = continued();
        if (killAt == 1 || onScreen != oldShown) {
            shot(QStringLiteral("killed_import_step_%1").arg(killAt));
        }
        EXPECT_TRUE(onScreen == oldShown || onScreen == newShown)
            << "scenario " << onScreen.first << " over a map " << onScreen.second << " wide";
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(exitField());
        if (!killed) {
            break;
        }
        ++kills;
        oldKept += now == oldSet ? 1 : 0;
        // The field screen saved the session it showed in its own words: the old package again.
        ASSERT_NO_FATAL_FAILURE(restore(oldPackage, oldDone));
    }
    EXPECT_GT(kills, 8);
    EXPECT_GT(oldKept, 0);
    EXPECT_LT(oldKept, kills);
}

}  // namespace
}  // namespace korvalt
