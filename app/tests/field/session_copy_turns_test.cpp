// A save of a long session copies its lists on the window's thread a slice a turn, so that no
// turn holds the window for the whole copy. What the window allocates in those turns is one copy
// of the fixes: the first turn reserves it and the later ones fill it. Counted in bytes per turn,
// untimed.

#include <cstdint>
#include <numeric>
#include <vector>

#include "app/tests/field/allocation_meter.h"
#include "app/tests/field/field_fixture.h"
#include "base/json.h"

namespace korvalt::field_test {
namespace {

class SessionCopyTurnsTest : public FieldFixture {
  protected:
    SessionCopyTurnsTest() { putStandardCatalogue(); }
};

// The window's turns of the held work (each one's answer) with what each allocated; the work
// aside is not the window's.
std::vector<std::uint64_t> runHeldCountingTheWindowsTurns(FakeFieldPorts& ports) {
    std::vector<std::uint64_t> allocatedInTurn;
    while (!ports.held.empty()) {
        FakeFieldPorts::HeldWork w = std::move(ports.held.front());
        ports.held.pop_front();
        w.work();
        const std::uint64_t before = bytesAllocatedOnThisThread();
        w.done();
        allocatedInTurn.push_back(bytesAllocatedOnThisThread() - before);
    }
    return allocatedInTurn;
}

std::uint64_t bytesInAll(const std::vector<std::uint64_t>& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0});
}

TEST_F(SessionCopyTurnsTest, ASaveOfALongSessionCopiesItsFixesOnceOverItsTurns) {
    // Four slices: three whole and a part.
    constexpr std::size_t kFixes = 3 * FieldController::kFixesPerStep + 12'345;
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());
    runFrames();
    appendFixes(c.session().tracks.rawGps, kFixes);
    ports.holdAside = true;
    c.persistLocalSession();
    const std::vector<std::uint64_t> allocatedInTurn = runHeldCountingTheWindowsTurns(ports);
    ASSERT_EQ(Json::parse(sessionText().value_or("{}"))["rawGpsPoints"].size(), kFixes)
        << "the save did not take the fixes";
    ASSERT_GE(allocatedInTurn.size(), 4u) << "the fixes were not copied a slice a turn";

    const std::uint64_t copyBytes = kFixes * sizeof(TrackPoint);
    const std::uint64_t sliceBytes = FieldController::kFixesPerStep * sizeof(TrackPoint);
    const std::uint64_t total = bytesInAll(allocatedInTurn);
    EXPECT_LT(total, copyBytes + sliceBytes / 4)
        << "the window's turns allocated " << total << " bytes in all; one copy of the fixes is "
        << copyBytes;
    // Only the turn that reserves the copy allocates a slice's worth or more.
    std::vector<std::size_t> heavyTurns;
    for (std::size_t i = 0; i < allocatedInTurn.size(); ++i) {
        if (allocatedInTurn[i] >= sliceBytes / 4) {
            heavyTurns.push_back(i);
        }
    }
    EXPECT_EQ(heavyTurns.size(), 1u)
        << "turns allocating a quarter slice or more: " << ::testing::PrintToString(heavyTurns)
        << " of " << ::testing::PrintToString(allocatedInTurn);
}

// A package with its map and a long run, imported: its fixes are copied once, aside as it is
// read, for the save of its set, and that copy is handed on, so the window's turns that apply
// and save it copy none of them again.
TEST_F(SessionCopyTurnsTest, AnImportOfALongPackageWithItsMapCopiesItsFixesOnceAside) {
    constexpr std::size_t kFixes = 3 * FieldController::kFixesPerStep + 12'345;
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());
    runFrames();
    appendFixes(c.session().tracks.rawGps, kFixes);
    std::string package = c.packKvtBytes();
    endTheScreen();
    FieldController& imported = open({.scenarioId = "S01"});
    ports.holdAside = true;
    imported.importFromBytes(std::move(package), "long.kvt");
    const std::vector<std::uint64_t> allocatedInTurn = runHeldCountingTheWindowsTurns(ports);
    ASSERT_EQ(imported.session().tracks.rawGps.size(), kFixes);
    ASSERT_EQ(Json::parse(sessionText().value_or("{}"))["rawGpsPoints"].size(), kFixes)
        << "the import's set did not take the fixes";

    const std::uint64_t copyBytes = kFixes * sizeof(TrackPoint);
    EXPECT_LT(bytesInAll(allocatedInTurn), copyBytes / 4)
        << "the window's turns copied the package's fixes again: "
        << ::testing::PrintToString(allocatedInTurn) << " bytes; one copy is " << copyBytes;
}

}  // namespace
}  // namespace korvalt::field_test
