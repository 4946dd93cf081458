#include "app/services/qt/qt_preferences_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/scenario/scenario_prefs.h"
#include "app/services/baseline_pace_prefs.h"
#include "app/services/compass_prefs.h"
#include "app/services/cq01_mastery_record.h"
#include "app/services/dialog_folders.h"
#include "app/services/exchange_folder_prefs.h"
#include "app/services/georef_prefs.h"
#include "app/services/hub_catalog_prefs.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/services/landmark_hunt_prefs.h"
#include "app/services/local_session_store.h"
#include "app/services/rg_viz_prefs.h"
#include "app/services/settings_keys.h"
#include "app/services/stretch_prefs.h"
#include "app/services/track_color_prefs.h"
#include "app/services/track_tail_prefs.h"
#include "app/services/window_radius_prefs.h"
#include "app/texts/ui_copy.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "base/seams/folders.h"

namespace korvalt {
namespace {

namespace keys = settings_keys;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs `work` on a thread of its own that keeps flushes off, as the window's does.
void onWindowThread(const std::function<void()>& work) {
    std::thread([&] {
        keepFlushesOffThisThread();
        work();
    }).join();
}

// Calls every load of the services layer's settings.
void loadEverySetting(const PreferencesStore& store) {
    (void)loadWindowRadiusM(store);
    (void)loadViewRadiusM(store);
    (void)loadLandmarkHuntOrderOverride(store);
    (void)loadUseRobustGeorefFit(store);
    (void)loadGeorefMaxOrder(store);
    (void)loadTrackTailSeconds(store);
    (void)loadCompassNavEnabled(store);
    (void)loadCompassUseTrueNorth(store);
    (void)loadCompassDeviationThresholdDeg(store);
    (void)loadStretchLpPercent(store);
    (void)loadBaselinePaceMinPerKm(store);
    (void)loadRgVizPrefs(store);
    (void)loadModeTrackColors(store);
    (void)loadHubCatalogMode(store);
    (void)loadExchangeFolderPath(store);
    (void)loadCq01MasteryScores(store);
    (void)loadCq01MasterySkipped(store);
    const TempFolders folders;
    for (const DialogKind kind : {DialogKind::openFile, DialogKind::saveFile,
                                  DialogKind::chooseFolder, DialogKind::image, DialogKind::photo}) {
        (void)dialogPlace(store, folders, kind, std::nullopt);
    }
    for (const std::string_view key : keys::kAllKeys) {
        (void)store.contains(key);
        (void)store.getString(key);
        (void)store.getStringList(key);
    }
}

TEST(QtPreferencesStoreTest, ValuesRoundTripThroughTheIniFileInAFreshStore) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    {
        QtPreferencesStore store(ini);
        ASSERT_TRUE(store.setInt(keys::kTrackColorMapPlan, 0xFFEF6C00));
        ASSERT_TRUE(store.setDouble(keys::kRgVizGreenPace, 0.1));
        ASSERT_TRUE(store.setDouble(keys::kRgVizRedPace, 1.0 / 3.0));
        ASSERT_TRUE(store.setBool(keys::kRgVizSpeedColors, false));
        ASSERT_TRUE(store.setStringList("list_empty", {}));
        ASSERT_TRUE(store.setStringList("list_one", {"87.5"}));
        ASSERT_TRUE(store.setStringList("list_commas", {"a,b", "c"}));
        ASSERT_TRUE(store.setString(keys::kHubFilterQualities, "P, ,V ,,"));
        ASSERT_TRUE(store.setString(keys::kExchangeFolderPath, "@home/Карты \"x\""));
    }
    // A new QSettings of a new process sees only the file's text: check both this process's
    // store and the bytes on disk read afresh.
    const QByteArray bytes = fileBytes(ini);
    EXPECT_TRUE(bytes.contains("track_color_map_plan=4293880832")) << bytes.toStdString();
    QTemporaryDir other;
    const QString copy = other.filePath("copy.ini");
    writeFile(copy, bytes);

