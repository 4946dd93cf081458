/*
 * Shows the active sprint's due slots in a bottom sheet and lets the user skip, reschedule or
 * substitute each one. A load asks the server for the active sprint and then for its progress, and
 * stores both before the sheet is drawn again. rebuild turns the stored state into widgets from
 * scratch, so a change of state is followed by a call to it. The three actions share one path:
 * take the ids, open a dialog, send the answer, then load again through afterWrite. Server
 * callbacks hold a QPointer, as an answer may arrive after the sheet has closed.
 */
#include "app/views/sprint_homework_sheet.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/hub/server_json_text.h"
#include "app/hub/sprint_homework_model.h"
#include "app/services/account/api_client.h"
#include "app/services/failure_text.h"
#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

using namespace std::chrono;

QLabel* plain(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Goals and slot texts come from the server; as plain text, any tags in them are shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

QDate toQDate(year_month_day d) {
    // The chrono month and day convert to unsigned but not directly to int, hence the two casts.
    return QDate(static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                 static_cast<int>(static_cast<unsigned>(d.day())));
}

// The skip dialog's raw answer: the reason's code, not its label, and the note as typed. It is
// checked after the dialog closes.
struct SkipAnswer {
    std::string reason;
    std::string note;
};

// The dialogs of the sheet: centred overlays of the shell that complete with their answer, or
// with nothing when cancelled or dismissed.
template <class T>
void openDialog(Screen& screen, std::function<QWidget*(const SheetCloser<T>&)> content,
                std::function<void(std::optional<T>)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = false;
    openOverlay<T>(screen, std::move(options), content, std::move(done));
}

// Returns a frame without a parent, for the overlay to show. The layout comes back through body
// with the title already in it, so what the caller adds lands below the title.
QWidget* dialogFrame(const QString& title, const QString& name, QVBoxLayout*& body) {
    auto* frame = new QWidget;
    frame->setObjectName(name);
    frame->setMinimumWidth(300);
    body = new QVBoxLayout(frame);
    body->setContentsMargins(20, 18, 20, 14);
    body->setSpacing(10);
    body->addWidget(plain(title, QStringLiteral("font-size: 17px; font-weight: 600;"), frame));
    return frame;
}

// Appends the button row at the layout's current end, so it is called after the dialog's fields
// have been added.
void addButtons(QVBoxLayout* body, QWidget* frame, const QString& cancel,
                std::function<void()> onCancel, std::function<void()> onOk) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* no = sheetButton(cancel, false, frame);
    no->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* yes = sheetButton(QStringLiteral("OK"), true, frame);
    yes->setObjectName(QStringLiteral("dialogOk"));
    // The frame is the connection's context, so the handlers and what they captured go away with
    // the dialog.
    QObject::connect(no, &QPushButton::clicked, frame, std::move(onCancel));
    QObject::connect(yes, &QPushButton::clicked, frame, std::move(onOk));
    row->addWidget(no);
    row->addWidget(yes);
    body->addLayout(row);
}

