#include "app/screens/field/field_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedLayout>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

#include "app/screens/field/cognitive_stage_host.h"
#include "app/screens/field/field_frame_widgets.h"
#include "app/screens/field/field_help_sheet.h"
#include "app/screens/field/landmark_dialogs.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/screens/field/memorial_overlay_dialogs.h"
#include "app/screens/field/show_chart_body.h"
#include "app/screens/field/training_mode_overlays.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/texts/ui_copy.h"
#include "app/views/busy_cover.h"
#include "app/views/compare_participants_sheet.h"
#include "app/views/course_params_editor_sheet.h"
#include "app/views/field_top_bar.h"
#include "app/views/gps_show_choice_sheet.h"
#include "app/views/leg_analysis_sheet.h"
#include "app/views/map_settings_sheet.h"
#include "app/views/memorial_picker_sheet.h"
#include "app/views/metric_import_sheet.h"
#include "app/views/play_show_settings_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/scenario_picker_sheets.h"
#include "app/views/scenario_session_log_sheet.h"
#include "app/views/send_to_sprint_offer.h"
#include "app/views/server_sheet.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"
#include "app/views/skarbo_browser_sheet.h"
#include "app/views/track_colors_sheet.h"

namespace korvalt {

namespace {}  // namespace

FieldScreen::FieldScreen(AppServices services, FieldLaunch launch, QWidget* parent)
    : Screen(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("fieldScreen"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(dark);
    controller_ = std::make_unique<FieldController>(services_, *this, std::move(launch));
    FieldController* c = controller_.get();

    // The bar's cells and dial run the commands the controller puts in its model.
    topBar_ = new FieldTopBar(services_.timers, this);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("fieldBody"));
    bodyPages_ = new QStackedLayout(body_);

    hintPage_ = new QWidget;
    auto* hintLayout = new QVBoxLayout(hintPage_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    hint_ = new QLabel(hintPage_);
    hint_->setObjectName(QStringLiteral("emptyStageHint"));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 15px; padding: 24px;"));
    footer_ = new ScenarioFooterBar(hintPage_);
    hintLayout->addWidget(hint_, 1);
    hintLayout->addWidget(footer_);
    map_ = new MapStageWidget(*c);
    bodyPages_->addWidget(hintPage_);
    bodyPages_->addWidget(map_);
    cognitive_ = new CognitiveStageHost(services_);
    bodyPages_->addWidget(cognitive_);
    showBody_ = new ShowChartBody;
    bodyPages_->addWidget(showBody_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar_);
    column->addWidget(body_, 1);
    rebuild();
}

FieldScreen::~FieldScreen() {
    // The cognitive stage draws the controller's test objects: it stops before they go.
    cognitive_->retire();
    // The work aside uses the controller's stores: it ends first, and its answer, queued to
    // this screen, is dropped with it.
    for (std::future<void>& work : aside_) {
        work.wait();
    }
    // Disposing saves and ends the log; the widgets are still there while it runs.
    controller_.reset();
}

void FieldScreen::runAside(std::function<void()> work, std::function<void()> done) {
    runAsideAs(BusyWork::unnamed, std::move(work), std::move(done));
}

void FieldScreen::runAsideAs(BusyWork what, std::function<void()> work,
                             std::function<void()> done) {
    if (busyCover_ == nullptr) {
        busyCover_ = new BusyCover(this);
        busyCover_->setObjectName(QStringLiteral("fieldBusyCover"));
        // Exit stays in the user's hands: it waits for the work under the cover, then leaves.
        busyCover_->keepOpen(
            [this] {
                for (QWidget* cell : topBar_->cellWidgets()) {
                    if (cell->objectName() == QStringLiteral("exitCell") && cell->isVisible()) {
                        return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size());
                    }
                }
                return QRect();
            },
            [this] {
                if (!controller_ || closing_) {
                    return;
                }
                // An export under way is given up at once: the user leaves, and no Save dialog
                // is to come after.
                controller_->giveUpExport();
                exitAfterCover_ = true;
            });
    }
    const bool wasCovered = coverModel_.covered();
    coverModel_.started(what);
    showCover();
    if (!wasCovered) {
        controller_->setCovered(true);
        // The empty stage's hint goes while the cover is up: a session or a package may be
        // about to fill the stage.
        changed();
    }
    startAside(std::move(work), std::move(done), true);
}

void FieldScreen::runInBackground(std::function<void()> work, std::function<void()> done) {
    startAside(std::move(work), std::move(done), false);
}

void FieldScreen::busyStep(int ahead) {
    if (QThread::currentThread() != thread()) {
        // Heard in order with the work's answer, which is queued after it.
        QMetaObject::invokeMethod(
            this, [this, ahead] { busyStep(ahead); }, Qt::QueuedConnection);
        return;
    }
    coverModel_.stepBegins(ahead);
    if (coverModel_.covered()) {
        showCover();
    }
}

void FieldScreen::post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void FieldScreen::showCover() {
    if (busyCover_ != nullptr && controller_) {
        busyCover_->showWork(qs(busyCoverText(coverModel_.work(), controller_->copy())),
                             coverModel_.steps());
    }
}

void FieldScreen::startAside(std::function<void()> work, std::function<void()> done, bool covered) {
    std::erase_if(aside_, [](const std::future<void>& w) {
        return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    // What the work and its answer hold (a saved set's folder lock, a session's copy) goes as
    // soon as each has run, not when its finished task is swept.
    std::function<void()> gate = covered ? asideGate_ : nullptr;
    aside_.push_back(std::async(
        std::launch::async,
        [this, gate = std::move(gate), work = std::move(work), finish, covered]() mutable {
            if (gate) {
                gate();
            }
            work();
            work = nullptr;
            // Queued to this screen: dropped unheard when the screen has gone meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, finish, covered] {
                    std::function<void()> answer = std::move(*finish);
                    *finish = nullptr;
                    // Work started from inside the answer goes on under the cover it finds up.
                    answer();
                    if (!covered) {
                        return;
                    }
                    coverModel_.finished();
                    if (coverModel_.covered()) {
                        showCover();
                        return;
                    }
                    coveredWorkEnded();
                },
                Qt::QueuedConnection);
        }));
}

void FieldScreen::coveredWorkEnded() {
    if (std::exchange(exitAfterCover_, false) && controller_ && !closing_) {
        // Exit clicked through the cover is taken before the cover goes, and the cover stays
        // until the screen leaves: between the work's end and Exit's save the screen never
        // comes back to the user's hands, where a periodic save that fell due under the cover
        // (written with the input live, seconds for a long session) would go before Exit's and
        // leave the screen looking as if Exit had not been taken.
        leavingUnderCover_ = true;
        controller_->onExitField(true, {}, [this](bool leaving) {
            if (leaving) {
                return;
            }
            // The user stays after a failed save: the screen is theirs again.
            leavingUnderCover_ = false;
            if (!coverModel_.covered()) {
                uncover();
            }
        });
        if (coverModel_.covered()) {
            return;
        }
    }
    if (leavingUnderCover_) {
        // The cover stays; while Exit's save waits for one asked before it, it says so.
        if (busyCover_ != nullptr && controller_ && !controller_->saveWriter().idle()) {
            busyCover_->showWork(qs(busyCoverText(BusyWork::saving, controller_->copy())),
                                 std::nullopt);
        }
        return;
    }
    uncover();
}

void FieldScreen::uncover() {
    if (controller_) {
        controller_->setCovered(false);
    }
    if (busyCover_ != nullptr && !closing_) {
        busyCover_->release(this);
        // The stage shows what the work left: a map, or the hint.
        changed();
    }
}

void FieldScreen::started() {
    started_ = true;
    controller_->start(QLocale::system().name().left(2).toStdString());
    rebuild();
}

void FieldScreen::finishBeforeClose(std::function<void(bool close)> done) {
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    // From here the window is on its way out: what the cover lies over must not come back to
    // the user's hands between the saves and the window's end.
    closing_ = true;
    controller_->onExitField(false, {}, [this, answer](bool leaving) {
        // Answered from the event loop: the window cannot close again from inside its own close
        // request.
        QMetaObject::invokeMethod(
            this,
            [this, answer, leaving] {
                if (!leaving) {
                    // The user stays after a failed save: the screen is theirs again.
                    closing_ = false;
                    if (busyCover_ != nullptr && !coverModel_.covered()) {
                        busyCover_->release(this);
                        changed();
                    }
                }
                if (std::function<void(bool)> a = std::exchange(*answer, nullptr)) {
                    a(leaving);
                }
            },
            Qt::QueuedConnection);
    });
}

bool FieldScreen::holdsClose() const {
    return controller_ && controller_->closeHeld();
}

void FieldScreen::endUnattended() {
    if (controller_) {
        controller_->endUnattended();
    }
}

QString FieldScreen::writeFailedText(const WriteFailure& failure) const {
    const HelpLang lang = controller_ ? controller_->session().scenario.lang : HelpLang::en;
    return QString::fromStdString(UiCopy::of(lang).notSavedText(failure.what, failure.code));
}

HelpLang FieldScreen::language() const {
    return controller_ ? controller_->session().scenario.lang : HelpLang::en;
}

void FieldScreen::onLifecycle(ScreenLifecycle state) {
    switch (state) {
        case ScreenLifecycle::resumed:
            controller_->onLifecycle(FieldLifecycle::resumed);
            break;
        case ScreenLifecycle::paused:
            controller_->onLifecycle(FieldLifecycle::paused);
            break;
        case ScreenLifecycle::hidden:
            controller_->onLifecycle(FieldLifecycle::hidden);
            break;
        case ScreenLifecycle::detached:
            controller_->onLifecycle(FieldLifecycle::detached);
            break;
    }
}

// The screen takes the keyboard when it comes up, so the zoom keys work before any click: the
// widget that had it may have been a sheet's button that is gone by now, which leaves the
// window's keys to nobody.
void FieldScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    const QWidget* held = window()->focusWidget();
    if (held == nullptr || !isAncestorOf(held)) {
        setFocus(Qt::OtherFocusReason);
    }
}