    for (const QString& path : {ini, copy}) {
        SCOPED_TRACE(path.toStdString());
        const QtPreferencesStore store(path);
        EXPECT_EQ(store.getInt(keys::kTrackColorMapPlan), 0xFFEF6C00);
        EXPECT_EQ(store.getDouble(keys::kRgVizGreenPace), 0.1);
        EXPECT_EQ(store.getDouble(keys::kRgVizRedPace), 1.0 / 3.0);
        EXPECT_EQ(store.getBool(keys::kRgVizSpeedColors), false);
        EXPECT_EQ(store.getStringList("list_empty"), std::vector<std::string>{});
        EXPECT_TRUE(store.contains("list_empty"));
        EXPECT_EQ(store.getStringList("list_one"), std::vector<std::string>{"87.5"});
        EXPECT_EQ(store.getStringList("list_commas"), (std::vector<std::string>{"a,b", "c"}));
        EXPECT_EQ(store.getString(keys::kHubFilterQualities), "P, ,V ,,");
        EXPECT_EQ(store.getString(keys::kExchangeFolderPath), "@home/Карты \"x\"");
        // A value of another type reads as absent.
        EXPECT_EQ(store.getInt(keys::kRgVizGreenPace), std::nullopt);
        EXPECT_EQ(store.getBool(keys::kTrackColorMapPlan), std::nullopt);
        EXPECT_EQ(store.getDouble(keys::kRgVizSpeedColors), std::nullopt);
        EXPECT_EQ(store.getString("list_commas"), std::nullopt);
        EXPECT_FALSE(store.contains("missing"));
        EXPECT_EQ(store.getStringList("missing"), std::nullopt);
    }

    QtPreferencesStore store(ini);
    ASSERT_TRUE(store.remove(keys::kTrackColorMapPlan));
    EXPECT_FALSE(QtPreferencesStore(copy).contains("nothing"));
    EXPECT_FALSE(store.contains(keys::kTrackColorMapPlan));
    EXPECT_FALSE(fileBytes(ini).contains("track_color_map_plan"));
}

TEST(QtPreferencesStoreTest, LoadingEverySettingLeavesTheFileByteIdentical) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    {
        QtPreferencesStore store(ini);
        saveWindowRadiusM(store, 250);
        saveModeTrackColors(store, ModeTrackColors::fromArgb(0xFF112233, 0xFF445566));
        recordCq01MasteryScore(store, 87.5);
        saveHubCatalogMode(store, HubCatalogMode::cubeBrowser);
    }
    const QByteArray before = fileBytes(ini);
    loadEverySetting(QtPreferencesStore(ini));
    EXPECT_EQ(fileBytes(ini), before);

    // Nor does loading from a store whose file does not exist create it.
    const QString absent = dir.filePath("absent.ini");
    loadEverySetting(QtPreferencesStore(absent));
    EXPECT_FALSE(QFile::exists(absent));
}

TEST(QtPreferencesStoreTest, AHandEditedFileReadsDefaultsAndClampsWithoutACrash) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    writeFile(ini,
              "[General]\n"
              "georef_max_order=abc\n"
              "kvt_window_radius_m=inf\n"
              "\x01\xff garbage line ===\n"
              "kvt_view_radius_m=99999\n"
              "track_tail_seconds=nan\n"
              "georef_robust_fit=maybe\n"
              "kvt_hub_catalog_mode=cubeBrowser\n"
              "cq01_mastery_scores_v1=abc, 95.0\n"
              "[broken\n");
    QtPreferencesStore store(ini);
    EXPECT_EQ(loadGeorefMaxOrder(store), 5);
    EXPECT_EQ(loadWindowRadiusM(store), 100);
    EXPECT_EQ(loadViewRadiusM(store), 5000);
    EXPECT_EQ(loadTrackTailSeconds(store), 60);
    EXPECT_TRUE(loadUseRobustGeorefFit(store));
    EXPECT_EQ(loadHubCatalogMode(store), HubCatalogMode::cubeBrowser);
    EXPECT_EQ(loadCq01MasteryScores(store), std::vector<double>{95});

    // Saving still works on such a file, and "abc" is gone after the next record.
    EXPECT_TRUE(saveGeorefMaxOrder(store, 3));
    EXPECT_EQ(loadGeorefMaxOrder(QtPreferencesStore(ini)), 3);
    ASSERT_TRUE(recordCq01MasteryScore(store, 90));
    EXPECT_EQ(store.getStringList(keys::kCq01MasteryScores),
              (std::vector<std::string>{"95.0", "90.0"}));
}

