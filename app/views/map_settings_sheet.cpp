/*
 * Builds the two field-settings sheets from one body that differs in a single field: pace or route
 * stretch. Each open sheet has one shared state, which every callback holds and from which the
 * body is built anew at each rebuild. Typed text goes straight into the draft, while radio rows
 * and switches hand their change to `rebuild`, so the new body shows it. The draft becomes a
 * record only when the sheet asks for its result. The exchange folder stays outside the draft: its
 * buttons write the preferences, reload the state's view of the folder and then rebuild, in that
 * order.
 */
#include "app/views/map_settings_sheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/services/dialog_folders.h"
#include "app/services/exchange_folder_prefs.h"
#include "app/services/local_folders.h"
#include "app/services/settings_writes.h"
#include "app/views/param_sheet.h"
#include "app/views/settings_form.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

using F = SettingsTextField;

// What one open sheet edits: the draft of its values and the exchange folder as shown.
struct SettingsSheetState {
    // Leaves `folder` at its default, so `reloadFolder()` has to run before the first body is
    // built. The parameters share the members' names: in the initialiser list the inner name is
    // the parameter, and a body added here would see the parameters, some of them already moved
    // from.
    SettingsSheetState(Screen& screen, UiCopy copy, AppServices services, FieldSettingsDraft draft,
                       bool stretch)
        : screen(&screen),
          copy(copy),
          services(std::move(services)),
          draft(std::move(draft)),
          stretch(stretch) {}

    // Becomes null when the screen is destroyed. The folder chooser answers through a callback
    // that may come after that, so check it before each use.
    QPointer<Screen> screen;
    // Fixed for the life of the sheet: picking another language changes `draft.lang`, not this
    // copy.
    UiCopy copy;
    AppServices services;
    // Holds the fields as text, just as typed, so a rebuild caused by a switch or a radio row
    // refills them without losing unfinished input.
    FieldSettingsDraft draft;
    bool stretch;  // the help-and-stretch sheet: the stretch field in place of the pace
    ExchangeFolderView folder;

    // The body reads `folder` and never the preferences, so call this after each write and before
    // the rebuild, or the sheet goes on showing the old folder.
    void reloadFolder() { folder = loadExchangeFolderView(services.preferences, services.folders); }

    // The folder as stored is what the dialogs open in: a change the preferences refused shows
    // the stored one again, and the user hears why.
    void tellRefused(const SettingsWrites& writes) const {
        // No refusal text means nothing was refused, and nothing is shown. The message is in the
        // language of `copy`, even if another one has been picked in the draft.
        if (const auto text = writes.refusalText(copy.lang()); text && screen != nullptr) {
            screen->toastFailure(QString::fromStdString(*text));
        }
    }
};

using State = std::shared_ptr<SettingsSheetState>;

// Two buttons side by side, each half of the row, 8 apart; one above the other where their
// texts do not fit side by side (the Russian ones in a narrow window).
class ButtonPair : public QWidget {
  public:
    // The layout is installed on this widget, so adding the buttons makes them its children, and
    // they are deleted with it. Equal stretch factors share the row evenly.
    ButtonPair(QPushButton* first, QPushButton* second)
        : first_(first), second_(second), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(kGap);
        // The pair's least width is that of its wider button alone, not of both in a row.
        layout_->setSizeConstraint(QLayout::SetNoConstraint);
        layout_->addWidget(first, 1);
        layout_->addWidget(second, 1);
    }

    // Reserves the height of the stacked form even while the buttons stand side by side, so a
    // switch of direction needs no more room. Buttons with least sizes of 120×32 and 150×32 give
    // 150×72: the wider width, and 32 + 8 + 32 for the height.
    QSize minimumSizeHint() const override {
        const QSize a = first_->minimumSizeHint();
        const QSize b = second_->minimumSizeHint();
        return {std::max(a.width(), b.width()), a.height() + kGap + b.height()};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        // Compares the preferred widths, not the least ones, so the texts are not squeezed before
        // the pair stacks. At a width of 308 each half is (308 − 8) / 2 = 150: preferred widths of
        // 140 and 150 stay in a row, while 140 and 151 are stacked.
        const int half = (width() - kGap) / 2;
        const bool sideBySide =
            std::max(first_->sizeHint().width(), second_->sizeHint().width()) <= half;
        const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (layout_->direction() != direction) {
            layout_->setDirection(direction);
        }
        QWidget::resizeEvent(event);
    }

  private:
    static constexpr int kGap = 8;
    QPushButton* first_;
    QPushButton* second_;
    QBoxLayout* layout_;
};

