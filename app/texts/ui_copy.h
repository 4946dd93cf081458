#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/models/gps_trust_level.h"
#include "core/models/help_lang.h"
#include "core/models/protocol_parse_result.h"

namespace korvalt {

// The text table of the field screen and of the charts, tables and sheets it opens. It holds
// only the language: every getter returns the Russian text for `ru` and the English text
// otherwise, and a few texts (column headings, chart legends) are the same in both. The texts
// are compiled in, so a missing asset can never leave the screen without labels. Getters return
// views of static strings; the formatting operations build a new string.
class UiCopy {
  public:
    static UiCopy of(HelpLang lang) { return UiCopy(lang); }

    HelpLang lang() const { return lang_; }

    // The titles of the program's file dialogs.
    enum class FileDialogTitle { open, saveAs, chooseFolder, openImage, choosePhoto, saveCopyAs };
    std::string_view fileDialogTitle(FileDialogTitle which) const;
    // The image dialogs' filter, with its patterns.
    std::string_view fileDialogImageFilter() const;

    // The Show chooser, the Show buttons and the Show charts.
    std::string_view showChoiceTitle() const;
    std::string_view showChoiceMap() const;
    std::string_view showChoiceLandmarkFind() const;
    std::string_view showChoiceGeorefKp() const;
    std::string_view showChoiceGeorefTransform() const;
    std::string_view showChoiceImportedMetrics() const;
    std::string_view showChoiceGeorefSection() const;
    std::string_view showChoiceCompass() const;
    std::string_view showChoiceDistance() const;
    std::string_view showBtnMany() const;
    std::string_view showBtnMap() const;
    std::string_view showBtnHunt() const;
    std::string_view showBtnGeorefKp() const;
    std::string_view showBtnGeorefT() const;
    std::string_view showBtnCompass() const;
    std::string_view showBtnDistance() const;
    std::string_view showChartXTime() const;
    std::string_view showChartYCompass() const;
    std::string_view showChartYDistance() const;
    std::string_view showChartCompassTitle() const;
    std::string_view showChartDistanceTitle() const;
    std::string_view showChartLandmarkFindTitle() const;
    std::string_view showChartLandmarkFindCountTitle() const;
    std::string_view showChartLandmarkFindExcess() const;
    std::string_view showChartLandmarkFindRes() const;
    std::string_view showChartLandmarkFindAcc() const;
    std::string_view showChartGeorefMeterTitle() const;
    std::string_view showChartGeorefMeterY() const;
    std::string_view showChartGeorefCountTitle() const;
    std::string_view showChartGeorefCountY() const;
    // The anchors chart's x axis when it shows the changes in their order, not on the run's time.
    std::string_view showChartXChangeOrder() const;
    // Its caption after T_play, followed by the number of changes.
    std::string_view showChartChangesInOrder() const;
    std::string_view showChartGeorefKpMeterTitle() const;
    std::string_view showChartGeorefKpRes() const;
    std::string_view showChartGeorefKpAcc() const;
    std::string_view showChartGeorefResAll() const;
    std::string_view showChartGeorefAccAll() const;
    std::string_view showChartGeorefResTransform() const;
    std::string_view showChartGeorefAccTransform() const;
    std::string_view showChartGeorefTransformAnchors() const;
    std::string_view showChartGeorefTotalAnchors() const;
    std::string_view showNeedGpsTrack() const;
    std::string_view showNeedMetric() const;
    std::string_view showNeedCompassLog() const;
    std::string_view showNeedLandmarkFind() const;
    std::string_view showNeedGeorefKp() const;
    std::string_view showNeedGeorefTransform() const;

    // Play and the commands of the play stage.
    std::string_view playBtnTracks() const;
    std::string_view playBtnCancel() const;
    std::string_view playbackNeedFinishTime() const;
    std::string_view drawRouteLabel() const;
    std::string_view gpsFitLabel() const;
    std::string_view playFromControlLabel() const;