// The zoom keys work wherever the focus is on the screen.
void FieldScreen::keyPressEvent(QKeyEvent* event) {
    if (const auto zoomIn = MapStageWidget::zoomKeyStep(*event)) {
        map_->zoomStep(*zoomIn);
        return;
    }
    Screen::keyPressEvent(event);
}

// Many changes come in one burst; the view is built once after them.
void FieldScreen::changed() {
    if (rebuildQueued_) {
        return;
    }
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildQueued_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void FieldScreen::rebuild() {
    if (!controller_) {
        return;
    }
    FieldController& c = *controller_;
    // The language comes with the start and changes in the settings sheets.
    languageChanged();
    topBar_->setModel(c.topBarModel());
    const FieldBody body = c.body();
    if (body != FieldBody::cognitiveTest) {
        // The test it drew has ended: its timers stop now, not when the screen goes.
        cognitive_->retire();
    }
    if (body == FieldBody::mapStage) {
        MapStageChrome chrome;
        if (const auto title = c.showModeBannerTitle()) {
            chrome.bannerTitle = qs(*title);
        }
        chrome.anchorCount = c.compassInfoAnchorCount();
        if (const auto footer = c.scenarioFooterLine()) {
            chrome.footer = qs(*footer);
        }
        chrome.playback = c.playbackBar();
        map_->setChrome(chrome);
        bodyPages_->setCurrentWidget(map_);
    } else if (body == FieldBody::cognitiveTest) {
        const auto footer = c.scenarioFooterLine();
        cognitive_->show(*controller_, footer ? std::optional(qs(*footer)) : std::nullopt);
        bodyPages_->setCurrentWidget(cognitive_);
    } else if (body == FieldBody::showChart) {
        if (const auto& view = c.showChartView()) {
            showBody_->setView(*view, c.copy());
        }
        bodyPages_->setCurrentWidget(showBody_);
    } else {
        // Only the two hints are left here. None is shown before the start or under the busy
        // cover: a session opening or a package coming in would fill the stage.
        const bool waiting = !started_ || busy();
        hint_->setText(waiting                       ? QString()
                       : body == FieldBody::cf43Hint ? QStringLiteral("CF43: Params \u2192 Start")
                                                     : qs(c.emptyStageHint()));
        const auto footer = body == FieldBody::cf43Hint ? std::nullopt : c.scenarioFooterLine();
        footer_->setVisible(footer.has_value());
        footer_->setText(footer ? qs(*footer) : QString());
        bodyPages_->setCurrentWidget(hintPage_);
    }
    if (body_->width() > 0 && body_->height() > 0) {
        controller_->setStageSize({double(body_->width()), double(body_->height())});
    }
}

void FieldScreen::toast(const std::string& message) {
    Screen::toast(qs(message));
}

void FieldScreen::toastFailure(const std::string& message) {
    Screen::toastFailure(qs(message));
}

void FieldScreen::showScenarioComplete(ScenarioCompleteDialog dialog,
                                       std::function<void(ScenarioCompleteChoice)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = true;
    options.scrollable = false;
    openOverlay<ScenarioCompleteChoice>(
        *this, std::move(options),
        [dialog](const SheetCloser<ScenarioCompleteChoice>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("scenarioCompleteDialog"));
            content->setAutoFillBackground(true);
            QPalette p = content->palette();
            p.setColor(QPalette::Window, QColor::fromRgba(ScenarioCompleteDialog::kBackground));
            content->setPalette(p);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(24, 24, 24, 20);
            layout->setSpacing(20);
            auto* title = new QLabel(qs(dialog.title), content);
            title->setObjectName(QStringLiteral("dialogTitle"));
            title->setTextFormat(Qt::PlainText);
            title->setWordWrap(true);
            title->setStyleSheet(QStringLiteral("color: white; font-size: 20px;"));
            layout->addWidget(title);
            auto* buttons = new QHBoxLayout;
            buttons->addStretch(1);
            if (dialog.viewLogLabel) {
                QPushButton* view = sheetButton(qs(*dialog.viewLogLabel), false, content);
                view->setObjectName(QStringLiteral("viewLogButton"));
                QObject::connect(view, &QPushButton::clicked, content,
                                 [closer] { closer.close(ScenarioCompleteChoice::viewLog); });
                buttons->addWidget(view);
            }
            QPushButton* ok = sheetButton(qs(dialog.okLabel), true, content);
            ok->setObjectName(QStringLiteral("okButton"));
            QObject::connect(ok, &QPushButton::clicked, content,
                             [closer] { closer.close(ScenarioCompleteChoice::ok); });
            buttons->addWidget(ok);
            layout->addLayout(buttons);
            return content;
        },
        [done](std::optional<ScenarioCompleteChoice> choice) {
            done(choice.value_or(ScenarioCompleteChoice::dismissed));
        });
}

