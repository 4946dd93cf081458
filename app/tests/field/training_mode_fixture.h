#pragma once

#include <string>
#include <vector>

#include "app/scenario/corridor_session.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/support_features_session.h"
#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {

inline AnalysisControl controlAt(const Pixel& pixel, std::optional<int> label) {
    AnalysisControl c;
    c.pixel = pixel;
    c.label = label;
    return c;
}
inline AnalysisControl finishAt(const Pixel& pixel) {
    AnalysisControl c;
    c.pixel = pixel;
    c.isFinish = true;
    return c;
}
inline MapEntity entityAt(const Pixel& pixel, const GpsPoint& gps = {}) {
    MapEntity e;
    e.pixel = pixel;
    e.gps = gps;
    return e;
}

// A controller in the cube browser over the map-plan training cubes, with a 640 × 480 map and
// helpers that lay out a course, planned landmarks and a map-plan track.
class TrainingModeFixture : public FieldFixture {
  protected:
    TrainingModeFixture() {
        std::vector<CubeSpec> cubes = standardCubes();
        for (const char* id : {"CP09", "CP10", "CP11", "CP14", "CP15", "CP16", "CP18"}) {
            cubes.push_back({.id = id, .stage = "course"});
        }
        putCatalogue(cubes, {scenario("S01", sequence({cube("CP01"), cube("CP02")}))});
    }

    // Opens on `cubeId` with the map loaded; the course is laid out afterwards, then `refresh`.
    FieldController& openOn(const std::string& cubeId, std::string_view language = "en") {
        FieldController& c =
            open({.scenarioId = "S01", .entryCubeId = cubeId, .cubeBrowser = true}, language);
        FieldSession& s = c.session();
        s.map.image = DecodedImage{640, 480, nullptr};
        s.map.imageWidthPx = 640;
        s.map.imageHeightPx = 480;
        return c;
    }
    FieldSession& s() { return controller->session(); }
    // One refresh with the current cube, as the scenario runs it.
    void refresh() { controller->refreshScenarioUi(); }
    void moveTo(const std::string& cubeId) {
        s().scenario.selectedCube = *s().scenario.registry->cube(cubeId);
        refresh();
    }
    // Start at (100, 100), controls 1..n at (100 + 50 k, 100), then the finish at (100, 300).
    void layCourse(int controls, bool finish = true) {
        AnalysisCourse& a = s().course.analysisCourse;
        a.start = Pixel{100, 100};
        a.controls.clear();
        for (int k = 1; k <= controls; ++k) {
            a.controls.push_back(controlAt({100.0 + 50 * k, 100}, k));
        }
        if (finish) {
            a.controls.push_back(finishAt({100, 300}));
        }
    }
    // A planned landmark, pending, with the given sequence.
    void planLandmark(int id, const Pixel& pixel, int sequence) {
        LandmarkAnchorOptions o;
        o.planKind = LandmarkPlanKind::ownPlanned;
        o.findStatus = LandmarkFindStatus::pending;
        o.sequence = sequence;
        s().georef.landmarks.emplace_back(id, GpsPoint{0, 0}, pixel, Instant{},
                                          LandmarkUsage::validation, o);
    }
    void setMapPlanTrack(const std::vector<Pixel>& pixels) {
        PixelTrack track;
        track.source = PixelTrackSource::manualB;
        double t = 0;
        for (const Pixel& p : pixels) {
            track.points.push_back({p.x, p.y, t++});
        }
        s().tracks.modeTracks[WorkMode::mapPlan] = std::move(track);
    }
};

}  // namespace korvalt::field_test