    // The landmark hunt summary table and the hunt order picker.
    std::string_view huntSummaryTitle() const;
    std::string_view huntSummaryColLm() const;
    std::string_view huntSummaryColStatus() const;
    std::string_view huntSummaryColAttempts() const;
    std::string_view huntSummaryColMisses() const;
    std::string_view huntSummaryColOrder() const;
    std::string_view huntSummaryColFoundAt() const;
    std::string_view huntSummaryColHitRes() const;
    std::string_view huntSummaryColMissExcess() const;
    std::string_view huntSummaryEmpty() const;
    std::string_view huntOrderSectionLabel() const;
    std::string_view huntOrderAnyLabel() const;
    std::string_view huntOrderAnyHint() const;
    std::string_view huntOrderSequentialLabel() const;
    std::string_view huntOrderSequentialHint() const;

    // The settings sheets.
    std::string_view settingsTitle() const;
    std::string_view georefMaxOrderLabel() const;
    std::string_view georefMaxOrderHint() const;
    std::string_view georefRobustFitLabel() const;
    std::string_view georefRobustFitHint() const;
    std::string_view memoryRecallRadiusLabel() const;
    std::string_view memoryRecallRadiusHint() const;
    std::string_view trackTailSecondsLabel() const;
    std::string_view trackTailSecondsHint() const;
    std::string_view compassDeviationThresholdLabel() const;
    std::string_view compassDeviationThresholdHint() const;
    std::string_view compassUseTrueNorthLabel() const;
    std::string_view compassUseTrueNorthHint() const;
    std::string_view labelStretch() const;
    std::string_view stretchLpHint() const;
    std::string_view playShowMapSettingsTitle() const;
    std::string_view playbackDurationTitle() const;
    std::string_view labelMin() const;
    std::string_view labelSec() const;
    std::string_view rgSpeedColorsLabel() const;
    std::string_view rgGreenPaceLabel() const;
    std::string_view rgRedPaceLabel() const;
    std::string_view rgTickSecLabel() const;
    std::string_view rgRunnerDisksLabel() const;
    std::string_view cancel() const;
    std::string_view apply() const;
    std::string_view exchangeFolderTitle() const;
    std::string_view exchangeFolderDefault() const;
    std::string_view exchangeFolderHint() const;
    std::string_view exchangeFolderChoose() const;
    std::string_view exchangeFolderReset() const;

    // The course parameters editor and the split protocol import.
    std::string_view paramsTableTitle() const;
    std::string_view paramsColOrder() const;
    std::string_view paramsColNumber() const;
    std::string_view paramsColTime() const;
    std::string_view paramsGpsClockHint() const;
    std::string_view paramsStartClockInvalid() const;
    std::string_view distanceKmLabel() const;
    std::string_view scatteringHint() const;
    std::string_view protocolImportAction() const;
    std::string_view protocolImportTitle() const;
    std::string_view protocolUrlLabel() const;
    std::string_view protocolAthleteLabel() const;
    std::string_view protocolGroupLabel() const;

    // The metric import sheet.
    std::string_view metricImportTitle() const;
    std::string_view metricImportHints() const;
    std::string_view metricImportAlways() const;
    std::string_view metricImportOptional() const;
    std::string_view metricImportEmpty() const;

    // GPS diagnostics and compass calibration; kept for the mobile build, no desktop view shows
    // them.
    std::string_view gpsDiagnosticsTitle() const;
    std::string_view gpsDiagnosticsTrust() const;
    std::string_view gpsTrustLevelLost() const;
    std::string_view gpsDiagnosticsAccuracy() const;
    std::string_view gpsDiagnosticsAge() const;
    std::string_view gpsDiagnosticsReason() const;
    std::string_view gpsDiagnosticsCompassFlat() const;
    std::string_view gpsDiagnosticsMagAcc() const;
    std::string_view magAccUnknown() const;
    std::string_view no() const;
    std::string_view gpsDiagnosticsOpenAppSettings() const;
    std::string_view gpsDiagnosticsOpenLocationSettings() const;
    std::string_view compassCalibrateTitle() const;
    std::string_view compassCalibrateHint() const;
    std::string_view compassCalibrateFlatNeeded() const;
    std::string_view compassCalibrateSkip() const;
    std::string_view compassCalibrateDoneToast() const;