void FieldScreen::pickCube(CubePickerRequest request,
                           std::function<void(std::optional<std::string>)> done) {
    showCubePickerSheet(*this, scenarioCopy(), std::move(request.cubes), std::move(request.prompt),
                        [done = std::move(done)](std::optional<CubeDef> cube) {
                            done(cube ? std::optional(cube->id) : std::nullopt);
                        });
}

void FieldScreen::pickNextChoice(std::vector<ScenarioNextChoice> choices,
                                 std::function<void(std::optional<ScenarioNextChoice>)> done) {
    showScenarioNextPickerSheet(*this, std::move(choices), scenarioCopy(), std::move(done));
}

void FieldScreen::pickMetricChannels(const ImportedActivity& activity,
                                     std::function<void(std::optional<MetricChannelSet>)> done) {
    // The user picks which channels of the file to keep; closing the sheet keeps none.
    showMetricImportSheet(*this, controller_->copy(), activity, std::move(done));
}

void FieldScreen::promptLandmarkHint(LandmarkHintPrompt prompt,
                                     std::function<void(std::optional<std::string>)> done) {
    showLandmarkHintPrompt(*this, prompt, std::move(done));
}

void FieldScreen::showLandmarkDialog(LandmarkDialog dialog,
                                     std::function<void(LandmarkDialogChoice)> done) {
    korvalt::showLandmarkDialog(*this, dialog, std::move(done));
}

