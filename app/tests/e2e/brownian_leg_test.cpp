// Brownian in the real window: the cube browser's route cube with the course and its split times
// set as a user sets them, a leg picked on the map stage and filled with a random walk. The walk
// has no fixed seed, so the checks are what every walk must show: its ends, its timing over the
// leg's minutes, time that only grows, grid steps, and the route drawn on the stage.

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/e2e/cp_cube_window.h"
#include "core/geo/octile.h"

namespace korvalt {
namespace {

using e2e::kCpControl;
using e2e::kCpFinish;
using e2e::kCpStart;

QString bwCubeTitle(const char* id) {
    static const nlohmann::json texts = [] {
        std::ifstream in(std::filesystem::path(KORVALT_EXECUTABLE_DIR) / "assets" / "scenarios" /
                         "strings_en.json");
        return nlohmann::json::parse(in);
    }();
    return QString::fromStdString(texts.value("cube." + std::string(id) + ".title", id));
}

// What is done to the course before the leg is picked.
enum class BwBefore {
    nothing,
    bendOnFirstLeg,  // KP1 picked and one bend added with Path
    walkedFirstLeg,  // KP1 picked and filled by Brownian
};

enum class BwLeg { first, finish };

struct BrownianCase {
    const char* name;
    // Split times typed into the course editor ("HHMMSS" digits); null leaves the row unset,
    // and with both null the editor is not opened.
    const char* controlAt;
    const char* finishAt;
    BwBefore before;
    BwLeg leg;
    bool offered;
};

void PrintTo(const BrownianCase& c, std::ostream* os) {
    *os << c.name;
}

// Seconds of a typed "HHMMSS" time.
double bwSeconds(const char* digits) {
    const QString t = QString::fromLatin1(digits);
    return t.mid(0, 2).toInt() * 3600 + t.mid(2, 2).toInt() * 60 + t.mid(4, 2).toInt();
}

class BrownianLegTest : public e2e::CpCubeWindow,
                        public ::testing::WithParamInterface<BrownianCase> {
  protected:
    void pickBrowserCube(const char* id) {
        tapNext();
        pickCube(QString::fromLatin1(id), bwCubeTitle(id));
        ASSERT_TRUE(waitFor([&] {
            return cubeShown().startsWith(QStringLiteral("Browser: ") + QLatin1String(id) + " ");
        })) << cubeShown().toStdString()
            << "; " << shown();
    }

    void typeSplitTimes(const char* controlAt, const char* finishAt) {
        tapTool(QStringLiteral("Params"));
        QWidget* editor = nullptr;
        ASSERT_TRUE(waitFor([&] { return (editor = find(QStringLiteral("courseParamsEditor"))); }))
            << shown();
        // Row 0 is the start's clock; the control and the finish follow.
        for (const auto& [row, digits] : {std::pair{1, controlAt}, {2, finishAt}}) {
            if (digits == nullptr) {
                continue;
            }
            QWidget* time = ui_test::findByName<QWidget>(editor, QStringLiteral("time%1").arg(row));
            ASSERT_NE(time, nullptr) << row;
            click(time);
            QTest::keyClicks(time, QString::fromLatin1(digits));
            ui_test::settle();
        }
        const qsizetype from = messages().size();
        click(ui_test::findByName<QWidget>(editor, QStringLiteral("applyButton")));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Params synced to course"), from)) << shown();
    }

    // The cube browser from the map to the route cube: the map by File, the course by presses,
    // the split times in the editor, then the route cube with nothing drawn.
    void reachRouteCube(const BrownianCase& c) {
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(startBrowserCube(QStringLiteral("CP01")));
        ASSERT_NO_FATAL_FAILURE(loadMapByFile());
        ASSERT_NO_FATAL_FAILURE(pickBrowserCube("CP02"));
        ASSERT_NO_FATAL_FAILURE(placeCourse());
        if (c.controlAt != nullptr || c.finishAt != nullptr) {
            ASSERT_NO_FATAL_FAILURE(pickBrowserCube("CP06"));
            ASSERT_NO_FATAL_FAILURE(typeSplitTimes(c.controlAt, c.finishAt));
        }
        ASSERT_NO_FATAL_FAILURE(pickBrowserCube("CP04"));
    }

    QWidget* brownianCell() const { return toolCell(QStringLiteral("Brownian")); }

    std::vector<PixelTrackPoint> planPoints() const {
        const auto& track = session().tracks.modeTracks[WorkMode::mapPlan];
        return track ? track->points : std::vector<PixelTrackPoint>{};
    }

    // Picks a leg's control by a press on it, as the track stage takes a click on a control;
    // the message names the target, with or without its time.
    void pickLeg(const Pixel& control, const QString& said) {
        const qsizetype from = messages().size();
        pressMap(control);
        ASSERT_TRUE(waitFor([&] {
            for (qsizetype i = from; i < messages().size(); ++i) {
                if (messages()[i].startsWith(said)) {
                    return true;
                }
            }
            return false;
        })) << said.toStdString()
            << "; " << shown();
    }

    // Brownian on the picked leg; the walk it reports.
    void walk(int legNumber) {
        ASSERT_TRUE(waitFor([&] {
            return brownianCell() != nullptr && brownianCell()->isEnabled();
        })) << "Brownian is not offered; "
            << shown();
        const qsizetype from = messages().size();
        click(brownianCell());
        const QString said =
            QStringLiteral("Brownian leg %1: %2 pts").arg(legNumber).arg(planPoints().size());
        ASSERT_TRUE(waitForMessage(said, from)) << said.toStdString() << "; " << shown();
    }
};

// The points of a walk from `from` to `to` over [startSec, endSec], checked as every walk must
// be: on the grid, one cell a step, its ends at the leg's ends and times, time growing along
// its length, and at least as long as the straight leg with the leg's extra length spent.
void expectWalk(const std::vector<PixelTrackPoint>& leg, const Pixel& from, const Pixel& to,
                double startSec, double endSec, double extraPx) {
    ASSERT_GE(leg.size(), 2U);
    EXPECT_EQ(leg.front().x, from.x);
    EXPECT_EQ(leg.front().y, from.y);
    EXPECT_NEAR(leg.front().tSec, startSec, 1e-6);
    EXPECT_EQ(leg.back().x, to.x);
    EXPECT_EQ(leg.back().y, to.y);
    EXPECT_NEAR(leg.back().tSec, endSec, 1e-6);
    double length = 0;
    for (std::size_t i = 1; i < leg.size(); ++i) {
        const PixelTrackPoint& a = leg[i - 1];
        const PixelTrackPoint& b = leg[i];
        ASSERT_EQ(b.x, std::round(b.x)) << "off the pixel grid at " << i;
        ASSERT_EQ(b.y, std::round(b.y)) << "off the pixel grid at " << i;
        ASSERT_LE(std::abs(b.x - a.x), 1.0) << "a jump at " << i;
        ASSERT_LE(std::abs(b.y - a.y), 1.0) << "a jump at " << i;
        ASSERT_GT(b.tSec, a.tSec) << "time does not grow at " << i;
        length += octileLength({a.x, a.y}, {b.x, b.y});
    }
    // A walk ends once its budget is spent, or short of it by less than the cheapest move it
    // could not afford; either way every pixel of the budget goes into detours.
    const double straight = octileLength(from, to);
    EXPECT_GE(length, straight + std::max(0.0, extraPx) - 3.0)
        << "straight " << straight << ", extra " << extraPx;
    // The time is spread over the length: halfway along the walk is halfway through the leg.
    double along = 0;
    for (std::size_t i = 1; i < leg.size(); ++i) {
        along += octileLength({leg[i - 1].x, leg[i - 1].y}, {leg[i].x, leg[i].y});
        EXPECT_NEAR(leg[i].tSec, startSec + (endSec - startSec) * along / length, 1e-6);
    }
}

std::vector<PixelTrackPoint> bwBetween(const std::vector<PixelTrackPoint>& points, double fromSec,
                                       double toSec) {
    std::vector<PixelTrackPoint> out;
    for (const PixelTrackPoint& p : points) {
        if (p.tSec >= fromSec - 1e-6 && p.tSec <= toSec + 1e-6) {
            out.push_back(p);
        }
    }
    return out;
}

// The point of a walk farthest from both of its ends: the route must be drawn there.
Pixel bwMiddle(const std::vector<PixelTrackPoint>& leg) {
    const Pixel a{leg.front().x, leg.front().y};
    const Pixel b{leg.back().x, leg.back().y};
    Pixel best = a;
    double bestDistance = -1;
    for (const PixelTrackPoint& p : leg) {
        const double d =
            std::min(std::hypot(p.x - a.x, p.y - a.y), std::hypot(p.x - b.x, p.y - b.y));
        if (d > bestDistance) {
            bestDistance = d;
            best = {p.x, p.y};
        }
    }
    return best;
}

TEST_P(BrownianLegTest, FillsAnEmptyTimedLegAndOnlyThat) {
    const BrownianCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(reachRouteCube(c));
    // Without a picked leg there is nothing to fill.
    ASSERT_NE(brownianCell(), nullptr) << "the route cube does not show Brownian";
    EXPECT_FALSE(brownianCell()->isEnabled());

    if (c.before != BwBefore::nothing) {
        ASSERT_NO_FATAL_FAILURE(pickLeg(kCpControl, QStringLiteral("Target: KP1")));
        if (c.before == BwBefore::bendOnFirstLeg) {
            pressMap({200, 400});
            const qsizetype from = messages().size();
            tapTool(QStringLiteral("Path"));
            ASSERT_TRUE(waitFor([&] {
                return !messages()
                            .mid(from)
                            .filter(QStringLiteral("Path tip on leg 1 ("))
                            .isEmpty();
            })) << shown();
        } else {
            ASSERT_NO_FATAL_FAILURE(walk(1));
            expectWalk(planPoints(), kCpStart, kCpControl, 0, bwSeconds(c.controlAt),
                       session().course.metrics->legs[0].extraPx);
        }
    }
    if (c.leg == BwLeg::finish) {
        // A press on another control closes the picked leg first.
        ASSERT_NO_FATAL_FAILURE(pickLeg(kCpFinish, QStringLiteral("Target: Finish")));
    } else if (c.before == BwBefore::nothing) {
        ASSERT_NO_FATAL_FAILURE(pickLeg(kCpControl, QStringLiteral("Target: KP1")));
    }
    shot(QStringLiteral("brownian_%1_picked").arg(QLatin1String(c.name)));

    const std::vector<PixelTrackPoint> before = planPoints();
    const QImage seen = stageImage();
    if (!c.offered) {
        QWidget* cell = brownianCell();
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->isEnabled()) << "Brownian offered; " << shown();
        const qsizetype from = messages().size();
        click(cell);
        EXPECT_EQ(messages().mid(from).filter(QStringLiteral("Brownian")), QStringList{});
        EXPECT_EQ(planPoints().size(), before.size());
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
        return;
    }