    // Headings and the compass note of the stage help panel.
    std::string_view helpNow() const;
    std::string_view helpYouCan() const;
    std::string_view helpNext() const;
    std::string_view helpBack() const;
    std::string_view helpCompass() const;
    std::string_view compassDesktopHelp() const;

    // Status messages of the field screen.
    std::string_view sessionRestoredStatus() const;
    std::string_view gpsDesktopTrackIncomplete() const;
    std::string_view statusNeedStartFinish() const;
    std::string_view statusParamsSynced() const;
    std::string_view statusStartFixed() const;
    std::string_view statusStartRemoved() const;
    std::string_view statusFinishFixed() const;
    std::string_view statusFinishMarked() const;
    std::string_view statusFinishRemoved() const;
    std::string_view statusControlRemoved() const;

    // The question before a package without its map is downloaded over the loaded map, which it
    // leaves in place: its title, and the lead of its message before the lines naming the
    // session it replaces.
    std::string_view replaceSessionMapStaysTitle() const;
    std::string_view replaceSessionMapStaysLead() const;

    // The busy cover: what the screen is doing while it takes no input.
    std::string_view busyImportingPackage() const;
    std::string_view busyImportingActivity() const;
    std::string_view busyOpeningSession() const;
    std::string_view busySaving() const;
    std::string_view busyReadingSavedSession() const;
    std::string_view busyExporting() const;
    std::string_view busyWorking() const;

    // Formatting operations. Numbers are plain decimal integers; the seconds unit is "s" in
    // both languages.