// Off the window's thread a change waits for its sync: the caller hears the refusal. The change
// still reads as made, as one the window's thread made would: the next sync writes it.
TEST(QtPreferencesStoreTest, ASaveThatCannotReachTheFileReportsFailure) {
    QTemporaryDir dir;
    // A plain file where the settings folder should be: nothing can be created below it.
    writeFile(dir.filePath("blocked"), "not a folder");
    const QString ini = dir.filePath("blocked/korvalt.ini");
    QtPreferencesStore store(ini);
    EXPECT_FALSE(saveViewRadiusM(store, 50));
    EXPECT_EQ(loadViewRadiusM(store), 50);
    EXPECT_EQ(loadViewRadiusM(QtPreferencesStore(ini)), 30);
}

// On the window's thread a change answers at once and reads as made; the file has it once the
// flush line has synced it, and afterStored answers after that. A file that cannot be made
// refuses the change at once.
TEST(QtPreferencesStoreTest, AChangeOnTheWindowsThreadReadsAsMadeAndReachesTheFileOnTheLine) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    QtPreferencesStore store(ini);
    std::optional<bool> stored;
    {
        const FlushLineHold hold;
        onWindowThread([&] {
            EXPECT_TRUE(saveViewRadiusM(store, 50));
            store.afterStored([&stored](bool ok) { stored = ok; });
        });
        EXPECT_EQ(loadViewRadiusM(store), 50);
        EXPECT_FALSE(QFile::exists(ini));
        EXPECT_EQ(stored, std::nullopt);
    }
    waitForFileWrites();
    EXPECT_EQ(stored, std::optional(true));
    EXPECT_EQ(loadViewRadiusM(QtPreferencesStore(ini)), 50);

    writeFile(dir.filePath("blocked"), "not a folder");
    QtPreferencesStore blocked(dir.filePath("blocked/korvalt.ini"));
    onWindowThread([&] { EXPECT_FALSE(saveViewRadiusM(blocked, 50)); });
    EXPECT_EQ(loadViewRadiusM(blocked), 30);
}

// A restored set's progress waiting in "set_progress.json" is handed over on the window's
// thread: the file reads as gone at once, and goes from the disk only once the settings file
// holds the progress; when the settings file cannot take it, the file stays for the next start.
TEST(QtPreferencesStoreTest, ASetsProgressLeavesItsFileOnlyOnceTheSettingsFileHoldsIt) {
    for (const bool settingsLost : {false, true}) {
        SCOPED_TRACE(settingsLost ? "the settings file cannot be written" : "written");
        TempFolders folders;
        const LocalSessionStore store(folders);
        ScenarioProgress progress;
        progress.scenarioId = "S02";
        writeFileAtomically(store.setProgressFile(), dumpJsonLine(progress.toJson()));
        const std::filesystem::path settingsFolder = folders.root() / "settings";
        std::filesystem::create_directories(settingsFolder);
        const QString ini = QString::fromStdString((settingsFolder / "korvalt.ini").string());
        QtPreferencesStore preferences(ini);
        {
            const FlushLineHold hold;
            onWindowThread([&] { EXPECT_TRUE(handOverSetProgress(store, preferences)); });
            EXPECT_EQ(store.loadSetProgress().state, LocalSessionStore::SetProgressState::none);
            EXPECT_TRUE(std::filesystem::exists(store.setProgressFile()));
            if (settingsLost) {
                // Nothing can be made in the settings folder by the time the line gets there.
                std::filesystem::remove_all(settingsFolder);
                writeFileAtomically(settingsFolder, "not a folder");
            }
        }
        waitForFileWrites();
        EXPECT_EQ(std::filesystem::exists(store.setProgressFile()), settingsLost);
        if (!settingsLost) {
            QtPreferencesStore onDisk(ini);
            EXPECT_EQ(ScenarioPrefs(onDisk).loadProgress().value_or(ScenarioProgress{}).scenarioId,
                      "S02");
        } else {
            EXPECT_EQ(store.loadSetProgress().state, LocalSessionStore::SetProgressState::readable);
        }
    }
}