    const int legIndex = c.leg == BwLeg::first ? 0 : 1;
    ASSERT_NO_FATAL_FAILURE(walk(legIndex + 1));
    const std::vector<PixelTrackPoint> after = planPoints();
    const double startSec = legIndex == 0 ? 0 : bwSeconds(c.controlAt);
    const double endSec = bwSeconds(legIndex == 0 ? c.controlAt : c.finishAt);
    const Pixel from = legIndex == 0 ? kCpStart : kCpControl;
    const Pixel to = legIndex == 0 ? kCpControl : kCpFinish;
    const std::vector<PixelTrackPoint> leg = bwBetween(after, startSec, endSec);
    expectWalk(leg, from, to, startSec, endSec, session().course.metrics->legs[legIndex].extraPx);
    // Stitched in: what lies before the leg stays as it was, and time never runs back.
    const std::vector<PixelTrackPoint> earlier = bwBetween(before, -1, startSec - 1e-3);
    ASSERT_EQ(after.size(), earlier.size() + leg.size());
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(after[i].x, earlier[i].x) << i;
        EXPECT_EQ(after[i].y, earlier[i].y) << i;
        EXPECT_EQ(after[i].tSec, earlier[i].tSec) << i;
    }
    for (std::size_t i = 1; i < after.size(); ++i) {
        EXPECT_LE(after[i - 1].tSec, after[i].tSec) << i;
    }

