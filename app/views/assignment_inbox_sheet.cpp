/*
 * Shows a bottom sheet with the user's assignments: first a list, then the tasks of one
 * assignment, where a package can be submitted or a task copied and restored into the app. The
 * state lives in the fields of `AssignmentInboxContent`; a step changes them and calls `rebuild`,
 * which drops the widgets and makes new ones. Server answers arrive through callbacks, which first
 * check that the content still exists and the sheet is open. A copy keeps a fixed order: ask, copy
 * on the server, note the assignment context, download, restore, close the sheet, report the
 * import.
 */
#include "app/views/assignment_inbox_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/hub/assignment_inbox_model.h"
#include "app/hub/server_json_text.h"
#include "app/services/account/api_client.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/failure_text.h"
#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

namespace inbox = assignment_inbox;

// Plain text is set explicitly because titles and messages come from the server: by default a
// label guesses the format and would render text that looks like markup.
QLabel* plain(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// Empties a layout together with its nested layouts. The widgets of a nested layout belong to the
// surrounding widget, not to the layout, so deleting the layout alone would leave them on screen;
// hence the recursion.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget() != nullptr) {
            // Hidden at once, since `deleteLater` waits for the event loop and the old widgets
            // would show among the new ones until then.
            item->widget()->hide();
            item->widget()->deleteLater();
        } else if (item->layout() != nullptr) {
            clearLayout(item->layout());
        }
        // `takeAt` gives up ownership of the item. For a widget this frees just the layout's
        // wrapper, for a nested layout the layout itself.
        delete item;
    }
}

// One widget for both views: `detail_` decides between list and detail, and `loading_` puts a
// progress bar in place of either. Clicks that lead to a rebuild are queued, so the button has
// finished its signal before it is discarded.
class AssignmentInboxContent : public QWidget {
  public:
    AssignmentInboxContent(AppServices& services, ScenarioCopy copy, UiCopy ui,
                           std::function<void(KvtHubImportResult)> onImported,
                           AskReplaceSession askReplace, RestoreKvtAtHub restore,
                           SheetCloser<bool> closer)
        : services_(services),
          copy_(std::move(copy)),
          ui_(ui),
          onImported_(std::move(onImported)),
          askReplace_(std::move(askReplace)),
          restore_(restore ? std::move(restore)
                           : restoreKvtAtHubInOneStep(services.preferences, services.folders,
                                                      services.images, services.clock.localZone())),
          closer_(std::move(closer)),
          http_(services.makeHttpTransport()),
          api_(*http_, services.preferences, services.secrets, services.random) {
        setObjectName(QStringLiteral("assignmentInbox"));
        // Has to exist before `reload`, which rebuilds straight away, even when nobody is signed
        // in.
        column_ = new QVBoxLayout(this);
        reload();
    }

  private:
    QString text(const char* key) const { return qs(copy_[key]); }
    // Half of the test a callback needs: the `QPointer` is checked first, because the widget may
    // be gone, and then this, because the sheet may be closed while the widget still exists.
    bool alive() const { return closer_.isOpen(); }

    void reload() {
        loading_ = true;
        error_.reset();
        const AuthSession login = AuthSessionStore(services_.preferences, services_.secrets).load();
        // Without a token no request is sent; the sheet shows the sign-in message and stops
        // waiting.
        if (!login.token || login.token->empty()) {
            error_ = copy_["assign.needAuth"];
            loading_ = false;
            rebuild();
            return;
        }
        rebuild();
        // Turns null when the widget is destroyed, so an answer that arrives afterwards finds
        // nothing to act on. A captured `this` would dangle.
        QPointer<AssignmentInboxContent> self(this);
        api_.listMyAssignments([self](Result<std::vector<Json>> listed) {
            if (!self || !self->alive()) {
                return;
            }
            if (!listed.ok()) {
                return self->failed(self->failure(listed));
            }
            std::vector<Json> assignments = listed.value();
            // The second call starts after the first has succeeded, and the assignments are stored
            // only with its answer, so the view goes from loading to complete in one step.
            self->api_.listKvt([self, assignments](Result<std::vector<LkKvtItem>> packages) {
                if (!self || !self->alive()) {
                    return;
                }
                // The packages only feed the drop-down: without them nothing can be submitted,
                // which the disabled button already says.
                self->packages_ = packages.ok() ? packages.value() : std::vector<LkKvtItem>{};
                self->assignments_ = assignments;
                self->loading_ = false;
                self->rebuild();
            });
        });
    }