// ---- A sync the disk refuses ---------------------------------------------------------------

// The fault the disk shows to the settings file: errno `code` at `point` of its writes.
struct SettingsFault {
    AtomicWriteFault point = AtomicWriteFault::flush;
    int code = 0;
};
SettingsFault settingsFault;

int refuseSettingsFile(AtomicWriteFault point, const std::filesystem::path& target) {
    return point == settingsFault.point && target.filename() == "korvalt.ini" ? settingsFault.code
                                                                              : 0;
}

// Every failure the flush line reports while it lives, as the window would show it.
class ToldFailures {
  public:
    ToldFailures() {
        setFlushLineFailureHook([this](const WriteFailure& failure) {
            const std::lock_guard lock(mutex_);
            told_.push_back(failure);
        });
    }
    ~ToldFailures() { setFlushLineFailureHook({}); }
    ToldFailures(const ToldFailures&) = delete;
    ToldFailures& operator=(const ToldFailures&) = delete;

    std::vector<WriteFailure> all() const {
        const std::lock_guard lock(mutex_);
        return told_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<WriteFailure> told_;
};

// The temporary files of the settings file's writes left in its folder.
std::vector<std::string> temporaryFilesIn(const QString& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString())) {
        if (isTemporaryFileName(entry.path().filename().string())) {
            out.push_back(entry.path().filename().string());
        }
    }
    return out;
}

struct RefusedSync {
    const char* name;
    SettingsFault fault;
    HelpLang lang;
    // The cause the screen names after "Not saved: " / "Не сохранено: "; in English the file
    // and the system's words for `fault.code`.
    const char* cause;
};

void PrintTo(const RefusedSync& row, std::ostream* os) {
    *os << row.name;
}

class SettingsSyncRefusedTest : public ::testing::TestWithParam<RefusedSync> {
  protected:
    ~SettingsSyncRefusedTest() override { setAtomicWriteFaultHook(nullptr); }
};

// A change of the hub's settings on the window's thread whose sync the disk refuses on the flush
// line, at the flush or at the rename: the screen is told once, with the cause in its language;
// the change stays the value this process reads, the file keeps what it held (a next start reads
// the old value), and once the disk takes writes the next change, of another key, writes the
// refused one with it.
TEST_P(SettingsSyncRefusedTest, IsToldOnceAndTheChangeIsWrittenOnceTheDiskTakesWrites) {
    const RefusedSync& row = GetParam();
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    QtPreferencesStore store(ini);
    ASSERT_TRUE(saveHubCatalogMode(store, HubCatalogMode::chain));
    const QByteArray before = fileBytes(ini);
    const ToldFailures told;

    settingsFault = row.fault;
    setAtomicWriteFaultHook(&refuseSettingsFile);
    onWindowThread([&] { EXPECT_TRUE(saveHubCatalogMode(store, HubCatalogMode::cubeBrowser)); });
    waitForFileWrites();
    const std::vector<WriteFailure> refused = told.all();
    ASSERT_EQ(refused.size(), 1u) << "the refused sync was not told once";
    const std::string expected = row.lang == HelpLang::ru
                                     ? std::string("Не сохранено: ") + row.cause
                                     : "Not saved: Cannot write the settings file " +
                                           ini.toStdString() + ": " + std::strerror(row.fault.code);
    EXPECT_EQ(UiCopy::of(row.lang).notSavedText(refused[0].what, refused[0].code), expected);
    EXPECT_EQ(refused[0].code, row.fault.code);
    EXPECT_EQ(loadHubCatalogMode(store), HubCatalogMode::cubeBrowser)
        << "this process reads the change as not made";
    EXPECT_EQ(fileBytes(ini), before);
    EXPECT_EQ(loadHubCatalogMode(QtPreferencesStore(ini)), HubCatalogMode::chain)
        << "the next start reads what the disk refused";
    EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});

    // The disk takes writes again: the next change, of another key, writes both.
    setAtomicWriteFaultHook(nullptr);
    onWindowThread([&] { ScenarioPrefs(store).saveHelpLangCode("ru"); });
    waitForFileWrites();
    EXPECT_EQ(told.all().size(), 1u);
    QtPreferencesStore nextStart(ini);
    EXPECT_EQ(loadHubCatalogMode(nextStart), HubCatalogMode::cubeBrowser);
    EXPECT_EQ(ScenarioPrefs(nextStart).loadHelpLangCode(), "ru");
}

