#pragma once

#include <array>
#include <string_view>

#include "app/scenario/scenario_setting_keys.h"

// Every key of the preferences store, in one place so that the code owning each setting and the
// code reading it agree on the spelling. Keys whose layout may change carry a version suffix.
// The scenario engine's keys are spelled by the scenario layer below and only listed here.
namespace korvalt::settings_keys {

// Training-mode radii (metres).
inline constexpr std::string_view kWindowRadiusM = "kvt_window_radius_m";
inline constexpr std::string_view kViewRadiusM = "kvt_view_radius_m";

// Map, georeference and compass settings of the field screen.
inline constexpr std::string_view kLandmarkHuntOrder = "landmark_hunt_order_v1";
inline constexpr std::string_view kGeorefRobustFit = "georef_robust_fit";
inline constexpr std::string_view kGeorefMaxOrder = "georef_max_order";
inline constexpr std::string_view kTrackTailSeconds = "track_tail_seconds";
inline constexpr std::string_view kCompassUseTrueNorth = "compass_use_true_north";
inline constexpr std::string_view kCompassDeviationThresholdDeg = "compass_deviation_threshold_deg";
inline constexpr std::string_view kCompassNavEnabled = "compass_nav_enabled";
inline constexpr std::string_view kStretchLpPercent = "brownian_lp_percent";
inline constexpr std::string_view kBaselinePaceMinPerKm = "kvt_baseline_pace_min_per_km";

// Replay and Show display.
inline constexpr std::string_view kRgVizSpeedColors = "rg_viz_speed_colors";
inline constexpr std::string_view kRgVizGreenPace = "rg_viz_green_pace";
inline constexpr std::string_view kRgVizRedPace = "rg_viz_red_pace";
inline constexpr std::string_view kRgVizTickSec = "rg_viz_tick_sec";
inline constexpr std::string_view kRgVizRunnerDisks = "rg_viz_rg_runner";

// Track colours (ARGB integers); the last two are older names, only read.
inline constexpr std::string_view kTrackColorMapPlan = "track_color_map_plan";
inline constexpr std::string_view kTrackColorGpsFact = "track_color_gps_fact";
inline constexpr std::string_view kTrackColorOwnLegacy = "track_color_own";
inline constexpr std::string_view kTrackColorGpsLegacy = "track_color_gps";

inline constexpr std::string_view kExchangeFolderPath = "exchange_folder_path";

// The file dialogs' memory (app/services/dialog_folders.h): per kind of dialog, the folder last
// chosen in one and the folders of its history.
inline constexpr std::string_view kFileDialogOpenFolder = "file_dialog_open_folder";
inline constexpr std::string_view kFileDialogOpenHistory = "file_dialog_open_history";
inline constexpr std::string_view kFileDialogSaveFolder = "file_dialog_save_folder";
inline constexpr std::string_view kFileDialogSaveHistory = "file_dialog_save_history";
inline constexpr std::string_view kFileDialogChooseFolder = "file_dialog_choose_folder";
inline constexpr std::string_view kFileDialogChooseHistory = "file_dialog_choose_history";
inline constexpr std::string_view kFileDialogImageFolder = "file_dialog_image_folder";
inline constexpr std::string_view kFileDialogImageHistory = "file_dialog_image_history";
inline constexpr std::string_view kFileDialogPhotoFolder = "file_dialog_photo_folder";
inline constexpr std::string_view kFileDialogPhotoHistory = "file_dialog_photo_history";

// Hub.
inline constexpr std::string_view kHubCatalogMode = "kvt_hub_catalog_mode";
inline constexpr std::string_view kHubFilterQualities = "kvt_hub_filter_qualities";
inline constexpr std::string_view kHubFilterAudience = "kvt_hub_filter_audience";
inline constexpr std::string_view kHubFilterMode = "kvt_hub_filter_mode";
inline constexpr std::string_view kHubFilterMarkedOnly = "kvt_hub_filter_marked_only";
inline constexpr std::string_view kHubMinQualityScore = "kvt_hub_min_quality_score";
inline constexpr std::string_view kHubMarkedScenarios = "kvt_hub_marked_scenarios";

inline constexpr std::string_view kMemorialRadiusM = "memorial_radius_m";

// Symbol quiz mastery.
inline constexpr std::string_view kCq01MasteryScores = "cq01_mastery_scores_v1";
inline constexpr std::string_view kCq01MasterySkipped = "cq01_mastery_skipped";

// Personal account. The two tokens are names in the secret store, never preference keys.
inline constexpr std::string_view kApiBaseUrl = "api_base_url";
inline constexpr std::string_view kLkUserEmail = "lk_user_email";
inline constexpr std::string_view kLkAccessToken = "lk_access_token";
inline constexpr std::string_view kLkRefreshToken = "lk_refresh_token";
inline constexpr std::string_view kLkBoundDeviceId = "lk_bound_device_id";
inline constexpr std::string_view kAuthDeviceId = "kvt_auth_device_id";
inline constexpr std::string_view kLkAutosaveEnabled = "kvt_lk_autosave_enabled_v1";

inline constexpr std::array<std::string_view, 52> kAllKeys{
    kWindowRadiusM,
    kViewRadiusM,
    kLandmarkHuntOrder,
    kGeorefRobustFit,
    kGeorefMaxOrder,
    kTrackTailSeconds,
    kCompassUseTrueNorth,
    kCompassDeviationThresholdDeg,
    kCompassNavEnabled,
    kStretchLpPercent,
    kBaselinePaceMinPerKm,
    kRgVizSpeedColors,
    kRgVizGreenPace,
    kRgVizRedPace,
    kRgVizTickSec,
    kRgVizRunnerDisks,
    kTrackColorMapPlan,
    kTrackColorGpsFact,
    kTrackColorOwnLegacy,
    kTrackColorGpsLegacy,
    kExchangeFolderPath,
    kHubCatalogMode,
    kHubFilterQualities,
    kHubFilterAudience,
    kHubFilterMode,
    kHubFilterMarkedOnly,
    kHubMinQualityScore,
    kHubMarkedScenarios,
    kScenarioProgressKey,
    kScenarioHandoffKey,
    kScenarioHelpLangKey,
    kMemoryRecallRadiusPxKey,
    kMemorialRadiusM,
    kCq01MasteryScores,
    kCq01MasterySkipped,
    kApiBaseUrl,
    kLkUserEmail,
    kLkAccessToken,
    kLkRefreshToken,
    kLkBoundDeviceId,
    kAuthDeviceId,
    kLkAutosaveEnabled,
    kFileDialogOpenFolder,
    kFileDialogOpenHistory,
    kFileDialogSaveFolder,
    kFileDialogSaveHistory,
    kFileDialogChooseFolder,
    kFileDialogChooseHistory,
    kFileDialogImageFolder,
    kFileDialogImageHistory,
    kFileDialogPhotoFolder,
    kFileDialogPhotoHistory,
};

}  // namespace korvalt::settings_keys