// The sheet's content. What it shows follows from loading_, error_, sprint_ and progress_; the
// widgets carry no state of their own that has to survive a rebuild.
class SprintHomeworkContent : public QWidget {
  public:
    SprintHomeworkContent(AppServices& services, ScenarioCopy copy, HelpLang lang,
                          SheetCloser<bool> closer)
        : services_(services),
          copy_(std::move(copy)),
          // The language the screen speaks, which its texts were loaded in: the stored one may
          // differ, when the preferences refused the last choice.
          ui_(UiCopy::of(lang)),
          closer_(std::move(closer)),
          http_(services.makeHttpTransport()),
          api_(*http_, services.preferences, services.secrets, services.random) {
        setObjectName(QStringLiteral("sprintHomeworkSheet"));
        // A QWidget subclass does not paint a style sheet background unless this attribute is set.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(
            QStringLiteral("QWidget#sprintHomeworkSheet { background: #F5F9FC; }"
                           "QWidget#sprintHomeworkSheet QLabel { background: transparent;"
                           " color: #1A1C1A; }"));
        column_ = new QVBoxLayout(this);
        // Runs last, since it draws the loading state at once and needs column_ for that.
        reload();
    }

  private:
    std::string t(std::string_view key) const { return sprint::sheetText(copy_, key); }

    // Two requests in a row, the second using the first one's id. Each way out clears loading_ and
    // rebuilds; a path that forgot to would leave the progress bar running and the refresh button
    // disabled.
    void reload() {
        loading_ = true;
        error_.reset();
        rebuild();
        QPointer<SprintHomeworkContent> self(this);
        api_.activeSprint([self](Result<std::optional<Json>> active) {
            if (!self) {
                return;
            }
            if (!active.ok()) {
                return self->loadFailed(
                    failureText(active, self->ui_, UiCopy::SizeRefusedStep::receiveAnswer));
            }
            // A good answer without a sprint is not an error. Both stored values are cleared, so
            // an earlier sprint does not stay on the sheet.
            if (!active.value()) {
                self->sprint_.reset();
                self->progress_.reset();
                self->loading_ = false;
                self->rebuild();
                return;
            }
            // Copied because the progress answer may come after this callback and its result are
            // gone.
            Json found = *active.value();
            self->api_.sprintProgress(
                serverJsonField(found, "id").value_or(""), [self, found](Result<Json> progress) {
                    if (!self) {
                        return;
                    }
                    if (!progress.ok()) {
                        return self->loadFailed(failureText(
                            progress, self->ui_, UiCopy::SizeRefusedStep::receiveAnswer));
                    }
                    // The sprint is stored together with its progress and not before, so the sheet
                    // never pairs a new sprint with the progress of an old one.
                    self->sprint_ = found;
                    self->progress_ = progress.value();
                    self->loading_ = false;
                    self->rebuild();
                });
        });
    }

    // The sprint and progress from an earlier load are left in place; rebuild tests error_ before
    // them, so the message is what shows.
    void loadFailed(std::string text) {
        error_ = std::move(text);
        loading_ = false;
        rebuild();
    }

    // Empties the column and fills it again from the current state. It may run at any time after
    // the constructor has made column_.
    void rebuild() {
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (item->widget() != nullptr) {
                item->widget()->hide();
                // Deletion waits for the event loop, because a widget may still be busy with an
                // event of its own. Hiding it first keeps the old widget from showing over the new
                // ones until then.
                item->widget()->deleteLater();
            } else if (QLayout* inner = item->layout()) {
                // The header's label and buttons are children of this sheet, not of their row
                // layout, so deleting the layout would leave them behind. They are taken out by
                // hand. A slot card needs no such step, as its contents are deleted with the card.
                while (QLayoutItem* sub = inner->takeAt(0)) {
                    if (sub->widget() != nullptr) {
                        sub->widget()->hide();
                        sub->widget()->deleteLater();
                    }
                    delete sub;
                }
            }
            // takeAt hands the item over to the caller, so spacers, nested layouts and widget
            // items are freed here.
            delete item;
        }
        column_->setContentsMargins(16, 4, 16, 16);
        column_->setSpacing(8);
        auto* handle = new QFrame(this);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background: #B0BEC5; border-radius: 2px;"));
        column_->addWidget(handle, 0, Qt::AlignHCenter);
        auto* head = new QHBoxLayout;
        QLabel* title =
            plain(qs(t("sprint.homeworkTitle")),
                  QStringLiteral("color: #1A237E; font-size: 19px; font-weight: 700;"), this);
        title->setObjectName(QStringLiteral("sprintTitle"));
        head->addWidget(title, 1);
        auto* refresh = new QToolButton(this);
        refresh->setObjectName(QStringLiteral("sprintRefresh"));
        refresh->setIcon(makeIcon(IconId::refresh, QColor(0x1A, 0x23, 0x7E)));
        refresh->setAutoRaise(true);
        // Disabled during a load, so the button cannot start a second one whose answers would mix
        // with the first.
        refresh->setEnabled(!loading_);
        QObject::connect(refresh, &QToolButton::clicked, this, [this] { reloadSoon(); });
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("sprintClose"));
        close->setIcon(makeIcon(IconId::close, QColor(0x1A, 0x23, 0x7E)));
        close->setAutoRaise(true);
        QObject::connect(close, &QToolButton::clicked, this, [this] { closer_.dismiss(); });
        head->addWidget(refresh);
        head->addWidget(close);
        column_->addLayout(head);

        // The order decides what wins: loading, then an error, then no sprint, then the slots.
        // After a failed reload sprint_ may still hold the older data, and the error is shown in
        // its place.
        if (loading_) {
            auto* progress = new QProgressBar(this);
            progress->setObjectName(QStringLiteral("sprintLoading"));
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumHeight(4);
            column_->addWidget(progress);
        } else if (error_) {
            QLabel* error = plain(qs(*error_), QStringLiteral("color: #C62828;"), this);
            error->setObjectName(QStringLiteral("sprintError"));
            column_->addWidget(error);
        } else if (!sprint_ || !progress_) {
            QLabel* none = plain(qs(t("sprint.noActive")), QStringLiteral("color: #455A64;"), this);
            none->setObjectName(QStringLiteral("sprintNoActive"));
            column_->addWidget(none);
        } else {
            // A sprint without a goal text is headed by its id, and one with neither by an empty
            // line.
            const std::string goal = serverJsonField(*sprint_, "goalText")
                                         .value_or(serverJsonField(*sprint_, "id").value_or(""));
            QLabel* goalLabel =
                plain(qs(goal), QStringLiteral("font-size: 15px; font-weight: 600;"), this);
            goalLabel->setObjectName(QStringLiteral("sprintGoal"));
            column_->addWidget(goalLabel);
            QLabel* line = plain(qs(sprint::progressLine(*progress_)),
                                 QStringLiteral("color: #607D8B;"), this);
            line->setObjectName(QStringLiteral("sprintProgress"));
            column_->addWidget(line);
            // Today is read from the clock at each rebuild, so a sheet left open past midnight
            // picks up the new day when it is next rebuilt.
            const std::vector<Json> slots =
                sprint::actionableSlots(progress_, sprint::today(services_.clock));
            if (slots.empty()) {
                QLabel* none =
                    plain(qs(t("sprint.noDueSlots")), QStringLiteral("color: #455A64;"), this);
                none->setObjectName(QStringLiteral("sprintNoDue"));
                column_->addWidget(none);
            }
            for (std::size_t i = 0; i < slots.size(); ++i) {
                column_->addWidget(slotCard(slots[i], static_cast<int>(i)));
            }
        }
        // Takes up the spare height, so the content stays at the top of the sheet.
        column_->addStretch(1);
    }

    QWidget* slotCard(const Json& slot, int index) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("slot%1").arg(index));
        // The rule names this one card. QLabel derives from QFrame, so a plain QFrame rule would
        // put the border and background on the labels inside as well.
        card->setStyleSheet(QStringLiteral("QFrame#slot%1 { background: white; border-radius: 10px;"
                                           " border: 1px solid #DCE3E8; }")
                                .arg(index));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(12, 10, 12, 6);
        v->setSpacing(2);
        QLabel* title = plain(qs(sprint::slotTitle(slot)),
                              QStringLiteral("font-size: 14px; font-weight: 600;"), card);
        title->setObjectName(QStringLiteral("slotTitle"));
        v->addWidget(title);
        QLabel* subtitle =
            plain(qs(sprint::slotSubtitle(slot)), QStringLiteral("color: #607D8B;"), card);
        subtitle->setObjectName(QStringLiteral("slotSubtitle"));
        v->addWidget(subtitle);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(4);
        // One row for each button: the key of its text, its object name and the method it runs. A
        // further action needs a row here and a method with the same signature.
        struct Action {
            const char* key;
            const char* name;
            void (SprintHomeworkContent::*run)(const Json&);
        };
        for (const Action& a :
             {Action{"sprint.skip", "slotSkip", &SprintHomeworkContent::skip},
              Action{"sprint.reschedule", "slotReschedule", &SprintHomeworkContent::reschedule},
              Action{"sprint.substitute", "slotSubstitute", &SprintHomeworkContent::substitute}}) {
            auto* button = new QPushButton(buttonText(qs(t(a.key))), card);
            button->setObjectName(QLatin1String(a.name));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: #1B6B4A; font-weight: 600; border: none; "
                               "padding: 4px 8px; }"));
            QObject::connect(button, &QPushButton::clicked, this,
                             [this, run = a.run, slot] { (this->*run)(slot); });
            actions->addWidget(button);
        }
        actions->addStretch(1);
        v->addLayout(actions);
        return card;
    }

    // The active sprint's id and the slot's, when both are there.
    std::optional<std::pair<std::string, std::string>> ids(const Json& slot) const {
        auto sprintId = sprint_ ? serverJsonField(*sprint_, "id") : std::nullopt;
        auto slotId = serverJsonField(slot, "id");
        if (!sprintId || !slotId) {
            return std::nullopt;
        }
        return std::make_pair(*sprintId, *slotId);
    }

    void toast(const std::string& text) {
        // A message that arrives after the sheet has closed is dropped, not shown on the screen
        // behind it.
        if (closer_.isOpen()) {
            closer_.screen().toast(qs(text));
        }
    }

    // Sent, then the sheet loads again; a failed send is a message and the sheet keeps what it
    // shows. A failed reload after a good write takes the sheet's error state, so the write is
    // not mistaken for a failure and repeated.
    std::function<void(Result<Json>)> afterWrite() {
        QPointer<SprintHomeworkContent> self(this);
        return [self](Result<Json> written) {
            // An answer that comes after closing changes nothing on the sheet; the request itself
            // has already been sent.
            if (!self || !self->closer_.isOpen()) {
                return;
            }
            if (!written.ok()) {
                self->toast(
                    failureText(written, self->ui_, UiCopy::SizeRefusedStep::receiveAnswer));
                return;
            }
            self->reload();
        };
    }

    void skip(const Json& slot) {
        // The ids are taken before the dialog opens, so the request names the slot that was
        // clicked even if the sheet reloads in the meantime. Without both ids the click does
        // nothing.
        const auto both = ids(slot);
        if (!both) {
            return;
        }
        QPointer<SprintHomeworkContent> self(this);
        std::function<QWidget*(const SheetCloser<SkipAnswer>&)> content =
            [this](const SheetCloser<SkipAnswer>& dialog) -> QWidget* {
            QVBoxLayout* body = nullptr;
            QWidget* frame =
                dialogFrame(qs(t("sprint.skipTitle")), QStringLiteral("skipDialog"), body);
            body->addWidget(plain(qs(t("sprint.skipReason")), QString(), frame));
            auto* reasons = new QComboBox(frame);
            reasons->setObjectName(QStringLiteral("skipReason"));
            for (const sprint::SkipReason& r : sprint::kSkipReasons) {
                // The label is what the user reads and the code is the item's data, which is what
                // the answer carries.
                reasons->addItem(QString::fromUtf8(r.label), QLatin1String(r.code));
            }
            // The default is looked up by its code, so reordering the reasons does not change
            // which one is preselected.
            reasons->setCurrentIndex(reasons->findData(QString::fromUtf8(
                sprint::kDefaultSkipReason.data(), int(sprint::kDefaultSkipReason.size()))));
            body->addWidget(reasons);
            auto* note = new QLineEdit(frame);
            note->setObjectName(QStringLiteral("skipNote"));
            note->setPlaceholderText(qs(t("sprint.skipNote")));
            body->addWidget(note);
            // The closer is copied into both handlers, since they run after this function has
            // returned.
            addButtons(
                body, frame, qs(t("common.cancel")), [dialog] { dialog.dismiss(); },
                [dialog, reasons, note] {
                    dialog.close(SkipAnswer{reasons->currentData().toString().toStdString(),
                                            note->text().toStdString()});
                });
            return frame;
        };
        openDialog<SkipAnswer>(
            closer_.screen(), content, [self, both](std::optional<SkipAnswer> answer) {
                // Covers a destroyed sheet, a cancelled dialog and a sheet closed behind the
                // dialog. In each case nothing is sent.
                if (!self || !answer || !self->closer_.isOpen()) {
                    return;
                }
                // The check runs on the finished answer, so a refused one has already closed its
                // dialog: the user gets a message and has to start the skip again. The note that
                // is sent is the one the check returns, not the text as typed.
                const sprint::SkipCheck check = sprint::checkSkip(answer->reason, answer->note);
                if (!check.allowed) {
                    self->toast(self->t(check.refusalKey));
                    return;
                }
                self->api_.skipSprintSlot(both->first, both->second, answer->reason, check.note,
                                          self->afterWrite());
            });
    }

    void reschedule(const Json& slot) {
        const auto both = ids(slot);
        if (!both || !progress_) {
            return;
        }
        // The limits come from the sprint's progress, the slot and today's date. They are worked
        // out once and copied into the dialog, so a reload does not move them while it is open.
        const sprint::DateRange range =
            sprint::rescheduleRange(*progress_, slot, sprint::today(services_.clock));
        QPointer<SprintHomeworkContent> self(this);
        std::function<QWidget*(const SheetCloser<QDate>&)> content =
            [this, range](const SheetCloser<QDate>& dialog) -> QWidget* {
            QVBoxLayout* body = nullptr;
            QWidget* frame =
                dialogFrame(qs(t("sprint.reschedule")), QStringLiteral("dateDialog"), body);
            auto* calendar = new QCalendarWidget(frame);
            calendar->setObjectName(QStringLiteral("datePicker"));
            // The calendar keeps its selection within this range, so the limits need no second
            // check when the answer comes back.
            calendar->setDateRange(toQDate(range.first), toQDate(range.last));
            calendar->setSelectedDate(toQDate(range.initial));
            body->addWidget(calendar);
            addButtons(
                body, frame, qs(t("common.cancel")), [dialog] { dialog.dismiss(); },
                [dialog, calendar] { dialog.close(calendar->selectedDate()); });
            return frame;
        };
        openDialog<QDate>(closer_.screen(), content, [self, both](std::optional<QDate> picked) {
            // An invalid date is treated like a cancel, before its parts are turned into a chrono
            // date.
            if (!self || !picked || !picked->isValid() || !self->closer_.isOpen()) {
                return;
            }
            const std::string date = sprint::dateText(
                year_month_day{year{picked->year()}, month{static_cast<unsigned>(picked->month())},
                               day{static_cast<unsigned>(picked->day())}});
            self->api_.rescheduleSprintSlot(both->first, both->second, date, self->afterWrite());
        });
    }

    void substitute(const Json& slot) {
        const auto both = ids(slot);
        if (!both) {
            return;
        }
        // Without progress the list is empty, which ends in the same message as a sprint that
        // allows no substitutes.
        const std::vector<std::string> whitelist =
            progress_ ? sprint::substituteWhitelist(*progress_) : std::vector<std::string>{};
        // Stops here with a message, as the dialog would otherwise open with nothing to tick.
        if (whitelist.empty()) {
            toast(t("sprint.noWhitelist"));
            return;
        }
        QPointer<SprintHomeworkContent> self(this);
        using Picked = std::vector<std::string>;
        std::function<QWidget*(const SheetCloser<Picked>&)> content =
            [this, whitelist](const SheetCloser<Picked>& dialog) -> QWidget* {
            QVBoxLayout* body = nullptr;
            QWidget* frame = dialogFrame(qs(t("sprint.substituteTitle")),
                                         QStringLiteral("substituteDialog"), body);
            // The cubes go in the order they were ticked.
            auto ticked = std::make_shared<Picked>();
            for (const std::string& id : whitelist) {
                auto* box = new QCheckBox(buttonText(qs(id)), frame);
                box->setObjectName(QStringLiteral("cube_%1").arg(qs(id)));
                QObject::connect(box, &QCheckBox::toggled, frame, [ticked, id](bool on) {
                    // Removing the id first keeps it from appearing twice and moves a box that is
                    // ticked again to the end. Ticking A, then B, then clearing and ticking A
                    // gives B, A.
                    std::erase(*ticked, id);
                    if (on) {
                        ticked->push_back(id);
                    }
                });
                body->addWidget(box);
            }
            addButtons(
                body, frame, qs(t("common.cancel")), [dialog] { dialog.dismiss(); },
                [dialog, ticked] { dialog.close(*ticked); });
            return frame;
        };
        openDialog<Picked>(closer_.screen(), content, [self, both](std::optional<Picked> cubes) {
            // OK with nothing ticked counts as a cancel: no request goes out and no message
            // appears.
            if (!self || !cubes || cubes->empty() || !self->closer_.isOpen()) {
                return;
            }
            self->api_.substituteSprintSlot(both->first, both->second, *cubes, self->afterWrite());
        });
    }

    // reload rebuilds the sheet and so discards the refresh button whose click is still being
    // handled. Queued, it runs after that click has finished, and Qt drops the call if the sheet
    // is destroyed first.
    void reloadSoon() {
        QMetaObject::invokeMethod(
            this, [this] { reload(); }, Qt::QueuedConnection);
    }

    // Held by reference, so the services must outlive the sheet.
    AppServices& services_;
    ScenarioCopy copy_;
    UiCopy ui_;
    SheetCloser<bool> closer_;
    // Declared before api_, which is built on *http_ and has to be destroyed before it.
    std::unique_ptr<HttpTransport> http_;
    ApiClient api_;
    QVBoxLayout* column_;
    bool loading_ = true;
    // While set, it hides the sprint and the slots; the next reload clears it.
    std::optional<std::string> error_;
    // Set and cleared together with progress_, and the slots are shown when both are present.
    std::optional<Json> sprint_;
    std::optional<Json> progress_;
};

}  // namespace