INSTANTIATE_TEST_SUITE_P(
    FlushAndRename, SettingsSyncRefusedTest,
    ::testing::Values(
        RefusedSync{"FlushEioEnglish", {AtomicWriteFault::flush, EIO}, HelpLang::en, ""},
        RefusedSync{"FlushEioRussian",
                    {AtomicWriteFault::flush, EIO},
                    HelpLang::ru,
                    "ошибка ввода-вывода диска"},
        RefusedSync{"RenameEnospcEnglish", {AtomicWriteFault::rename, ENOSPC}, HelpLang::en, ""},
        RefusedSync{"RenameEnospcRussian",
                    {AtomicWriteFault::rename, ENOSPC},
                    HelpLang::ru,
                    "на диске нет места"},
        RefusedSync{"RenameEdquotEnglish", {AtomicWriteFault::rename, EDQUOT}, HelpLang::en, ""},
        RefusedSync{"RenameEdquotRussian",
                    {AtomicWriteFault::rename, EDQUOT},
                    HelpLang::ru,
                    "превышена дисковая квота"},
        RefusedSync{"RenameEpermRussian",
                    {AtomicWriteFault::rename, EPERM},
                    HelpLang::ru,
                    "нет прав на запись в папку программы"},
        RefusedSync{"RenameErofsRussian",
                    {AtomicWriteFault::rename, EROFS},
                    HelpLang::ru,
                    "диск доступен только для чтения"}),
    [](const ::testing::TestParamInfo<RefusedSync>& info) { return info.param.name; });