    // The walk is drawn: the stage changes where it runs, away from both ends.
    const QPoint middle = stagePoint(bwMiddle(leg));
    EXPECT_GT(e2e::cpChangedPixels(seen, stageImage(), QRect(middle - QPoint(5, 5), QSize(11, 11))),
              5)
        << "nothing drawn at " << middle.x() << "," << middle.y();
    // The leg has its path now: Brownian is not offered on it again.
    EXPECT_FALSE(brownianCell()->isEnabled());
    shot(QStringLiteral("brownian_%1_walked").arg(QLatin1String(c.name)));
    EXPECT_EQ(server().requests().size(), 0U);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrownianLegTest,
    ::testing::Values(
        BrownianCase{"FirstLeg", "000600", "001000", BwBefore::nothing, BwLeg::first, true},
        // The first leg at the best pace walks straight; the slower finish leg detours.
        BrownianCase{"FinishLegAfterAWalkedFirstLeg", "000300", "001000", BwBefore::walkedFirstLeg,
                     BwLeg::finish, true},
        BrownianCase{"WalkedLegAgain", "000600", "001000", BwBefore::walkedFirstLeg, BwLeg::first,
                     false},
        BrownianCase{"LegWithABend", "000600", "001000", BwBefore::bendOnFirstLeg, BwLeg::first,
                     false},
        BrownianCase{"NoSplitTimes", nullptr, nullptr, BwBefore::nothing, BwLeg::first, false},
        BrownianCase{"FinishWithoutItsTime", "000600", nullptr, BwBefore::nothing, BwLeg::finish,
                     false}),
    [](const ::testing::TestParamInfo<BrownianCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace korvalt