    // A failed call's text; a size past its bound in the screen's language.
    template <class T>
    std::string failure(const Result<T>& result, UiCopy::SizeRefusedStep step =
                                                     UiCopy::SizeRefusedStep::receiveAnswer) const {
        return failureText(result, ui_, step);
    }

    // Ends the wait but leaves `detail_`, `selected_` and `assignments_` alone, so the user
    // returns to the same view with the ticks kept and the message above it.
    void failed(std::string message) {
        error_ = std::move(message);
        loading_ = false;
        rebuild();
    }

    // `then` runs after a successful open, with the inbox still shown.
    void open(const std::string& id, std::function<void(std::optional<std::string> error)> then) {
        loading_ = true;
        rebuild();
        QPointer<AssignmentInboxContent> self(this);
        api_.getMyAssignment(id, [self, then = std::move(then)](Result<Json> got) {
            if (!self || !self->alive()) {
                return;
            }
            if (!got.ok()) {
                // `loading_` is still set here, so `then` has to end the wait; both callers do so
                // through `failed`. A new caller that ignored the error would leave the progress
                // bar running.
                then(self->failure(got));
                return;
            }
            // The ticks are set afresh from the answer, so what was ticked before is dropped, also
            // on the reopening after a submission.
            self->selected_ = inbox::preTicked(got.value());
            self->detail_ = got.value();
            self->loading_ = false;
            self->rebuild();
            then(std::nullopt);
        });
    }

    void openFromList(const std::string& id) {
        QPointer<AssignmentInboxContent> self(this);
        open(id, [self](std::optional<std::string> error) {
            if (error) {
                self->failed(*error);
            }
        });
    }

    void submit() {
        // Checked again although the button is disabled when it can't submit: the call is queued,
        // and the back button may have cleared `detail_` in between.
        if (!detail_ || !pickedPackageId_ || selected_.empty()) {
            return;
        }
        const std::string id = serverJsonField(*detail_, "id").value_or("");
        loading_ = true;
        rebuild();
        QPointer<AssignmentInboxContent> self(this);
        api_.submitAssignment(id, selected_.items(), *pickedPackageId_, shareToCoach_,
                              [self, id](Result<Json> sent) {
                                  if (!self || !self->alive()) {
                                      return;
                                  }
                                  if (!sent.ok()) {
                                      // The detail view comes back with its ticks and chosen
                                      // package, so the user can try again at once.
                                      return self->failed(self->failure(sent));
                                  }
                                  // The submission stands even when the reload after it fails: say
                                  // so first, so it is not sent a second time.
                                  self->closer_.screen().toast(self->text("assign.submitted"));
                                  // Fetches the assignment anew, so the view shows its state on
                                  // the server after the submission.
                                  self->open(id, [self](std::optional<std::string> error) {
                                      if (error) {
                                          // The prefix sets this apart from a failed submission,
                                          // which is reported without it.
                                          self->failed("refresh failed: " + *error);
                                      }
                                  });
                              });
    }

    // The copy ends in a restore over the saved session: the user is asked first, before the
    // server makes a copy that would only be wanted with it.
    void askThenCopy(const Json& task) {
        QPointer<AssignmentInboxContent> self(this);
        // Reached from the question's answer or directly from the click. In both cases the copy
        // starts from the event loop, and the queued call is dropped if the widget is destroyed
        // first.
        auto go = [self, task] {
            if (self && self->alive()) {
                QMetaObject::invokeMethod(
                    self, [self, task] { self->copyTask(task); }, Qt::QueuedConnection);
            }
        };
        // Without a question to ask, the copy goes ahead at once.
        if (askReplace_) {
            askReplace_(go);
        } else {
            go();
        }
    }