// The two hunt orders, sequential first, each with its hint; a click hands the order on.
void addHuntOrderPicker(QVBoxLayout& layout, const UiCopy& copy, LandmarkHuntOrder current,
                        const std::function<void(LandmarkHuntOrder)>& picked) {
    addSectionLabel(layout, uiText(copy.huntOrderSectionLabel()));
    // The click handlers copy `picked`, because the rows outlive this call and the reference would
    // not.
    addRadioRow(layout, QStringLiteral("hunt.sequential"), uiText(copy.huntOrderSequentialLabel()),
                uiText(copy.huntOrderSequentialHint()), current == LandmarkHuntOrder::sequential,
                [picked] { picked(LandmarkHuntOrder::sequential); });
    addRadioRow(layout, QStringLiteral("hunt.any"), uiText(copy.huntOrderAnyLabel()),
                uiText(copy.huntOrderAnyHint()), current == LandmarkHuntOrder::any,
                [picked] { picked(LandmarkHuntOrder::any); });
}

// The exchange folder: where it is, and buttons to choose another or go back to Downloads.
// Both store at once and then rebuild the hosting sheet.
void addExchangeFolderBlock(QVBoxLayout& layout, const State& state, const SheetRebuild& rebuild) {
    const UiCopy& copy = state->copy;
    addSectionLabel(layout, uiText(copy.exchangeFolderTitle()));
    addHint(layout, uiText(copy.exchangeFolderHint()));
    layout.addSpacing(6);

    auto* main = new QLabel(QString::fromStdString(state->folder.mainLine(copy)));
    main->setObjectName(QStringLiteral("folder.main"));
    // A path may contain characters such as `<` or `&`; as plain text they are shown literally
    // instead of being taken for markup.
    main->setTextFormat(Qt::PlainText);
    layout.addWidget(main);
    if (const auto detail = state->folder.detailLine()) {
        QLabel* line = addHint(layout, QString::fromStdString(*detail));
        line->setObjectName(QStringLiteral("folder.detail"));
        // At most two lines of a long path.
        line->setMaximumHeight(2 * line->fontMetrics().lineSpacing() + 2);
    }
    layout.addSpacing(8);

    QPushButton* choose = sheetButton(uiText(copy.exchangeFolderChoose()), false);
    choose->setObjectName(QStringLiteral("folder.choose"));
    QPushButton* reset = sheetButton(uiText(copy.exchangeFolderReset()), false);
    reset->setObjectName(QStringLiteral("folder.reset"));
    // Decided once per build. It stays right because both handlers below reload the folder and
    // rebuild the sheet after their write.
    reset->setEnabled(state->folder.canReset());
    layout.addWidget(new ButtonPair(choose, reset));

    // The button is the connection's context, so the handler goes away with it. The lambda shares
    // the state instead of pointing to widgets, which a rebuild may replace.
    QObject::connect(choose, &QPushButton::clicked, choose, [state, rebuild] {
        // Read at the click, not at the build. Without a folder to start from, the chooser opens
        // in the resolved Downloads directory.
        const std::optional<std::filesystem::path> start =
            state->folder.chooserStart()
                ? state->folder.chooserStart()
                : std::optional(resolveDownloadsDirectory(state->services.folders));
        state->services.fileDialogs.chooseFolder(
            start, [state, rebuild](std::optional<std::filesystem::path> picked) {
                if (!picked) {
                    return;  // the chooser was closed
                }
                // Stored now, whatever the sheet ends with. The folder chosen for exchanges is
                // where the import and export dialogs open next, as if answered there.
                PreferencesStore& prefs = state->services.preferences;
                // Collects the outcome of the folder write for the message below. The two dialog
                // folders follow only if `note` returns true; their own results are dropped on
                // purpose and add nothing to that message.
                SettingsWrites writes(prefs);
                if (writes.note(saveExchangeFolderPath(prefs, *picked))) {
                    (void)rememberDialogFolder(prefs, DialogKind::openFile, *picked);
                    (void)rememberDialogFolder(prefs, DialogKind::saveFile, *picked);
                }
                state->tellRefused(writes);
                // Has to come before the rebuild, which draws the folder from the state. This also
                // runs after a refused write, so the sheet returns to what is really stored.
                // `rebuild` gets a null change because the draft is not affected.
                state->reloadFolder();
                rebuild(nullptr);
            });
    });
    QObject::connect(reset, &QPushButton::clicked, reset, [state, rebuild] {
        SettingsWrites writes(state->services.preferences);
        // The result of `note` is not needed here, since no further write depends on it; a refusal
        // is still kept in `writes` for the message.
        writes.note(clearExchangeFolderPath(state->services.preferences));
        state->tellRefused(writes);
        state->reloadFolder();
        rebuild(nullptr);
    });
}