void showSprintHomeworkSheet(Screen& screen, AppServices& services, ScenarioCopy copy,
                             std::function<void()> done) {
    // done is not called in this case, as no sheet was opened that could close.
    if (!screen.isMounted()) {
        return;
    }
    OverlayOptions overlay;
    overlay.placement = OverlayPlacement::bottom;
    overlay.heightFraction = 0.7;
    overlay.dragRange = std::make_pair(0.4, 0.95);
    overlay.darkSurface = false;
    std::function<QWidget*(const SheetCloser<bool>&)> content =
        [&services, copy = std::move(copy),
         lang = screen.language()](const SheetCloser<bool>& closer) -> QWidget* {
        return new SprintHomeworkContent(services, copy, lang, closer);
    };
    OverlayRoute* route =
        openOverlay<bool>(screen, std::move(overlay), content, [done = std::move(done)](auto) {
            if (done) {
                done();
            }
        });
    // There may be no route, and then there is no panel to restyle.
    if (route != nullptr) {
        // The new rule is appended so the panel keeps its existing style. Between rules of equal
        // weight the later one wins. The lower corners are square, as the panel sits at the
        // bottom.
        route->panel()->setStyleSheet(
            route->panel()->styleSheet() +
            QStringLiteral("QFrame#sheetPanel { background-color: #F5F9FC;"
                           " border-top-left-radius: 16px; border-top-right-radius: 16px;"
                           " border-bottom-left-radius: 0; border-bottom-right-radius: 0; }"));
    }
}

}  // namespace korvalt