void FieldScreen::browseSkarboMaps(SkarboClient& client, bool russian,
                                   std::function<void(std::optional<SkarboDownload>)> done) {
    showSkarboBrowserSheet(client, *this, russian, services_.urlLauncher, std::move(done));
}

void FieldScreen::showSessionLogSheet(std::optional<std::string> logId) {
    SessionLogSheetOptions options;
    options.anchorUnderToolbar = true;
    if (logId) {
        // The run in progress is the one in "active.json"; an archived one is listed anyway.
        try {
            if (auto active = services_.sessionLogStore.loadActive();
                active && active->id() == *logId) {
                options.highlight = std::move(active);
            }
        } catch (const std::exception&) {
        }
    }
    showScenarioSessionLogSheet(*this, services_, scenarioCopy(), controller_->copy(),
                                std::move(options));
}

void FieldScreen::showServerSheet(ServerSheetRequest request, std::function<void()> done) {
    if (!request.client) {
        if (done) {
            done();
        }
        return;
    }
    korvalt::showServerSheet(*this, *request.client, services_,
                             {.onDownloaded = std::move(request.onDownloaded),
                              .uploadCurrentKvt = std::move(request.uploadCurrent),
                              .replaceQuestion = std::move(request.replaceQuestion),
                              .lang = controller_->copy().lang()},
                             std::move(done));
}