// Runs again for each rebuild and takes all its values from `state`, so anything a rebuild must
// keep belongs there and not in a widget.
QWidget* buildBody(const State& state, const SheetRebuild& rebuild) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const UiCopy& copy = state->copy;
    FieldSettingsDraft& d = state->draft;
    // Makes the handler that stores one field's text. It captures `state` by value because it
    // lives as long as the field does. It does not rebuild, so the field being typed in is not
    // replaced under the cursor.
    const auto edit = [state](F field) {
        return [state, field](const QString& text) {
            state->draft.editText(field, text.toStdString());
        };
    };
    // Captures the draft by reference, which is fine only because it is called during this build
    // and never stored in a handler.
    const auto text = [&d](F field) { return QString::fromStdString(d.text(field)); };

    // Each language is named in itself, whatever `copy` speaks, so users can find their own. The
    // pick goes through `rebuild` because the pace field's label and hint are chosen by
    // `draft.lang`.
    addRadioRow(*layout, QStringLiteral("lang.ru"), QStringLiteral("Русский"), {},
                d.lang == HelpLang::ru,
                [state, rebuild] { rebuild([state] { state->draft.lang = HelpLang::ru; }); });
    addRadioRow(*layout, QStringLiteral("lang.en"), QStringLiteral("English"), {},
                d.lang == HelpLang::en,
                [state, rebuild] { rebuild([state] { state->draft.lang = HelpLang::en; }); });
    layout->addSpacing(6);

    if (state->stretch) {
        addTextField(*layout, QStringLiteral("stretchLp"), uiText(copy.labelStretch()),
                     uiText(copy.stretchLpHint()), text(F::stretchLp), edit(F::stretchLp));
    } else {
        addTextField(*layout, QStringLiteral("baselinePace"), uiText(baselinePaceLabel(d.lang)),
                     uiText(baselinePaceHint(d.lang)), text(F::baselinePace),
                     edit(F::baselinePace));
    }
    // Passes the new value inside the change given to `rebuild` instead of assigning it here; `on`
    // is captured by value because the change is a separate callable.
    addSwitchRow(*layout, QStringLiteral("trueNorth"), uiText(copy.compassUseTrueNorthLabel()),
                 uiText(copy.compassUseTrueNorthHint()), d.useTrueNorth, [state, rebuild](bool on) {
                     rebuild([state, on] { state->draft.useTrueNorth = on; });
                 });
    addTextField(*layout, QStringLiteral("compassThreshold"),
                 uiText(copy.compassDeviationThresholdLabel()),
                 uiText(copy.compassDeviationThresholdHint()), text(F::compassThreshold),
                 edit(F::compassThreshold));
    addTextField(*layout, QStringLiteral("trackTail"), uiText(copy.trackTailSecondsLabel()),
                 uiText(copy.trackTailSecondsHint()), text(F::trackTail), edit(F::trackTail));
    addTextField(*layout, QStringLiteral("georefMaxOrder"), uiText(copy.georefMaxOrderLabel()),
                 uiText(copy.georefMaxOrderHint()), text(F::georefMaxOrder),
                 edit(F::georefMaxOrder));
    addTextField(*layout, QStringLiteral("memoryRecallRadius"),
                 uiText(copy.memoryRecallRadiusLabel()), uiText(copy.memoryRecallRadiusHint()),
                 text(F::memoryRecallRadius), edit(F::memoryRecallRadius));
    addSwitchRow(*layout, QStringLiteral("robustFit"), uiText(copy.georefRobustFitLabel()),
                 uiText(copy.georefRobustFitHint()), d.useRobustGeorefFit,
                 [state, rebuild](bool on) {
                     rebuild([state, on] { state->draft.useRobustGeorefFit = on; });
                 });
    layout->addSpacing(8);
    addHuntOrderPicker(*layout, copy, d.huntOrder, [state, rebuild](LandmarkHuntOrder order) {
        rebuild([state, order] { state->draft.huntOrder = order; });
    });
    addDivider(*layout);
    addExchangeFolderBlock(*layout, state, rebuild);
    return body;
}