// A change the settings file cannot take, refused at once on the window's thread: not made (this
// process and the next start read the value before it), the file untouched, nothing handed to
// the flush line to tell, and the cause kept for the screen: a file made read-only (chmod 444,
// which the superuser is held to as well: it would otherwise replace the file by a writable one),
// and a folder that cannot be made. Off the window's thread the sync's own refusal is kept so.
TEST(QtPreferencesStoreTest, AChangeRefusedAtOnceIsNotMadeAndNamesItsCause) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    QtPreferencesStore store(ini);
    ASSERT_TRUE(saveHubCatalogMode(store, HubCatalogMode::chain));
    EXPECT_EQ(store.lastRefusal(), std::nullopt);
    const QByteArray before = fileBytes(ini);
    namespace fs = std::filesystem;
    fs::permissions(ini.toStdString(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ToldFailures told;
    onWindowThread([&] { EXPECT_FALSE(saveHubCatalogMode(store, HubCatalogMode::cubeBrowser)); });
    waitForFileWrites();
    ASSERT_TRUE(store.lastRefusal());
    EXPECT_EQ(store.lastRefusal()->code, EACCES);
    EXPECT_EQ(store.lastRefusal()->what,
              "Cannot write the settings file " + ini.toStdString() + ": " + std::strerror(EACCES));
    EXPECT_EQ(loadHubCatalogMode(store), HubCatalogMode::chain);
    EXPECT_EQ(loadHubCatalogMode(QtPreferencesStore(ini)), HubCatalogMode::chain);
    EXPECT_EQ(fileBytes(ini), before);
    EXPECT_TRUE(told.all().empty()) << "the flush line told a change it was never given";
    // Writable again, the file takes the next change.
    fs::permissions(ini.toStdString(), fs::perms::owner_write, fs::perm_options::add);
    onWindowThread([&] { EXPECT_TRUE(saveHubCatalogMode(store, HubCatalogMode::cubeBrowser)); });
    waitForFileWrites();
    EXPECT_EQ(loadHubCatalogMode(QtPreferencesStore(ini)), HubCatalogMode::cubeBrowser);

    writeFile(dir.filePath("blocked"), "not a folder");
    const QString underFile = dir.filePath("blocked/korvalt.ini");
    QtPreferencesStore blocked(underFile);
    onWindowThread([&] { EXPECT_FALSE(saveHubCatalogMode(blocked, HubCatalogMode::cubeBrowser)); });
    ASSERT_TRUE(blocked.lastRefusal());
    EXPECT_EQ(blocked.lastRefusal()->code, ENOTDIR);
    EXPECT_EQ(blocked.lastRefusal()->what, "Cannot write the settings file " +
                                               underFile.toStdString() + ": " +
                                               std::strerror(ENOTDIR));
    QtPreferencesStore blockedOffTheWindow(underFile);
    EXPECT_FALSE(saveHubCatalogMode(blockedOffTheWindow, HubCatalogMode::cubeBrowser));
    ASSERT_TRUE(blockedOffTheWindow.lastRefusal());
    EXPECT_EQ(blockedOffTheWindow.lastRefusal()->code, ENOTDIR);
    waitForFileWrites();
    EXPECT_TRUE(told.all().empty()) << "a refusal its caller heard was told by the line too";
}

// A run killed while it wrote the settings file leaves the write's temporary file beside it: the
// next store of the file removes it, and leaves alone what is not its own.
TEST(QtPreferencesStoreTest, ATemporaryFileAKilledRunLeftGoesWhenTheStoreOpens) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    writeFile(dir.filePath(".korvalt.ini.tmp-a1B2c3"), "[General]\nhalf=");
    writeFile(dir.filePath(".other.ini.tmp-a1B2c3"), "not ours");
    const QtPreferencesStore store(ini);
    EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{".other.ini.tmp-a1B2c3"});
}

// A change the disk refused and no later change wrote goes to the file at the end of the run,
// once the disk takes writes again; into a folder that has gone by then, it is let go.
TEST(QtPreferencesStoreTest, ARefusedChangeLandsAtTheEndOfTheRun) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvalt.ini");
    const ToldFailures told;
    {
        QtPreferencesStore store(ini);
        settingsFault = {AtomicWriteFault::rename, ENOSPC};
        setAtomicWriteFaultHook(&refuseSettingsFile);
        onWindowThread([&] { EXPECT_TRUE(saveViewRadiusM(store, 50)); });
        waitForFileWrites();
        setAtomicWriteFaultHook(nullptr);
        EXPECT_FALSE(QFile::exists(ini));
    }
    waitForFileWrites();
    EXPECT_EQ(loadViewRadiusM(QtPreferencesStore(ini)), 50);
    EXPECT_EQ(told.all().size(), 1u);

    const QString gone = dir.filePath("gone/korvalt.ini");
    {
        QtPreferencesStore store(gone);
        settingsFault = {AtomicWriteFault::flush, EIO};
        setAtomicWriteFaultHook(&refuseSettingsFile);
        onWindowThread([&] { EXPECT_TRUE(saveViewRadiusM(store, 50)); });
        waitForFileWrites();
        setAtomicWriteFaultHook(nullptr);
        std::filesystem::remove_all(dir.filePath("gone").toStdString());
    }
    waitForFileWrites();
    EXPECT_FALSE(QFile::exists(dir.filePath("gone")));
    EXPECT_EQ(told.all().size(), 2u);
}

}  // namespace
}  // namespace korvalt
