// The hub's other ways to a restore, driven through the main window signed in to a scripted
// account: the replace question, the coach inbox, the session log and the exchange sheet.

#include "bench/package_stall/account_ways.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main/korvalt_app.h"
#include "app/main/main_window.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/views/hub_package_list.h"
#include "app/views/message_bar.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "base/seams/file_dialogs.h"

namespace korvalt::bench {

namespace {

// Answers the personal account's calls from a table: the assignments of the server fixtures,
// one package in the account, its copy and its download as the bytes of the measured file.
class ScriptedAccount {
  public:
    explicit ScriptedAccount(std::string package) : package_(std::move(package)) {}

    HttpOutcome answer(const HttpRequest& request) const {
        std::string path = request.url;
        if (const auto scheme = path.find("://"); scheme != std::string::npos) {
            const auto slash = path.find('/', scheme + 3);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        path = path.substr(0, path.find('?'));
        const std::string fixtures = std::string(KORVALT_SOURCE_DIR) + "/testdata/lk_server/";
        auto json = [](int status, std::string body) {
            return HttpResponse{
                status, "", {{"Content-Type", "application/json"}}, std::move(body)};
        };
        const Json assignments = Json::parse(readFileBytes(fixtures + "assignments.json").value());
        if (request.method == "GET" && path == "/me/assignments") {
            return json(200, assignments.dump());
        }
        if (request.method == "GET" && path == "/me/assignments/as-1") {
            return json(200, assignments["items"][0].dump());
        }
        if (request.method == "POST" && path == "/me/assignments/as-1/tasks/t-1/copy-to-lk") {
            return json(201, R"({"packageId": "kvt-big"})");
        }
        if (request.method == "GET" && path == "/lk/kvt") {
            Json item = Json::object();
            item["id"] = "kvt-big";
            item["title"] = "Largest package";
            item["originalName"] = "max.kvt";
            item["sizeBytes"] = package_.size();
            item["scenarioId"] = "S04";
            item["createdAt"] = "2026-12-15T10:00:00Z";
            return json(200, Json{{"items", Json::array({item})}}.dump());
        }
        if (request.method == "GET" && path == "/lk/kvt/kvt-big/download") {
            // The copy made beforehand: a real transport gathers the body over many turns, so
            // copying it whole here would charge the window a turn it never has.
            std::string body = spare_ ? std::move(*spare_) : package_;
            spare_.reset();
            return HttpResponse{
                200, "", {{"Content-Type", "application/octet-stream"}}, std::move(body)};
        }
        return json(404, R"({"detail": "Not found"})");
    }

  private:
    std::string package_;
    mutable std::optional<std::string> spare_{package_};
};

// A screen's transport over the scripted account; its answers arrive on the next turn.
class ScriptedTransport final : public HttpTransport {
  public:
    ScriptedTransport(const ScriptedAccount& account, std::vector<FakeHttpTransport*>& live)
        : account_(account), live_(live) {
        live_.push_back(&inner_);
    }
    ~ScriptedTransport() override { std::erase(live_, &inner_); }
    void send(HttpRequest request, HttpCallback done) override {
        inner_.enqueue(account_.answer(request));
        inner_.send(std::move(request), std::move(done));
    }
    void post(std::function<void()> task) override { inner_.post(std::move(task)); }