    void copyTask(const Json& task) {
        // The assignment may have been closed with the back button while the question was open or
        // the call was queued.
        if (!detail_) {
            return;
        }
        const std::string assignmentId = serverJsonField(*detail_, "id").value_or("");
        const std::optional<std::string> groupId = serverJsonField(*detail_, "groupId");
        const std::string taskId = inbox::taskId(task);
        loading_ = true;
        rebuild();
        QPointer<AssignmentInboxContent> self(this);
        // Captures by value: the ids are locals of `copyTask`, which has returned by the time the
        // answers come in.
        api_.copyAssignmentTaskToLk(assignmentId, taskId, [=](Result<std::string> copied) {
            if (!self || !self->alive()) {
                return;
            }
            if (!copied.ok()) {
                return self->failed(self->failure(copied));
            }
            const std::string packageId = copied.value();
            // The copy in the personal account is the work on the assignment from here on, also
            // when it is downloaded later from the server sheet because this download fails.
            self->services_.assignmentContext.setFromCopy(assignmentId, groupId, packageId, taskId);
            self->api_.downloadKvt(packageId, [=](Result<std::string> bytes) {
                if (!self || !self->alive()) {
                    return;
                }
                if (!bytes.ok()) {
                    return self->failed(self->failure(bytes));
                }
                // A copy: a restore in one step closes the sheet before it returns.
                const RestoreKvtAtHub restore = self->restore_;
                restore(std::move(bytes).value(), [self](Result<KvtHubImportResult> done) {
                    if (!self || !self->alive()) {
                        return;
                    }
                    if (!done.ok()) {
                        // Uses the import step for the message, because a size refused here
                        // concerns the package being restored and not a server answer.
                        return self->failed(
                            self->failure(done, UiCopy::SizeRefusedStep::importPackage));
                    }
                    // Copied out before the sheet is dismissed, since closing may destroy this
                    // object and its fields. The callback thus runs with the sheet already closed
                    // and does not touch `self`.
                    const auto onImported = self->onImported_;
                    self->closer_.dismiss();
                    if (onImported) {
                        onImported(done.value());
                    }
                });
            });
        });
    }

    // Makes the whole sheet anew from the fields, so anything that should outlast a change of view
    // has to be kept in a field and not in a widget. An error is shown above whichever view
    // follows.
    void rebuild() {
        clearLayout(column_);
        column_->setContentsMargins(12, 10, 12, 10);
        column_->setSpacing(8);
        auto* head = new QHBoxLayout;
        if (detail_) {
            auto* back = new QToolButton(this);
            back->setObjectName(QStringLiteral("inboxBack"));
            back->setIcon(makeIcon(IconId::arrowBack, Qt::white));
            back->setAutoRaise(true);
            // Disabled while a request is running, so that `detail_` isn't cleared under it.
            back->setEnabled(!loading_);
            QObject::connect(back, &QToolButton::clicked, this, [this] {
                detail_.reset();
                rebuildSoon();
            });
            head->addWidget(back);
        }
        QLabel* title =
            plain(qs(inbox::headerTitle(detail_, copy_["assign.title"])),
                  QStringLiteral("color: white; font-size: 17px; font-weight: 600;"), this);
        title->setObjectName(QStringLiteral("inboxTitle"));
        head->addWidget(title, 1);
        column_->addLayout(head);
        if (error_) {
            QLabel* error = plain(qs(*error_), QStringLiteral("color: #EF5350;"), this);
            error->setObjectName(QStringLiteral("inboxError"));
            column_->addWidget(error);
        }
        // Loading takes precedence over both views: rows, copy buttons and the submit button are
        // absent meanwhile, so a second request can't be started from them.
        if (loading_) {
            auto* progress = new QProgressBar(this);
            progress->setObjectName(QStringLiteral("inboxLoading"));
            // An empty range makes Qt show a busy bar without a percentage, as the length of a
            // request isn't known.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumHeight(4);
            column_->addWidget(progress);
        } else if (detail_) {
            buildDetail();
        } else {
            buildList();
        }
        // Takes up the spare height, so a short list stays at the top.
        column_->addStretch(1);
    }

