/*
 * Shows a sheet that edits the replay length and a few display settings. One shared state holds
 * the texts and a draft: the body is built from it, text fields write straight into it, and
 * switches change it through the sheet's rebuild function. When the sheet asks for its result, the
 * draft is read into a record, which is what `done` is given.
 */
#include "app/views/play_show_settings_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

#include "app/views/param_sheet.h"
#include "app/views/settings_form.h"

namespace korvalt {

namespace {

// Held through a shared_ptr that each callback copies, so the draft lives as long as any field,
// switch or sheet callback that may still use it.
struct PlayShowState {
    UiCopy copy;
    // The numeric fields stay strings here, so a half-typed or empty number is kept as it is until
    // `read()` runs.
    PlayShowSettingsDraft draft;
};

// A field that keeps what is typed in `target`.
std::function<void(const QString&)> keep(const std::shared_ptr<PlayShowState>& state,
                                         std::string PlayShowSettingsDraft::*target) {
    // Writes the draft without asking for a rebuild: the field already shows what was typed. The
    // lambda owns a copy of `state`, so it does not depend on the function that made the field.
    return [state, target](const QString& text) { state->draft.*target = text.toStdString(); };
}

// Minutes and seconds side by side, 8 apart, each half of the row.
void addDurationRow(QVBoxLayout& layout, const std::shared_ptr<PlayShowState>& state) {
    addSectionLabel(layout, uiText(state->copy.playbackDurationTitle()));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Captures by reference, which holds because it is called just below, while `row` and `state`
    // are still in scope.
    const auto column = [&](const QString& name, std::string_view label,
                            std::string PlayShowSettingsDraft::*target) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        addTextField(*box, name, uiText(label), {}, QString::fromStdString(state->draft.*target),
                     keep(state, target));
        // Equal stretch splits the width evenly: a row 208 wide, less the 8 between, gives each
        // column 100.
        row->addLayout(box, 1);
    };
    column(QStringLiteral("minutes"), state->copy.labelMin(), &PlayShowSettingsDraft::minutes);
    column(QStringLiteral("seconds"), state->copy.labelSec(), &PlayShowSettingsDraft::seconds);
    layout.addLayout(row);
}

// Takes the values from the draft, not from the sheet's opening arguments, so building the body
// again keeps what was typed so far.
QWidget* buildPlayShowBody(const std::shared_ptr<PlayShowState>& state,
                           const SheetRebuild& rebuild) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const UiCopy& copy = state->copy;
    // For reading the current values during the build; the callbacks capture `state` instead,
    // because they run after this function has returned.
    PlayShowSettingsDraft& d = state->draft;
    addDurationRow(*layout, state);
    // A switch hands its change to `rebuild` as a function instead of making it here. `state` and
    // `on` are captured by value, so the change is right whenever it runs.
    addSwitchRow(*layout, QStringLiteral("speedColors"), uiText(copy.rgSpeedColorsLabel()), {},
                 d.speedColors, [state, rebuild](bool on) {
                     rebuild([state, on] { state->draft.speedColors = on; });
                 });
    addTextField(*layout, QStringLiteral("greenPace"), uiText(copy.rgGreenPaceLabel()), {},
                 QString::fromStdString(d.greenPace),
                 keep(state, &PlayShowSettingsDraft::greenPace));
    addTextField(*layout, QStringLiteral("redPace"), uiText(copy.rgRedPaceLabel()), {},
                 QString::fromStdString(d.redPace), keep(state, &PlayShowSettingsDraft::redPace));
    addTextField(*layout, QStringLiteral("tickSec"), uiText(copy.rgTickSecLabel()), {},
                 QString::fromStdString(d.tickSec), keep(state, &PlayShowSettingsDraft::tickSec));
    addSwitchRow(*layout, QStringLiteral("runnerDisks"), uiText(copy.rgRunnerDisksLabel()), {},
                 d.runnerDisks, [state, rebuild](bool on) {
                     rebuild([state, on] { state->draft.runnerDisks = on; });
                 });
    return body;
}

}  // namespace

void showPlayShowMapSettingsSheet(Screen& screen, const UiCopy& copy, std::chrono::seconds duration,
                                  const RgVizPrefs& viz,
                                  std::function<void(std::optional<PlayShowSettingsRecord>)> done) {
    // The draft is filled once, before the sheet opens; each build of the body then reads the
    // draft, not `duration` or `viz`.
    auto state = std::make_shared<PlayShowState>(
        PlayShowState{copy, PlayShowSettingsDraft::from(duration, viz)});
    showParamSheet<PlayShowSettingsRecord>(
        screen,
        ParamSheet<PlayShowSettingsRecord>{
            .title = uiText(copy.playShowMapSettingsTitle()),
            .body =
                [state](const SheetRebuild& rebuild) { return buildPlayShowBody(state, rebuild); },
            .okLabel = uiText(copy.apply()),
            .cancelLabel = uiText(copy.cancel()),
            .result = [state] { return state->draft.read(); },
            .isDismissible = true,
        },
        std::move(done));
}

}  // namespace korvalt
