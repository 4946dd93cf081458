// Course parameters: the editor sheet with its apply step, and the split-protocol import the
// editor calls.

#include <cctype>
#include <cmath>

#include "app/field/field_controller.h"
#include "app/services/account/api_exception.h"
#include "app/services/failure_text.h"
#include "app/texts/number_text.h"
#include "base/text.h"

namespace korvalt {

namespace {

// A scheme is a letter followed by letters, digits, "+", "-" or "."; the rest must be one
// token without blanks or control characters.
bool isAddressWithScheme(std::string_view url) {
    const std::size_t sep = url.find("://");
    // The zero check also keeps `url[0]` in range: an empty text has no separator, and one that
    // opens with "://" has no scheme letter to look at.
    if (sep == std::string_view::npos || sep == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return false;
    }
    // Starts at 1, as the letter at 0 is already checked, and stops at the separator: for "https"
    // it looks at positions 1 to 4.
    for (std::size_t i = 1; i < sep; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    // Runs over the whole text, scheme included. The cast matters: where `char` is signed, a UTF-8
    // byte above 0x7F would be negative and count as a control character.
    return std::none_of(url.begin(), url.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c <= 0x20 || c == 0x7F;
    });
}

Result<ProtocolParseAnswer> refused(ProtocolParseFail kind,
                                    std::optional<std::string> details = std::nullopt) {
    return Result<ProtocolParseAnswer>::failure(ProtocolParseException(kind, std::move(details)));
}

}  // namespace

void FieldController::onParams() {
    if (!courseReady()) {
        toast(std::string(copy().statusNeedStartFinish()));
        return;
    }
    openParamsEditor();
}

void FieldController::openParamsEditor() {
    // The flag admits one sheet at a time; it is cleared only when the sheet reports its close.
    if (!courseReady() || s_.course.paramsEditorOpen) {
        return;
    }
    syncParamsFromGeometry();
    // With no work mode chosen the plan's parameters are edited. The mode is fixed here, so the
    // close callback reads the start clock of the same mode even if the screen's mode has changed
    // since.
    const WorkMode mode = s_.scenario.workMode.value_or(WorkMode::mapPlan);
    const std::shared_ptr<CourseParamsState> params = s_.course.modeParams.shared(mode);
    // Only an empty start clock is filled from the GPS mode's. It is written into the shared
    // parameters, so a Cancel does not take it back.
    if (!params->startClock) {
        params->startClock = s_.course.modeParams[WorkMode::gpsFact].startClock;
    }
    toast(std::string(copy().paramsTableTitle()));
    s_.course.paramsEditorOpen = true;
    changed();

    // The sheet edits the parameters in place and hands over every typed length at once: a
    // Cancel keeps both, as it keeps a protocol import. Only the scattering box waits for Apply.
    const bool scatteringAtOpening = s_.course.scattering;

    CourseParamsEditorInputs in;
    in.copy = copy();
    in.controlCount = geometryKpCount();
    in.hasStart = true;
    in.hasFinish = true;
    // The weak pointer lets the sheet outlive the screen: the request is then dropped, and `done`
    // is not called.
    in.fetch = [this, alive = std::weak_ptr<bool>(alive_)](
                   ParseProtocolRequest request, ResultCallback<ProtocolParseAnswer> done) {
        if (auto a = alive.lock(); a && *a) {
            fetchAndParseProtocol(std::move(request), std::move(done));
        }
    };
    in.scattering = s_.course.scattering;
    in.courseLengthKm = params->distanceKm;
    // An empty, infinite, NaN, zero or negative length leaves the last good one standing. A good
    // one goes to both the parameters and the course before the metrics are recomputed, so the two
    // agree.
    in.onDistance = guarded([this, params](std::optional<double> km) {
        if (!shown() || !km || !std::isfinite(*km) || *km <= 0) {
            return;
        }
        params->distanceKm = *km;
        s_.course.distanceKm = *km;
        recomputeMetrics();
        toast("L = " + formatShortestDouble(*km) + " km");
        changed();
    });
    // The box writes the course's flag at once; a Cancel undoes it by putting back the value taken
    // at opening.
    in.onScattering = guarded([this](bool on) {
        if (shown()) {
            s_.course.scattering = on;
        }
    });
    ports_.showCourseParamsEditorSheet(
        std::move(in), params, guarded([this, scatteringAtOpening, mode](bool applied) {
            // Cleared before the early returns below, or after a Cancel the editor could not be
            // opened again.
            s_.course.paramsEditorOpen = false;
            if (!applied) {
                s_.course.scattering = scatteringAtOpening;
                changed();
                return;
            }
            if (!shown()) {
                return;
            }
            s_.course.modeParams[WorkMode::gpsFact].startClock =
                s_.course.modeParams[mode].startClock;
            applyParamsToCourse();
            s_.course.splitParamsSet = true;
            toast(std::string(copy().statusParamsSynced()));
            changed();
            scheduleScenarioRefresh();
            const auto& cube = s_.scenario.selectedCube;
            noteScenarioAction(cube ? cube->id : std::string("CP06"));
        }));
}

// The order matters: the length and the analysis course come first, the control numbers are read
// from that course, and the metrics follow once the length and the track are settled.
void FieldController::applyParamsToCourse() {
    auto& c = s_.course;
    const CourseParamsState& params = courseParams();
    // A course whose start and finish were fixed in the field takes its length from the GPS
    // track; the editor's length does not replace it.
    if (!(c.course.gpsAnchorsFromGpsMode() && hasGpsTrackData())) {
        c.distanceKm = params.distanceKm;
        syncParamsDistance();
    }
    c.modeParams[WorkMode::gpsFact].startClock = courseParams().startClock;
    applyParamsToAnalysisCourse(c.analysisCourse, courseParams());

    // These point into the analysis course's own list, so that list must not grow or shrink until
    // the numbers are copied.
    std::vector<const AnalysisControl*> numbered;
    for (const AnalysisControl& control : c.analysisCourse.controls) {
        if (!control.isFinish) {
            numbered.push_back(&control);
        }
    }
    // Controls are paired by position, the finish left out; one without a label takes its place in
    // the order. Labels 31, none, 33 give the numbers 31, 2, 33. Controls beyond the shorter list
    // keep the number they had.
    for (std::size_t i = 0; i < c.course.controls.size() && i < numbered.size(); ++i) {
        c.course.controls[i].kpNumber = numbered[i]->label.value_or(static_cast<int>(i) + 1);
    }

    if (s_.scenario.workMode == WorkMode::gpsFact) {
        syncGpsToPixelTrack();
        if (courseParams().finishAt) {
            freezeGpsTrackAtFinish();
        }
    } else {
        maybeApplyGpsDerivedLength();
    }
    recomputeMetrics();
    if (s_.scenario.workMode == WorkMode::mapPlan) {
        retimeCurrentModeTrack();
    }
}

// The checks that need no server come first, and their refusals call `done` before this method
// returns, so a caller must be ready for an answer during its own call.
void FieldController::fetchAndParseProtocol(ParseProtocolRequest request,
                                            ResultCallback<ProtocolParseAnswer> done) {
    if (trimBlanks(request.athleteName).empty()) {
        done(refused(ProtocolParseFail::athleteRequired));
        return;
    }
    if (!courseReady()) {
        done(refused(ProtocolParseFail::missingStartFinish));
        return;
    }
    if (geometryKpCount() == 0) {
        done(refused(ProtocolParseFail::emptyCourse));
        return;
    }
    std::string url(trimBlanks(request.url));
    if (url.empty()) {
        done(refused(ProtocolParseFail::fetchFailed));
        return;
    }
    // An address typed without a scheme is taken as https; the prefix has to come before the
    // check, which would refuse it bare.
    if (url.find("://") == std::string::npos) {
        url = "https://" + url;
    }
    if (!isAddressWithScheme(url)) {
        done(refused(ProtocolParseFail::fetchFailed));
        return;
    }
    request.url = std::move(url);
    if (!api_) {
        done(refused(ProtocolParseFail::fetchFailed, "no server client"));
        return;
    }
    api_->parseProtocol(
        std::move(request), guarded([this, done](Result<ProtocolParseAnswer> answer) {
            if (!answer.ok()) {
                // Only a server client's error is reworded as a failed fetch with a text for the
                // user; other failures pass on unchanged.
                if (const auto api = answer.errorAs<ApiException>()) {
                    done(refused(
                        ProtocolParseFail::fetchFailed,
                        failureText(answer, copy(), UiCopy::SizeRefusedStep::receiveAnswer)));
                } else {
                    done(std::move(answer));
                }
                return;
            }
            // Counted when the answer comes: the course may have changed while the server
            // worked.
            if (static_cast<int>(answer.value().result.controls.size()) != geometryKpCount()) {
                done(refused(ProtocolParseFail::kpCountMismatch));
                return;
            }
            // Reached only by an answer whose control count matches, so a refused one leaves the
            // stored competition as it was. The id is read before the answer is moved into `done`.
            s_.course.competitionId = answer.value().competitionId;
            changed();
            done(std::move(answer));
        }));
}

}  // namespace korvalt