    void buildList() {
        if (assignments_.empty()) {
            QLabel* empty = plain(text("assign.empty"),
                                  QStringLiteral("color: rgba(255, 255, 255, 179);"), this);
            empty->setObjectName(QStringLiteral("inboxEmpty"));
            column_->addWidget(empty);
            return;
        }
        for (std::size_t i = 0; i < assignments_.size(); ++i) {
            const Json& a = assignments_[i];
            auto* row = new QPushButton(this);
            row->setObjectName(QStringLiteral("assignment%1").arg(i));
            row->setCursor(Qt::PointingHandCursor);
            row->setStyleSheet(
                QStringLiteral("QPushButton { background: rgba(255, 255, 255, 13); border: none;"
                               " border-radius: 8px; min-height: 52px; text-align: left; }"
                               "QPushButton:hover { background: rgba(255, 255, 255, 26); }"));
            // The button has no text of its own; the two labels in this layout stand in for it,
            // which allows a title and a smaller subtitle.
            auto* v = new QVBoxLayout(row);
            v->setContentsMargins(12, 6, 12, 6);
            v->setSpacing(2);
            QLabel* t = plain(qs(inbox::rowTitle(a)), QStringLiteral("color: white;"), row);
            t->setObjectName(QStringLiteral("rowTitle"));
            QLabel* s =
                plain(qs(inbox::rowSubtitle(a)),
                      QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 12px;"), row);
            s->setObjectName(QStringLiteral("rowSubtitle"));
            for (QLabel* label : {t, s}) {
                // Lets clicks and hovering pass through to the row button underneath, so the whole
                // row reacts as one.
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
                v->addWidget(label);
            }
            // The id is captured rather than the row's index or a reference, so the queued call
            // doesn't depend on `assignments_` staying as it is.
            const std::string id = serverJsonField(a, "id").value_or("");
            QObject::connect(row, &QPushButton::clicked, this, [this, id] {
                QMetaObject::invokeMethod(
                    this, [this, id] { openFromList(id); }, Qt::QueuedConnection);
            });
            column_->addWidget(row);
        }
    }

    void buildDetail() {
        const std::vector<Json> tasks = inbox::visibleTasks(*detail_);
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            // A copy, because the copy button's handler captures it and lives longer than the
            // local list of tasks.
            const Json task = tasks[i];
            const std::string id = inbox::taskId(task);
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("task%1").arg(i));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto* tick = new QCheckBox(row);
            tick->setObjectName(QStringLiteral("tick"));
            // Restored from `selected_` before the signal is connected, so building the view
            // doesn't count as ticking.
            tick->setChecked(selected_.contains(id));
            QObject::connect(tick, &QCheckBox::toggled, this, [this, id](bool on) {
                inbox::setTicked(selected_, id, on);
                updateSubmit();
            });
            h->addWidget(tick, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            QLabel* title = plain(qs(inbox::taskTitle(task)), QStringLiteral("color: white;"), row);
            title->setObjectName(QStringLiteral("taskTitle"));
            texts->addWidget(title);
            const std::string sub = inbox::taskSubtitle(task);
            QLabel* subtitle = plain(
                qs(sub), QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 12px;"), row);
            subtitle->setObjectName(QStringLiteral("taskSubtitle"));
            // Hidden when empty, so that it leaves no blank line under the title.
            subtitle->setVisible(!sub.empty());
            texts->addWidget(subtitle);
            h->addLayout(texts, 1);
            // The copy button is offered only for a task with material; other tasks can just be
            // ticked.
            if (inbox::hasMaterial(task)) {
                QPushButton* copyButton = sheetButton(text("assign.copyContinue"), false, row);
                copyButton->setObjectName(QStringLiteral("copyContinue"));
                QObject::connect(copyButton, &QPushButton::clicked, this,
                                 [this, task] { askThenCopy(task); });
                h->addWidget(copyButton);
            }
            column_->addWidget(row);
        }
        column_->addSpacing(6);
        column_->addWidget(
            plain(text("assign.submitPackage"), QStringLiteral("color: white;"), this));
        auto* packages = new QComboBox(this);
        packages->setObjectName(QStringLiteral("packagePicker"));
        packages->setPlaceholderText(text("assign.pickPackage"));
        for (const LkKvtItem& item : packages_) {
            // The id travels as item data, because titles may repeat and can't tell two packages
            // apart.
            packages->addItem(qs(item.displayTitle()), qs(item.id));
        }
        // Without a choice the first package is shown but not stored: with packages A and B the
        // box shows A while `pickedPackageId_` stays empty until the user picks one or presses
        // submit.
        const std::optional<std::string> shown =
            pickedPackageId_
                ? pickedPackageId_
                : (packages_.empty() ? std::nullopt : std::optional<std::string>(packages_[0].id));
        // `findData` gives −1 for an id that isn't in the list; the placeholder is then shown, as
        // it is when there are no packages.
        packages->setCurrentIndex(shown ? packages->findData(qs(*shown)) : -1);
        // `activated` fires for the user's choice and not for `setCurrentIndex` above, so the
        // package shown by default isn't taken for a choice.
        QObject::connect(packages, &QComboBox::activated, this, [this, packages](int index) {
            pickedPackageId_ = packages->itemData(index).toString().toStdString();
        });
        column_->addWidget(packages);
        auto* share = new QCheckBox(buttonText(text("assign.shareToCoach")), this);
        share->setObjectName(QStringLiteral("shareToCoach"));
        share->setStyleSheet(QStringLiteral("color: white;"));
        share->setChecked(shareToCoach_);
        QObject::connect(share, &QCheckBox::toggled, this, [this](bool on) { shareToCoach_ = on; });
        column_->addWidget(share);
        submit_ = sheetButton(text("assign.submit"), true, this);
        submit_->setObjectName(QStringLiteral("inboxSubmit"));
        QObject::connect(submit_, &QPushButton::clicked, this, [this] {
            // Turns the package shown by default into the chosen one, so what is sent matches what
            // the box displays. This has to happen before the queued `submit`, which returns
            // without a package.
            if (!pickedPackageId_ && !packages_.empty()) {
                pickedPackageId_ = packages_[0].id;
            }
            QMetaObject::invokeMethod(
                this, [this] { submit(); }, Qt::QueuedConnection);
        });
        column_->addWidget(submit_, 0, Qt::AlignLeft);
        updateSubmit();
    }

    // Runs at the end of `buildDetail` and after a tick, which changes the selection without a
    // rebuild. Rebuilding on a tick would replace the box the user has just clicked.
    void updateSubmit() {
        if (submit_ != nullptr) {
            submit_->setEnabled(
                inbox::canSubmit(loading_, selected_, pickedPackageId_, !packages_.empty()));
        }
    }

    // The back button uses this because `rebuild` discards that very button; the queued call runs
    // after its click handler has returned.
    void rebuildSoon() {
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

    // A reference: the services have to outlive the sheet.
    AppServices& services_;
    ScenarioCopy copy_;
    UiCopy ui_;
    std::function<void(KvtHubImportResult)> onImported_;
    AskReplaceSession askReplace_;
    RestoreKvtAtHub restore_;
    SheetCloser<bool> closer_;
    // Declared before `api_`, which is built from it: members are initialised in this order and
    // destroyed in reverse, so the client goes first.
    std::unique_ptr<HttpTransport> http_;
    ApiClient api_;
    QVBoxLayout* column_;
    // A `QPointer`, because a rebuild deletes the button while this field stays; it is null before
    // the first detail view as well.
    QPointer<QPushButton> submit_;

    std::vector<Json> assignments_;
    // Set while an assignment is open; empty means the list is shown.
    std::optional<Json> detail_;
    std::optional<std::string> error_;
    bool loading_ = true;
    // Ids of the ticked tasks. They outlast a rebuild and are replaced when an assignment is
    // opened.
    InsertionOrderedSet<std::string> selected_;
    // Kept when the user goes back to the list, so the same package is offered for the next
    // assignment.
    std::optional<std::string> pickedPackageId_;
    std::vector<LkKvtItem> packages_;
    // Sharing is on until the user unticks it, and the choice holds while the sheet is open.
    bool shareToCoach_ = true;
};

}  // namespace

void showAssignmentInboxSheet(Screen& screen, AppServices& services, ScenarioCopy copy, UiCopy ui,
                              std::function<void(KvtHubImportResult)> onImported,
                              AskReplaceSession askReplace, RestoreKvtAtHub restore,
                              std::function<void()> done) {
    // Returns without calling `done`: no sheet was opened, so there is no closing to report.
    if (!screen.isMounted()) {
        return;
    }
    OverlayOptions overlay;
    overlay.placement = OverlayPlacement::bottom;
    overlay.heightFraction = 0.78;
    overlay.scrollable = true;
    std::function<QWidget*(const SheetCloser<bool>&)> content =
        [&services, copy = std::move(copy), ui, onImported = std::move(onImported),
         askReplace = std::move(askReplace),
         restore = std::move(restore)](const SheetCloser<bool>& closer) -> QWidget* {
        // The captured values are copied, not moved, as the lambda is const and has to stay usable
        // if called again.
        return new AssignmentInboxContent(services, copy, ui, onImported, askReplace, restore,
                                          closer);
    };
    // The sheet's result is ignored: `done` just reports that it has closed, whether after an
    // import or by the user.
    OverlayRoute* route =
        openOverlay<bool>(screen, std::move(overlay), content, [done = std::move(done)](auto) {
            if (done) {
                done();
            }
        });
    if (route != nullptr) {
        // Appended to the panel's own style sheet, since setting the new rule alone would drop the
        // rules already there.
        route->panel()->setStyleSheet(
            route->panel()->styleSheet() +
            QStringLiteral("QFrame#sheetPanel { background-color: #1A1A1A; }"));
    }
}

}  // namespace korvalt