  private:
    const ScriptedAccount& account_;
    std::vector<FakeHttpTransport*>& live_;
    FakeHttpTransport inner_;
};

// The main window of `Window`, signed in, with every screen transport on the scripted account.
struct AccountWindow {
    explicit AccountWindow(const std::string& package) : account(package) {
        for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json",
                                 "scenario_qualities_audience.json"}) {
            fake.assets.put(
                std::string("assets/scenarios/") + name,
                *readFileBytes(std::string(KORVALT_SOURCE_DIR) + "/assets/scenarios/" + name));
        }
        AuthSessionStore(fake.preferences, fake.secrets)
            .save("bench-device", "runner@example.org", "bench-refresh", "bench-access");
        const AppServices f = fake.services();
        window = KorvaltApp::createMainWindow(AppServices{
            f.preferences, f.secrets, f.folders, f.clock, f.random, f.assignmentContext, f.assets,
            f.fileDialogs, decoder, f.share, f.urlLauncher, f.timers, f.backgroundWork, f.runHttp,
            [this]() -> std::unique_ptr<HttpTransport> {
                return std::make_unique<ScriptedTransport>(account, live);
            },
            f.scenarioRegistryCache, f.scenarioCopyCache, f.sessionLogStore});
        window->resize(1280, 800);
        window->show();
        QObject::connect(&window->screens().messages(), &MessageBar::messageShown, window.get(),
                         [this](const QString& m) { last = m.toStdString(); });
        for (int i = 0; i < 8; ++i) {
            turn();
        }
    }
    // As Window's: the window's writes reach the disk before `fake` removes their folders.
    ~AccountWindow() {
        window.reset();
        waitForFileWrites();
    }
    AccountWindow(const AccountWindow&) = delete;
    AccountWindow& operator=(const AccountWindow&) = delete;

    // One pass of the event loop with the answers due; returns how long it took, in ms.
    double turn() {
        QElapsedTimer clock;
        clock.start();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        for (FakeHttpTransport* transport : std::vector<FakeHttpTransport*>(live)) {
            if (std::find(live.begin(), live.end(), transport) != live.end()) {
                transport->deliverAll();
            }
        }
        fake.timers.runFrame();
        fake.timers.advance(std::chrono::milliseconds(16));
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // A shown button by name; null when none is shown.
    QAbstractButton* shown(const char* name) const {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QString::fromUtf8(name))) {
            if (b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }
    QAbstractButton* any(const char* name) const {
        return window->findChild<QAbstractButton*>(QString::fromUtf8(name));
    }
    // The hub's import opened, and FILE as its dialog would hand it over, read whole.
    FilePick openHubImport(const std::string& file) {
        any("exchangeButton")->click();
        turn();
        shown("importRow")->click();
        turn();
        FilePick pick;
        pick.status = FilePick::Status::picked;
        pick.file.name = std::filesystem::path(file).filename().string();
        pick.file.bytes = readFileBytes(file).value();
        return pick;
    }
    // Turns until `done` holds, or 10 minutes pass.
    bool turnsUntil(const std::function<bool()>& done) {
        QElapsedTimer wall;
        wall.start();
        while (!done() && wall.elapsed() < 600'000) {
            turn();
        }
        return done();
    }

    FakeAppServices fake;
    QtImageDecoder decoder;
    ScriptedAccount account;
    std::vector<FakeHttpTransport*> live;
    std::unique_ptr<MainWindow> window;
    std::string last;
};

// The turns of one step, as `measure` counts them: the first is the one that started it.
std::vector<double> measureTurns(AccountWindow& w, const std::function<void()>& start,
                                 const std::function<bool()>& done, double* wallMs) {
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer clock;
    clock.start();
    start();
    std::vector<double> turns{double(clock.nsecsElapsed()) / 1e6};
    while (!done() && wall.elapsed() < 600'000) {
        turns.push_back(w.turn());
    }
    *wallMs = double(wall.nsecsElapsed()) / 1e6;
    return turns;
}

// The longest turn and those over 100 ms; with `lastApart`, the last turn is shown on its own
// as the one that built the field screen.
void printTurns(const std::string& what, double wallMs, std::vector<double> turns, bool lastApart) {
    const double last = turns.back();
    if (lastApart) {
        turns.pop_back();
    }
    double longest = 0;
    std::string slow;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        longest = std::max(longest, turns[i]);
        if (turns[i] > 100.0) {
            slow += " #" + std::to_string(i) + " " + std::to_string(int(turns[i])) + " ms";
        }
    }
    std::printf("%s: %.0f ms, longest turn %.1f ms\n  %zu turns; over 100 ms:%s\n", what.c_str(),
                wallMs, longest, turns.size(), slow.empty() ? " none" : slow.c_str());
    if (lastApart) {
        std::printf("  then the turn that built the field screen: %.1f ms\n", last);
    }
}

bool questionShown(const AccountWindow& w) {
    return w.shown("okButton") != nullptr && w.shown("cancelButton") != nullptr;
}

// FILE restored at the hub as the saved session, through the hub's import.
bool restoreAtHub(AccountWindow& w, const std::string& file) {
    FilePick pick = w.openHubImport(file);
    w.last.clear();
    w.fake.fileDialogs.answerPick(std::move(pick));
    if (!w.turnsUntil([&] { return !w.last.empty() || questionShown(w); })) {
        return false;
    }
    if (questionShown(w)) {
        w.shown("okButton")->click();
        w.turnsUntil([&] { return !w.last.empty(); });
    }
    std::printf("saved session: \"%s\"\n", w.last.c_str());
    return w.last.rfind("Imported", 0) == 0;
}

}  // namespace