// Both sheets share everything but the record type and the function that makes it. The body and
// the result work on the same `state`, so the result sees the latest edits. Title and buttons are
// read from `copy` once, before any language pick.
template <class T>
ParamSheet<T> settingsSheet(const State& state, std::function<std::optional<T>()> result) {
    return ParamSheet<T>{
        .title = uiText(state->copy.settingsTitle()),
        .body = [state](const SheetRebuild& rebuild) { return buildBody(state, rebuild); },
        .okLabel = uiText(state->copy.apply()),
        .cancelLabel = uiText(state->copy.cancel()),
        .result = std::move(result),
        .isDismissible = true,
    };
}

}  // namespace

void showMapSettingsSheet(Screen& screen, const UiCopy& copy, const AppServices& services,
                          const MapSettingsRecord& current,
                          std::function<void(std::optional<MapSettingsRecord>)> done) {
    // `false` selects the pace field. The state is shared because this function returns while the
    // sheet is still open.
    auto state = std::make_shared<SettingsSheetState>(screen, copy, services,
                                                      FieldSettingsDraft::from(current), false);
    // The folder's reads are synchronous: the block is loaded before it is first shown.
    state->reloadFolder();
    // The result function always returns a filled optional; turning the typed texts into values is
    // left to `mapSettings()`, at the moment the result is asked for.
    showParamSheet<MapSettingsRecord>(
        screen,
        settingsSheet<MapSettingsRecord>(
            state, [state] { return std::optional(state->draft.mapSettings()); }),
        std::move(done));
}

// `true` selects the stretch field, and the result comes from `helpAndStretch()`; the other fields
// and the folder block are the same as in the map settings sheet.
void showHelpAndStretchSheet(Screen& screen, const UiCopy& copy, const AppServices& services,
                             const HelpAndStretchRecord& current,
                             std::function<void(std::optional<HelpAndStretchRecord>)> done) {
    auto state = std::make_shared<SettingsSheetState>(screen, copy, services,
                                                      FieldSettingsDraft::from(current), true);
    // Needed here too: without it the first body would show a default folder view instead of the
    // stored one.
    state->reloadFolder();
    showParamSheet<HelpAndStretchRecord>(
        screen,
        settingsSheet<HelpAndStretchRecord>(
            state, [state] { return std::optional(state->draft.helpAndStretch()); }),
        std::move(done));
}

}  // namespace korvalt
