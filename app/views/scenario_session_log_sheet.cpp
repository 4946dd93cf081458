/*
 * Shows logged runs and account packages in two tabs of one sheet. The content widget owns a model
 * and the transport it uses; the model calls back into `rebuild`, which throws the widgets away
 * and makes them again from the model's current state. A tap on a logged run opens its events in
 * an overlay. Continuing a package goes through a question where one is needed, then the model's
 * import, then closes the sheet and hands over the result. The entry function only chooses where
 * the sheet is placed and wraps `done`.
 */
#include "app/views/scenario_session_log_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "app/view_models/scenario_session_log_sheet_model.h"
#include "app/views/dialogs.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// The sheet as the hub opens it, on the bottom edge: a near-black panel of its own.
constexpr QRgb kSessionLogHubBackground = 0xFF1A1A1A;

// Log texts are shown literally, with no markup read from them. `color` is pasted into a style
// sheet, so it takes any form Qt accepts there: "#FFFFFF", or "rgba(255, 255, 255, 179)" for white
// at about 70 percent (179 / 255).
QLabel* plainLabel(const QString& text, int pixelSize, const QString& color, QWidget* parent,
                   bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

// A clickable list row: title over subtitle, with an optional trailing widget.
class LogRow : public QPushButton {
  public:
    // `name` is both the object name and the style selector, "localRow3" giving the rule
    // `QPushButton#localRow3`, so it has to be a plain identifier.
    LogRow(const SessionLogRowText& text, const QString& name, QWidget* parent)
        : QPushButton(parent) {
        setObjectName(name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Selected by name: a bare QPushButton rule would also reach the trailing button, a
        // push button inside the row, and strip its outline. The sheet's own button rule reaches
        // the row in turn, so the row states its whole box: a style sheet's min-height wins over
        // setMinimumHeight, and the sheet's would squeeze the two lines and the button.
        setStyleSheet(
            QStringLiteral("QPushButton#%1 { background: transparent; border: none;"
                           " border-radius: 0; padding: 0; min-height: 52px; }"
                           "QPushButton#%1:hover { background: rgba(255, 255, 255, 20); }")
                .arg(name));
        // At the minimum height of 52, the margins of 6 above and below leave 40 for the two lines
        // and the gap of 2 between them.
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 12, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = plainLabel(qs(text.title), 14, QStringLiteral("#FFFFFF"), this);
        title->setObjectName(QStringLiteral("rowTitle"));
        QLabel* subtitle =
            plainLabel(qs(text.subtitle), 12, QStringLiteral("rgba(255, 255, 255, 179)"), this);
        subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        for (QLabel* label : {title, subtitle}) {
            // Labels lie over the button, so they let the mouse through; otherwise a click on the
            // text would not count as a click on the row.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        // The stretch gives the texts all spare width and pushes the mark and any trailing widget
        // to the right edge.
        row->addLayout(texts, 1);
        if (text.mark != SessionLogRowText::Mark::none) {
            // Any mark other than `none` and `uploadPending` gets the green uploaded look, so a
            // new kind of mark needs its own case here.
            const bool pending = text.mark == SessionLogRowText::Mark::uploadPending;
            QLabel* mark =
                plainLabel(pending ? QStringLiteral("☁↑") : QStringLiteral("☁✓"), 16,
                           pending ? QStringLiteral("#FF9800") : QStringLiteral("#4CAF50"), this);
            mark->setObjectName(pending ? QStringLiteral("markPending")
                                        : QStringLiteral("markUploaded"));
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(mark);
        }
        // This is the row's own layout, so a widget added through `trailing()` lands to the right
        // of the mark.
        trailing_ = row;
    }
    QHBoxLayout* trailing() const { return trailing_; }

  private:
    QHBoxLayout* trailing_;
};

// The scroll area takes ownership of `list`. Being resizable, it keeps the list as wide as the
// view, and the transparent background lets the sheet's colour show.
QWidget* scrolledList(QWidget* list) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(list);
    return scroll;
}

// The sheet's content: it owns the model and the transport of its calls, so closing the sheet
// drops whatever answers are still due.
class SessionLogSheetContent : public QWidget {
  public:
    static constexpr QRgb kDetailBackground = 0xFF222222;

    // `options` is taken by value and moved out piece by piece; after this constructor only the
    // members hold its callbacks.
    SessionLogSheetContent(AppServices& services, ScenarioCopy copy, UiCopy ui,
                           SessionLogSheetOptions options, SheetCloser<bool> closer)
        : services_(services),
          http_(services.makeHttpTransport()),
          onContinue_(std::move(options.onContinueFromImport)),
          askReplace_(std::move(options.askReplace)),
          restore_(std::move(options.restore)),
          closer_(std::move(closer)) {
        setObjectName(QStringLiteral("sessionLogSheet"));
        // The callback uses `model_` and `column_`, and neither is set until after this statement,
        // so the model must not call it while it is being constructed.
        model_ = std::make_unique<ScenarioSessionLogSheetModel>(services, *http_, std::move(copy),
                                                                ui, std::move(options.highlight),
                                                                [this] { rebuild(); });
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 12, 0, 8);
        // Draws the model's first state before loading starts, so a callback made by `load()`
        // finds the layout in place.
        rebuild();
        model_->load();
    }

  private:
    // Nothing on screen is updated in place. Of the view's own state only the selected tab is
    // carried over, in `currentTab_`; anything else that must survive a rebuild has to live
    // outside these widgets.
    void rebuild() {
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (item->widget()) {
                // Deletion is put off to the event loop because a rebuild can start from a click
                // on one of these very widgets, whose signal is then still being handled.
                item->widget()->deleteLater();
            }
            // `takeAt` hands over the layout item, and deleting that does not delete its widget.
            // Stretches are items with no widget.
            delete item;
        }
        QLabel* title =
            plainLabel(qs(model_->text("log.title")), 16, QStringLiteral("#FFFFFF"), this, true);
        title->setObjectName(QStringLiteral("logTitle"));
        title->setContentsMargins(16, 0, 16, 4);
        column_->addWidget(title);
        if (auto pending = model_->queuePendingLine()) {
            QLabel* line = plainLabel(qs(*pending), 13, QStringLiteral("#FF9800"), this);
            line->setObjectName(QStringLiteral("queuePending"));
            line->setContentsMargins(16, 0, 16, 4);
            column_->addWidget(line);
        }
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("logTabs"));
        tabs->setDocumentMode(true);
        tabs->setStyleSheet(QStringLiteral(
            "QTabBar::tab { color: rgba(255, 255, 255, 138); background: transparent;"
            " padding: 8px 16px; }"
            "QTabBar::tab:selected { color: white; border-bottom: 2px solid white; }"));
        // The label is only made here; each branch below places it. With no error the pointer is
        // cleared, as the label of an earlier build is already on its way out.
        if (model_->error()) {
            QLabel* error = plainLabel(qs(*model_->error()), 13, QStringLiteral("#F44336"), this);
            error->setObjectName(QStringLiteral("logError"));
            error->setContentsMargins(16, 4, 16, 4);
            errorLabel_ = error;
        } else {
            errorLabel_ = nullptr;
        }
        if (model_->loading()) {
            // The tab bar stays visible over the progress indicator.
            tabs->addTab(new QWidget, qs(model_->text("log.tabLocal")));
            tabs->addTab(new QWidget, qs(model_->text("log.tabLk")));
            // Limits the tab widget to the height of its bar, so the empty pages take no room
            // above the progress line.
            tabs->setMaximumHeight(tabs->tabBar()->sizeHint().height());
            column_->addWidget(tabs);
            if (errorLabel_) {
                column_->addWidget(errorLabel_);
            }
            auto* progress = new QProgressBar(this);
            progress->setObjectName(QStringLiteral("logProgress"));
            // A range from 0 to 0 makes the bar a busy indicator with no percentage.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumHeight(4);
            column_->addWidget(progress);
            column_->addStretch(1);
            return;
        }
        tabs->addTab(scrolledList(localPage()), qs(model_->text("log.tabLocal")));
        tabs->addTab(scrolledList(accountPage()), qs(model_->text("log.tabLk")));
        // The tab is restored before the signal is connected, because adding the first tab already
        // emits `currentChanged(0)`. With `currentTab_` at 1, an earlier connection would set it
        // to 0 and the account tab would be lost at each rebuild.
        tabs->setCurrentIndex(currentTab_);
        QObject::connect(tabs, &QTabWidget::currentChanged, this,
                         [this](int index) { currentTab_ = index; });
        if (errorLabel_) {
            // The error sits between the tab bar and the pages: show it above the pages.
            column_->addWidget(errorLabel_);
        }
        column_->addWidget(tabs, 1);
    }

    QWidget* localPage() {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("localPage"));
        auto* list = new QVBoxLayout(page);
        list->setContentsMargins(0, 4, 0, 4);
        list->setSpacing(0);
        // The two lists run in parallel, `rows[i]` being the text of `logs[i]`, and both are taken
        // together before the loop.
        const auto logs = model_->localLogs();
        const auto rows = model_->localRows();
        if (rows.empty()) {
            QLabel* empty = plainLabel(qs(model_->text("log.empty")), 13,
                                       QStringLiteral("rgba(255, 255, 255, 179)"), page);
            empty->setObjectName(QStringLiteral("localEmpty"));
            empty->setContentsMargins(16, 12, 16, 12);
            list->addWidget(empty);
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* row = new LogRow(rows[i], QStringLiteral("localRow%1").arg(i), page);
            // A copy of the log itself, so a later click shows this run without going back to the
            // model's list.
            const ScenarioSessionLog log = *logs[i];
            QObject::connect(row, &QPushButton::clicked, this, [this, log] { showDetail(log); });
            list->addWidget(row);
        }
        // Takes up the spare height, so a short list stays at the top.
        list->addStretch(1);
        return page;
    }

    QWidget* accountPage() {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("accountPage"));
        auto* list = new QVBoxLayout(page);
        list->setContentsMargins(0, 4, 0, 4);
        list->setSpacing(0);
        const auto rows = model_->packageRows();
        if (rows.empty()) {
            QLabel* empty = plainLabel(qs(model_->text("log.lkEmpty")), 13,
                                       QStringLiteral("rgba(255, 255, 255, 179)"), page);
            empty->setObjectName(QStringLiteral("accountEmpty"));
            empty->setContentsMargins(16, 12, 16, 12);
            list->addWidget(empty);
        }
        // The handlers keep the index, not the package; the model looks it up when the import
        // starts, so rows must stay in the order of `packageRows()`.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* row = new LogRow(rows[i], QStringLiteral("packageRow%1").arg(i), page);
            // Button and row lead to the same place. The button takes its own clicks, so pressing
            // it does not also click the row and ask twice.
            if (onContinue_) {
                QPushButton* go = sheetButton(qs(model_->text("log.continue")), false, row);
                go->setObjectName(QStringLiteral("continueButton"));
                go->setEnabled(!model_->loading());
                row->trailing()->addWidget(go);
                QObject::connect(go, &QPushButton::clicked, this, [this, i] { askContinue(i); });
                QObject::connect(row, &QPushButton::clicked, this, [this, i] { askContinue(i); });
            }
            list->addWidget(row);
        }
        list->addStretch(1);
        return page;
    }

    // The run's first events on a dark panel of their own over the sheet.
    void showDetail(const ScenarioSessionLog& log) {
        QStringList lines;
        for (const std::string& line : model_->eventLines(log)) {
            lines << qs(line);
        }
        OverlayOptions options;
        options.placement = OverlayPlacement::centred;
        options.surfaceColor = kDetailBackground;
        // Title and body are made into strings now, so the overlay's builder needs neither the
        // model nor this widget.
        const QString title = qs(model_->logTitle(log));
        const QString body = lines.join(QLatin1Char('\n'));
        // The `closer` given to the builder belongs to the overlay, while `closer_` belongs to the
        // sheet, so OK closes the detail and leaves the list open. The empty callback means
        // nothing follows.
        openOverlay<bool>(
            closer_.screen(), std::move(options),
            [title, body](const SheetCloser<bool>& closer) {
                auto* content = new QWidget;
                content->setObjectName(QStringLiteral("logDetail"));
                auto* layout = new QVBoxLayout(content);
                layout->setContentsMargins(20, 20, 20, 16);
                layout->setSpacing(12);
                auto* heading = new QLabel(title, content);
                heading->setObjectName(QStringLiteral("logDetailTitle"));
                heading->setTextFormat(Qt::PlainText);
                heading->setWordWrap(true);
                heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
                layout->addWidget(heading);
                // Without word wrap each event keeps to its own line, as joined with the line
                // breaks above.
                auto* events = new QLabel(body, content);
                events->setObjectName(QStringLiteral("logDetailEvents"));
                events->setTextFormat(Qt::PlainText);
                events->setTextInteractionFlags(Qt::TextSelectableByMouse);
                layout->addWidget(events);
                auto* row = new QHBoxLayout;
                row->addStretch(1);
                QPushButton* ok = sheetButton(QStringLiteral("OK"), true, content);
                ok->setObjectName(QStringLiteral("okButton"));
                QObject::connect(ok, &QPushButton::clicked, content,
                                 [closer] { closer.close(true); });
                row->addWidget(ok);
                layout->addLayout(row);
                return content;
            },
            std::function<void(std::optional<bool>)>{});
    }

    // Settles whether the import may begin, then calls `startContinue`. The caller's question
    // comes first if there is one; otherwise the model says whether the sheet must ask its own.
    void askContinue(std::size_t index) {
        // A click that arrives while the model is loading is dropped, not queued.
        if (model_->loading()) {
            return;
        }
        if (askReplace_) {
            // The answer may come after the sheet is gone. The pointer turns null when the widget
            // is destroyed, and `isOpen()` covers a sheet that has closed while its widget still
            // exists.
            QPointer<SessionLogSheetContent> self(this);
            askReplace_([self, index] {
                if (self && self->closer_.isOpen()) {
                    self->startContinue(index);
                }
            });
            return;
        }
        // With nothing to confirm the import starts at once, with no question.
        if (!model_->continueNeedsConfirmation()) {
            startContinue(index);
            return;
        }
        QPointer<SessionLogSheetContent> self(this);
        // Declining leaves the sheet open and unchanged, so another package can still be picked.
        showConfirmDialog(closer_.screen(), qs(model_->text("log.title")),
                          qs(model_->text("log.replaceConfirm")), qs(model_->text("log.replace")),
                          qs(model_->text("common.cancel")), [self, index](bool confirmed) {
                              if (self && confirmed) {
                                  self->startContinue(index);
                              }
                          });
    }

    // Call this only after any question has been answered, as it asks nothing itself. The model
    // gets `restore_` as given, which may be empty.
    void startContinue(std::size_t index) {
        // The result may arrive after the sheet has closed; it is then dropped and `onContinue_`
        // does not run.
        QPointer<SessionLogSheetContent> self(this);
        model_->continuePackage(
            index,
            [self](KvtHubImportResult result) {
                if (!self) {
                    return;
                }
                // Copied before closing, since closing may destroy this widget and the member with
                // it. The handler then runs after the close request, from the local copy, without
                // touching `self`.
                auto onContinue = self->onContinue_;
                self->closer_.close(true);
                if (onContinue) {
                    onContinue(std::move(result));
                }
            },
            restore_);
    }

    AppServices& services_;
    // Declared before `model_`, so it is destroyed after it: the model was given a reference to
    // this transport.
    std::unique_ptr<HttpTransport> http_;
    std::function<void(KvtHubImportResult)> onContinue_;
    std::function<void(std::function<void()>)> askReplace_;
    RestoreKvtAtHub restore_;
    // Closes this sheet, and names the screen on which the detail and the question open.
    SheetCloser<bool> closer_;
    std::unique_ptr<ScenarioSessionLogSheetModel> model_;
    QVBoxLayout* column_ = nullptr;
    // Not owned: the label belongs to the widget tree, and the pointer is set anew in each rebuild
    // before it is used.
    QLabel* errorLabel_ = nullptr;
    // 0 is the local tab and 1 the account tab, following the order of the `addTab` calls.
    int currentTab_ = 0;
};

}  // namespace