void FieldScreen::offerSendToSprint(std::optional<std::vector<std::string>> cubeIds,
                                    std::string sessionRef) {
    maybeOfferSendToSprint(*this, services_, std::move(cubeIds), std::move(sessionRef));
}

void FieldScreen::pickMemorial(MemorialPickerRequest request,
                               std::function<void(std::optional<MemorialPlace>)> done) {
    showMemorialPickerSheet(*this, std::move(request.places), request.russian, std::move(done),
                            std::move(request.title));
}

void FieldScreen::promptNumber(NumberPrompt prompt,
                               std::function<void(std::optional<std::string>)> done) {
    showNumberPrompt(*this, prompt, std::move(done));
}

void FieldScreen::confirm(ConfirmDialog dialog, std::function<void(bool)> done) {
    showConfirmDialog(*this, dialog, std::move(done));
}

void FieldScreen::pickOption(OptionListRequest request,
                             std::function<void(std::optional<std::size_t>)> done) {
    showOptionList(*this, request, std::move(done));
}

void FieldScreen::showGpsFitSheet(GpsFitSheet sheet,
                                  std::function<void(std::optional<GpsFitChoice>)> done) {
    showGpsFitChoiceSheet(*this, sheet, std::move(done));
}

void FieldScreen::showCourseParamsEditorSheet(CourseParamsEditorInputs inputs,
                                              std::shared_ptr<CourseParamsState> params,
                                              std::function<void(bool)> done) {
    korvalt::showCourseParamsEditorSheet(*this, std::move(inputs), std::move(params),
                                         std::move(done));
}

// ---- Training modes ---------------------------------------------------------------------------

void FieldScreen::showHomeRunParams(bool russian,
                                    std::function<void(std::optional<HomeRunParamsResult>)> done) {
    modeOverlays().showHomeRunParams(russian, std::move(done));
}

void FieldScreen::showMarkingParams(bool russian,
                                    std::function<void(std::optional<MarkingParams>)> done) {
    modeOverlays().showMarkingParams(russian, std::move(done));
}

void FieldScreen::showCorridorParams(
    bool russian, double initialDistanceKm,
    std::function<void(std::optional<CorridorParamsResult>)> done) {
    modeOverlays().showCorridorParams(russian, initialDistanceKm, std::move(done));
}

void FieldScreen::showWindowParams(bool russian, double initialDistanceKm,
                                   std::function<void(std::optional<WindowParamsResult>)> done) {
    modeOverlays().showWindowParams(russian, initialDistanceKm, std::move(done));
}

void FieldScreen::showCf43Params(Cf43ParamsDialog dialog,
                                 std::function<void(std::optional<Cf43Params>)> done) {
    showCf43ParamsDialog(*this, dialog, std::move(done));
}

void FieldScreen::askMapStepAngle(int stepDeg, bool russian,
                                  std::function<void(std::optional<int>)> done) {
    showMapStepAngleDialog(*this, stepDeg, russian, std::move(done));
}

void FieldScreen::pickModeChoice(ModeChoiceSheet sheet,
                                 std::function<void(std::optional<std::string>)> done) {
    showModeChoiceSheet(*this, std::move(sheet), std::move(done));
}

void FieldScreen::pickIsomSymbol(IsomPaletteRequest request,
                                 std::function<void(std::optional<std::string>)> done) {
    modeOverlays().pickIsomSymbol(std::move(request), std::move(done));
}

const ScenarioCopy& FieldScreen::scenarioCopy() const {
    static const ScenarioCopy none;
    const auto& copy = controller_->session().scenario.copy;
    return copy ? *copy : none;
}

std::optional<ViewSize> FieldScreen::windowSize() const {
    const QWidget* top = window();
    if (top == nullptr || top->width() <= 0 || top->height() <= 0) {
        return std::nullopt;
    }
    return ViewSize{static_cast<double>(top->width()), static_cast<double>(top->height())};
}