    // After a GPS track is closed on the desktop: the closing sentence, then the count of
    // dropped controls when there are any, then a note when start and finish were taken from
    // the track. Every sentence ends with a space.
    std::string gpsDesktopTrackClosed(bool startFinishFromTrack,
                                      std::int64_t droppedControls) const;
    std::string metricImportDone(std::int64_t channelCount, std::string_view formatName,
                                 std::int64_t pointCount) const;
    // What an import that would pass the bounds of one session brought: an activity recorded
    // elsewhere, or a package without its map joining the session on the loaded map.
    enum class OverSessionImport { activity, package };
    // An import refused because the session it would make passes a bound of a whole session's
    // text: its bytes (as describeSize gives them) or its values, with the advice that fits what
    // it brought.
    std::string importOverSessionBytes(std::uint64_t bytes, std::uint64_t limit,
                                       OverSessionImport what) const;
    std::string importOverSessionValues(std::uint64_t values, std::uint64_t limit,
                                        OverSessionImport what) const;
    // What was under way when a size passed its bound: besides the package's steps, a file
    // being opened from a dialog (openFile), a map file being loaded (loadMap), a map image
    // being downloaded from the catalogue (downloadMap), a package being downloaded from the
    // personal account (downloadPackage) and any other answer of its server (receiveAnswer).
    enum class SizeRefusedStep {
        exportPackage,
        uploadPackage,
        importPackage,
        importFile,
        openFile,
        loadMap,
        downloadMap,
        downloadPackage,
        receiveAnswer
    };
    // A SizeBoundError told in this language: the step refused, the part too large (the
    // package's session or map, an activity file, a picked file named `fileName`, a downloaded
    // map image or package, a server's answer), its size when known and the bound, as
    // describeSize gives them with this language's decimal point and units (KB under a
    // megabyte).
    std::string sizeRefusal(SizeRefusedStep step, const SizeBoundError& error,
                            std::string_view fileName = {}) const;
    std::string georefOutliersExcludedStatus(std::int64_t count) const;
    std::string georefExpandedStatus(std::optional<std::string_view> detail) const;
    std::string georefUpgradedStatus(std::optional<std::string_view> detail) const;
    // A lost GPS position replaced by the nearest track point. The accuracy is shown in whole
    // metres (halves away from zero) when given and finite; the age only when 1 s or more.
    std::string gpsAnchorTrackFallbackApplied(std::string_view anchorLabel, GpsTrustLevel level,
                                              std::optional<double> accuracyM,
                                              std::int64_t ageSec) const;
    std::string gpsAnchorLost(std::int64_t ageSec) const;
    std::string statusControlN(std::int64_t controlNumber) const;
    // A course brought without its map, its marks known by their GPS positions alone, over a
    // map loaded since: what of it is not shown (the start, the finish, `controls` controls),
    // and that Sync px places it once the map is georeferenced (or now, when it is).
    std::string heldCourseWaits(std::int64_t controls, bool start, bool finish,
                                bool georeferenced) const;
    // The question before a control placed by hand while `controls` such controls wait: drop
    // them and start the course on this map with it. Its title, text and two answers.
    std::string_view heldControlsDropTitle() const;
    std::string heldControlsDropText(std::int64_t controls) const;
    std::string_view heldControlsKeepLabel() const;
    std::string_view heldControlsDropLabel() const;
    // The answer to keep them: nothing placed, and how the held controls get onto the map.
    std::string heldControlsKept(std::int64_t controls, bool georeferenced) const;
    std::string compassCalibrateHoldProgress(std::int64_t secondsLeft) const;
    std::string compassCalibrateMagAcc(std::string_view accuracyText) const;
    std::string metricImportSummary(std::string_view formatName, std::int64_t pointCount) const;
    std::string protocolImportDone(std::string_view protocolName) const;
    // Why a split-protocol import failed, one message per kind.
    std::string_view protocolFail(ProtocolParseFail kind) const;
    // Why a file was not written, after "Not saved: " or "Session not saved: ": in English the
    // error as it came (`what`, the file and the system's words); in Russian the common causes
    // by their system error number `code` (no space, no permission, a read-only disk, the quota,
    // an input/output error) in Russian, any other as it came.
    std::string writeFailureDetail(std::string_view what, int code) const;
    // A write the disk refused after it was handed over: "Not saved: " / "Не сохранено: " and
    // the failure's detail (writeFailureDetail).
    std::string notSavedText(std::string_view what, int code) const;
    // A change of the settings their store refused at once (the file read-only, its folder not
    // writable): notSavedText of the store's cause, or, when the store could not name one (`what`
    // empty), that the settings file takes no changes.
    std::string settingNotSaved(std::string_view what, int code) const;
    // A file the user asked for (an export, a copy, a page) that the disk refused: in English
    // `englishPrefix` and the error as it came (naming the file, in the system's words), as the
    // command words its failures; in Russian "Файл «" the file's name "» не сохранён: " and the
    // cause (writeFailureDetail).
    std::string fileNotSaved(std::string_view englishPrefix, std::string_view fileName,
                             std::string_view what, int code) const;
    // The autosave's package, its upload failed, that the disk refused to keep for a later
    // upload: "Automatic upload not queued: " / "Автозагрузка не поставлена в очередь: " and the
    // failure's detail (writeFailureDetail).
    std::string autosaveNotQueued(std::string_view what, int code) const;

  private:
    explicit UiCopy(HelpLang lang) : lang_(lang) {}

    std::string_view pick(std::string_view en, std::string_view ru) const {
        return lang_ == HelpLang::ru ? ru : en;
    }
    // What to do instead of an import refused for the bounds of one session.
    std::string_view overSessionAdvice(OverSessionImport what) const;

    HelpLang lang_;
};

// A size as the texts of `lang` tell it: describeSize with that language's decimal point and
// units, rounded up so that a size over a bound never reads as the bound, in kilobytes under a
// megabyte.
std::string describeSize(std::uint64_t bytes, HelpLang lang);

}  // namespace korvalt