void showScenarioSessionLogSheet(Screen& screen, AppServices& services, ScenarioCopy copy,
                                 UiCopy ui, SessionLogSheetOptions options,
                                 std::function<void()> done) {
    // In this case `done` does not run either, so a caller must not wait for it.
    if (!screen.isMounted()) {
        return;
    }
    // Read before `options` is moved into the lambda below.
    const bool underBar = options.anchorUnderToolbar;
    // `services` is captured by reference and has to outlive the sheet. The other captures are
    // copied into the content, not moved, so the builder can be called more than once.
    auto content = [&services, copy = std::move(copy), ui,
                    options = std::move(options)](const SheetCloser<bool>& closer) -> QWidget* {
        return new SessionLogSheetContent(services, copy, ui, options, closer);
    };
    // The sheet's value is ignored: a dismissal and a close after Continue both end in the same
    // `done`.
    auto finished = [done = std::move(done)](std::optional<bool>) {
        if (done) {
            done();
        }
    };
    if (underBar) {
        FieldSheetOptions sheet;
        sheet.heightFraction = 0.72;
        // The sheet itself does not scroll because each tab page has a scroll area of its own; the
        // same holds for the bottom sheet.
        sheet.scrollable = false;
        showFieldToolbarSheet<bool>(screen, content, sheet, finished);
    } else {
        BottomSheetOptions sheet;
        sheet.startShare = 0.72;
        sheet.scrollable = false;
        sheet.surfaceColor = kSessionLogHubBackground;
        showBottomSheet<bool>(screen, content, sheet, finished);
    }
}

}  // namespace korvalt
