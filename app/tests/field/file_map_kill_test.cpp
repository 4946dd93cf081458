// File → map over a saved session with a course, killed (kill -9) at every step of its writes:
// once the stores open again, the saved set is wholly the old map with its course or wholly the
// new map with none, and no file of the switch is left.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/seams/file_dialogs.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;

int fileMapStepsSeen = 0;
int fileMapKillAt = 0;

void fileMapKillAtChosenStep(AtomicWriteStep, const fs::path&) {
    if (++fileMapStepsSeen == fileMapKillAt) {
        ::raise(SIGKILL);
    }
}

using SavedFiles = std::map<fs::path, std::optional<std::string>>;

class FileMapKillTest : public FieldFixture {
  protected:
    FileMapKillTest() { putStandardCatalogue(); }

    SavedFiles saved() const {
        SavedFiles out;
        for (const fs::path& f : LocalSessionStore(fake.folders).savedSetFiles()) {
            out[f] = readFileBytes(f);
        }
        return out;
    }

    static void putBack(const SavedFiles& files) {
        for (const auto& [file, bytes] : files) {
            if (bytes) {
                writeFileAtomically(file, *bytes);
            } else {
                fs::remove(file);
            }
        }
    }

    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        const LocalSessionStore store(fake.folders);
        for (const fs::path& folder : {store.directory(), *fake.folders.downloads()}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name != "map_image.jpg" && name != "session.json" && name != "current.jsonl") {
                    out.push_back(name);
                }
            }
        }
        return out;
    }

    // File → map with `picture` in a child killed at its `killAt`th write step; false when it
    // finished first.
    bool pickMapKilledAt(const fs::path& picture, int killAt) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return false;
        }
        if (child == 0) {
            fileMapKillAt = killAt;
            setAtomicWriteStepHook(&fileMapKillAtChosenStep);
            controller->onFile();
            fake.fileDialogs.answerPick(readPickedFile(picture));
            ::_exit(ports.toasts.empty() || ports.toasts.back() != "Map loaded from file" ? 1 : 0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            return true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return false;
    }
};

TEST_F(FileMapKillTest, AKilledFileMapLeavesTheOldMapWithItsCourseOrTheNewMapWhole) {
    FieldController& c = open({.scenarioId = "S01"});
    // Maps of several writer pieces each, so that kills land between them too.
    c.setBackgroundFile(writeImageFile(std::string(150 * 1024 + 1, 'A')));
    MapEntity start;
    start.pixel = Pixel{120, 80};
    c.session().course.course.start = start;
    c.session().scenario.stage = FieldStage::track;
    c.onLifecycle(FieldLifecycle::paused);
    const SavedFiles oldSet = saved();
    ASSERT_NE(oldSet.begin()->second, std::nullopt);

    const fs::path newPicture = fake.folders.root() / "picked" / "other.png";
    writeFileAtomically(newPicture, std::string(130 * 1024 + 9, 'B'));
    ASSERT_FALSE(pickMapKilledAt(newPicture, 1000));
    const SavedFiles newSet = saved();
    ASSERT_NE(newSet, oldSet);
    putBack(oldSet);

    int kills = 0;
    int oldKept = 0;
    for (int killAt = 1; killAt < 200; ++killAt) {
        ASSERT_EQ(saved(), oldSet);
        if (!pickMapKilledAt(newPicture, killAt)) {
            break;
        }
        ++kills;
        // The next start: the stores open.
        LocalSessionStore{fake.folders};
        const SavedFiles now = saved();
        const fs::path mapFile = LocalSessionStore(fake.folders).mapImageFile();
        const fs::path sessionFile = LocalSessionStore(fake.folders).sessionFile();
        ASSERT_TRUE(now == oldSet || now == newSet)
            << "killed at step " << killAt << ": map of "
            << (now.at(mapFile) == newSet.at(mapFile) ? "new" : "old") << ", session of "
            << (now.at(sessionFile) == newSet.at(sessionFile) ? "new" : "old");
        ASSERT_EQ(leftovers(), std::vector<std::string>{}) << "killed at step " << killAt;
        oldKept += now == oldSet ? 1 : 0;
        putBack(oldSet);
    }
    EXPECT_GT(kills, 8);
    EXPECT_GT(oldKept, 0);
    EXPECT_LT(oldKept, kills);
}

}  // namespace
}  // namespace korvalt::field_test
