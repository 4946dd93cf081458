#pragma once

#include <filesystem>

#include "base/atomic_file_writer.h"
#include "base/json.h"

// The fullest stored session of the fixtures, with every optional member its readers know added:
// the tests that walk every path a reader reads start from it.

namespace korvalt::testing {

// The forms a full session may take: the current one, the first format's (loose scenario keys,
// flat course, the old mode keys), and a scenario progress that says "reviewDone" in place of
// "showUsed" and "playUsed".
enum class SessionForm { current, firstFormat, reviewDone };
constexpr SessionForm kSessionForms[] = {SessionForm::current, SessionForm::firstFormat,
                                         SessionForm::reviewDone};

// The fullest session of the fixtures with every optional member its readers know added.
inline Json maximalSession(SessionForm form) {
    Json doc = parseJson(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                       "session_snapshot_full.json")
                             .value());
    doc["course"]["pixel"]["finish"] = doc["course"]["gps"]["finish"];
    doc["finish"]["gpsTrustLevel"] = "weak";
    doc["gpsOnlyControls"] = Json::array({Json::object({{"seq", 3},
                                                        {"gps", {{"lat", 59.939}, {"lon", 30.325}}},
                                                        {"kpNumber", 33},
                                                        {"labelAngleRad", 1.5},
                                                        {"punchAt", "2024-05-01T09:12:00.000Z"}})});
    doc["finish"]["accuracyM"] = 2.5;
    Json& landmark = doc["landmarks"][0];
    landmark["residualM"] = 1.5;
    landmark["planKind"] = "ownPlanned";
    landmark["findStatus"] = "found";
    landmark["foundAtUtc"] = "2024-05-01T09:11:00.000Z";
    Json& georef = doc["georefEvents"][0];
    georef["maxAccuracyAllM"] = 6.5;
    georef["maxAccuracyTransformM"] = 5.5;
    georef["maxResidualTransformM"] = 3.5;
    georef["medianResidualM"] = 2.0;
    Json& progress = doc["scenario"]["progress"];
    progress["skippedOptional"] = Json::array({"CO2"});
    progress["parallelPicks"] = Json::object({{"p/1", "CP03"}});
    progress["deferredCubes"] = Json::array({"CD1"});
    progress["postponedCubes"] = Json::array({"CP9"});
    progress["reopenedCubes"] = Json::array({"CP01"});
    progress["reviewDone"] = true;
    doc["legComments"]["3"] = Json::object({{"note", "kept as written"}});
    doc["assignment"]["taskIds"].push_back(5);
    // A scalar of no kind the readers know is kept as it stands.
    doc["metricSeries"]["scalars"]["temp"] = Json::object({{"laps", Json::array({21.5, 22})}});
    doc["layers"]["included"].push_back(Json::object({{"odd", 1}}));
    doc["cognitive"]["tests"][0]["score"]["detail"] = Json::object({{"a", Json::array({1, 2})}});
    if (form == SessionForm::reviewDone) {
        progress.erase("showUsed");
        progress.erase("playUsed");
    }
    if (form == SessionForm::firstFormat) {
        doc["kvtVersion"] = 1;
        doc.erase("course");
        doc.erase("scenario");
        doc["scenarioId"] = "S03";
        doc["scenarioHandoffTarget"] = "CE01";
        Json modes = Json::object();
        modes["demo"] = doc["modes"]["mapPlan"];
        modes["own"] = doc["modes"]["mapPlan"];
        modes["own"]["track"]["points"] = Json::array();
        modes["gps"] = doc["modes"]["gpsFact"];
        doc["modes"] = std::move(modes);
    }
    return doc;
}

}  // namespace korvalt::testing