TrainingModeOverlays& FieldScreen::modeOverlays() {
    if (!modeOverlays_) {
        modeOverlays_ = std::make_unique<TrainingModeOverlays>(*this, services_);
    }
    return *modeOverlays_;
}

void FieldScreen::showMapSettings(const MapSettingsRecord& current,
                                  std::function<void(std::optional<MapSettingsRecord>)> done) {
    showMapSettingsSheet(*this, controller_->copy(), services_, current, std::move(done));
}

void FieldScreen::showHelpAndStretch(
    const HelpAndStretchRecord& current,
    std::function<void(std::optional<HelpAndStretchRecord>)> done) {
    showHelpAndStretchSheet(*this, controller_->copy(), services_, current, std::move(done));
}

void FieldScreen::showTrackColors(const ModeTrackColors& current,
                                  std::function<void(std::optional<ModeTrackColors>)> done) {
    showTrackColorsSheet(*this, controller_->copy(), current, std::move(done));
}

void FieldScreen::showPlayShowSettings(
    std::chrono::seconds duration, const RgVizPrefs& viz,
    std::function<void(std::optional<PlayShowSettingsRecord>)> done) {
    showPlayShowMapSettingsSheet(*this, controller_->copy(), duration, viz, std::move(done));
}

void FieldScreen::showHelpSheet(HelpSheet sheet, std::function<void()> done) {
    showFieldHelpSheet(*this, sheet, std::move(done));
}

void FieldScreen::pickGpsShowChart(GpsShowChoiceFlags flags, std::vector<MetricChannelId> channels,
                                   std::function<void(std::optional<GpsShowSelection>)> done) {
    showGpsShowChoiceSheet(flags, *this, controller_->copy(), std::move(channels), std::move(done));
}

void FieldScreen::pickPlayOrigin(PlayOriginSheet sheet,
                                 std::function<void(std::optional<int>)> done) {
    std::vector<int> origins;
    for (const PlayOriginSheet::Row& row : sheet.rows) {
        origins.push_back(row.origin);
    }
    openOverlay<int>(
        *this, OverlayOptions{},
        [sheet](const SheetCloser<int>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("playOriginSheet"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(16, 12, 16, 16);
            layout->setSpacing(6);
            auto* heading = new QLabel(qs(sheet.title), content);
            heading->setTextFormat(Qt::PlainText);
            heading->setStyleSheet(
                QStringLiteral("color: white; font-size: 16px; font-weight: 600;"));
            layout->addWidget(heading);
            for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
                const PlayOriginSheet::Row& row = sheet.rows[i];
                const bool selected = row.origin == sheet.selectedOrigin;
                QPushButton* button = sheetButton(qs(row.label), selected, content);
                button->setObjectName(QStringLiteral("origin%1").arg(i));
                button->setCheckable(true);
                button->setChecked(selected);
                QObject::connect(button, &QPushButton::clicked, content,
                                 [closer, i] { closer.close(static_cast<int>(i)); });
                layout->addWidget(button);
            }
            return content;
        },
        [origins, done = std::move(done)](std::optional<int> index) {
            if (index && *index >= 0 && static_cast<std::size_t>(*index) < origins.size()) {
                done(origins[static_cast<std::size_t>(*index)]);
            } else {
                done(std::nullopt);
            }
        });
}

void FieldScreen::showLegSheet(LegSheetRequest request, std::function<void()> closed) {
    LegAnalysisSheetInput input;
    input.comment = std::move(request.comment);
    input.russian = request.russian;
    input.leg = request.leg;
    input.saveComment = std::move(request.saveComment);
    input.playFromHere = std::move(request.playFromHere);
    for (LegCompetitorTime& time : request.competitors) {
        input.participants.push_back({std::move(time.name), time.tLegSec});
    }
    showLegAnalysisSheet(*this, std::move(input), std::move(closed));
}

void FieldScreen::pickCompareParticipants(
    CompareSheetRequest request, std::function<void(std::optional<ComparePickResult>)> done) {
    showCompareParticipantsSheet(*this, std::move(request.shownIds), request.russian,
                                 std::move(request.candidates), request.handicapPercent,
                                 std::move(done));
}

}  // namespace korvalt