int askOverSaved(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    for (int i = 0; i < 8; ++i) {
        w.turn();
    }
    FilePick pick = w.openHubImport(file);
    double wallMs = 0;
    const std::vector<double> asked = measureTurns(
        w, [&] { w.fake.fileDialogs.answerPick(std::move(pick)); },
        [&] { return questionShown(w); }, &wallMs);
    printTurns("replace question", wallMs, asked, false);
    w.shown("cancelButton")->click();
    w.turn();
    return 0;
}

namespace {

// Opens a sheet of the hub's settings by its row, then `ready` names what the way clicks.
bool openFromSettings(AccountWindow& w, const char* row, const std::function<bool()>& ready) {
    w.any("hubSettingsButton")->click();
    if (!w.turnsUntil([&] { return w.shown(row) != nullptr; })) {
        return false;
    }
    w.shown(row)->click();
    return w.turnsUntil(ready);
}

// `way` asks, Yes restores: both measured, the second until the field screen is built (or, for
// a way that stays at the hub, its message shows).
int askThenRestore(AccountWindow& w, const char* name, const std::function<void()>& way,
                   bool opensField = true) {
    double wallMs = 0;
    const std::vector<double> asked = measureTurns(
        w, way, [&] { return questionShown(w); }, &wallMs);
    printTurns(std::string(name) + ": replace question", wallMs, asked, false);
    if (!questionShown(w)) {
        std::printf("no question\n");
        return 1;
    }
    QAbstractButton* yes = w.shown("okButton");
    w.last.clear();
    const std::vector<double> restored = measureTurns(
        w, [&] { yes->click(); },
        [&] { return w.window->screens().count() > 1 || !w.last.empty(); }, &wallMs);
    printTurns(std::string(name) + ": download and restore", wallMs, restored, opensField);
    if (!opensField) {
        std::printf("  \"%s\"\n", w.last.c_str());
        return w.last.empty() ? 1 : 0;
    }
    if (w.window->screens().count() < 2) {
        std::printf("no field screen; \"%s\"\n", w.last.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int inboxCopy(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    if (!openFromSettings(w, "rowAssignments", [&] { return w.shown("assignment0") != nullptr; })) {
        std::printf("no assignments listed\n");
        return 1;
    }
    w.shown("assignment0")->click();
    if (!w.turnsUntil([&] { return w.shown("copyContinue") != nullptr; })) {
        std::printf("no task with material\n");
        return 1;
    }
    return askThenRestore(w, "inbox copy", [&] { w.shown("copyContinue")->click(); });
}

int sessionLogContinue(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    if (!openFromSettings(w, "rowSessionLog", [&] { return w.any("continueButton") != nullptr; })) {
        std::printf("no package listed\n");
        return 1;
    }
    w.turnsUntil([&] { return w.any("continueButton")->isEnabled(); });
    return askThenRestore(w, "session log", [&] { w.any("continueButton")->click(); });
}

int exchangeContinue(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    w.any("exchangeButton")->click();
    HubPackageModel* listed = nullptr;
    w.turnsUntil([&] {
        listed = w.window->findChild<HubPackageModel*>();
        return listed != nullptr && listed->rowCount() > 0;
    });
    auto* delegate = w.window->findChild<HubPackageDelegate*>();
    if (listed == nullptr || listed->rowCount() == 0 || delegate == nullptr) {
        std::printf("no package listed\n");
        return 1;
    }
    w.last.clear();
    return askThenRestore(
        w, "exchange", [&] { Q_EMIT delegate->continueClicked(0); }, false);
}

}  // namespace korvalt::bench
