#pragma once

#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {

// A 1000 × 500 image in a 500 × 500 stage at zoom 1 (R = 25.196850393700785), in the map plan
// of cube CP02.
class CourseFixture : public FieldFixture {
  protected:
    static constexpr double kR = 25.196850393700785;

    CourseFixture() {
        putStandardCatalogue();
        c = &open({.scenarioId = "S01"});
        auto& map = c->session().map;
        map.imageWidthPx = 1000;
        map.imageHeightPx = 500;
        map.zoom = 1;
        c->setStageSize({500, 500});
        c->session().scenario.workMode = WorkMode::mapPlan;
        c->session().scenario.selectedCube = *c->session().scenario.registry->cube("CP02");
    }

    void at(double x, double y) { c->session().map.tip = Pixel{x, y}; }
    const AnalysisCourse& analysis() { return c->session().course.analysisCourse; }

    // Start at (100, 250), `controls` controls along y = 100, finish at (900, 250).
    void placeCourse(int controls) {
        at(100, 250);
        c->onStart();
        at(900, 250);
        c->onFinish();
        for (int i = 0; i < controls; ++i) {
            at(250 + 150 * i, 100);
            c->onControl();
        }
    }

    FieldController* c = nullptr;
};

}  // namespace korvalt::field_test
