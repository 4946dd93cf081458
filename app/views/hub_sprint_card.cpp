/*
 * Loads the account's sprint state once and turns it into a clickable one-line row, or into a
 * hidden widget when there is nothing to offer. The constructor starts a chain of requests: the
 * active sprint and then its progress or, with no active sprint, the last completed one and then
 * whether a retest is allowed. While the card lives, each branch ends in finish(), which stores
 * the outcome and calls rebuild() to make the row anew from it. The click handler tests the same
 * fields as rebuild(), so the two have to agree on which state opens what.
 */
#include "app/views/hub_sprint_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "app/hub/server_json_text.h"
#include "app/hub/sprint_homework_model.h"
#include "app/services/account/api_client.h"
#include "app/views/icons.h"
#include "app/views/screen.h"
#include "app/views/sprint_homework_sheet.h"

namespace korvalt {

namespace {

// A label that cuts its one line with an ellipsis at whatever width it gets.
class OneLine : public QLabel {
  public:
    explicit OneLine(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setToolTip(full_);
        setMinimumWidth(40);
        // The Ignored policy lets the layout give the label any width from 40 up, whatever its
        // text needs. Without it a long line would widen the card, and the shortened text set on a
        // resize would feed back into the layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    const QString& fullText() const { return full_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from full_ and not from the shown text, so a label that grows wider gets its hidden
        // words back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

  private:
    QString full_;
};

QLabel* iconLabel(IconId id, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(makeIcon(id, QColor(0x1A, 0x23, 0x7E)).pixmap(20, 20));
    return label;
}

}  // namespace

HubSprintCard::HubSprintCard(Screen& screen, AppServices& services,
                             std::shared_ptr<const ScenarioCopy> copy, QWidget* parent)
    : QWidget(parent),
      screen_(screen),
      services_(services),
      copy_(std::move(copy)),
      http_(services.makeHttpTransport()),
      api_(std::make_unique<ApiClient>(*http_, services.preferences, services.secrets,
                                       services.random)) {
    setObjectName(QStringLiteral("hubSprintCard"));
    setAttribute(Qt::WA_StyledBackground);
    new QHBoxLayout(this);
    // The card is hidden first, and the requests start last, once the members and the layout that
    // an answer needs are in place.
    rebuild();
    load();
}

// Defined here, where ApiClient is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
HubSprintCard::~HubSprintCard() = default;

void HubSprintCard::load() {
    // An answer may come after the card is gone; the guarded pointer is null by then, and each
    // callback checks it before touching the card.
    QPointer<HubSprintCard> self(this);
    auto failed = [self] {
        if (self != nullptr) {
            self->finish(std::nullopt, std::nullopt, std::nullopt, false);
        }
    };
    api_->activeSprint([self, failed](Result<std::optional<Json>> active) {
        if (self == nullptr) {
            return;
        }
        if (!active.ok()) {
            return failed();
        }
        if (std::optional<Json> sprintObject = active.value()) {
            const std::string id = serverJsonField(*sprintObject, "id").value_or("");
            self->api_->sprintProgress(id, [self, failed, sprintObject](Result<Json> progress) {
                if (self == nullptr) {
                    return;
                }
                if (!progress.ok()) {
                    return failed();
                }
                self->finish(sprintObject, progress.value(), std::nullopt, false);
            });
            return;
        }
        self->api_->latestCompletedSprint([self, failed](Result<std::optional<Json>> completed) {
            if (self == nullptr) {
                return;
            }
            if (!completed.ok()) {
                return failed();
            }
            std::optional<Json> last = completed.value();
            if (!last) {
                return self->finish(std::nullopt, std::nullopt, std::nullopt, false);
            }
            const std::string id = serverJsonField(*last, "id").value_or("");
            self->api_->sprintRetestEligibility(id, [self, failed, last](Result<Json> eligible) {
                if (self == nullptr) {
                    return;
                }
                if (!eligible.ok()) {
                    return failed();
                }
                // The sprint stays empty here, so rebuild() takes the retest branch, and shows it
                // only when the server's answer allows it.
                self->finish(std::nullopt, std::nullopt, last,
                             serverJsonIsTrue(eligible.value(), "allowed"));
            });
        });
    });
}

void HubSprintCard::finish(std::optional<Json> sprint, std::optional<Json> progress,
                           std::optional<Json> lastCompleted, bool retestAllowed) {
    sprint_ = std::move(sprint);
    progress_ = std::move(progress);
    lastCompleted_ = std::move(lastCompleted);
    retestAllowed_ = retestAllowed;
    // Set before rebuild(), which keeps the card hidden while this is false.
    loaded_ = true;
    rebuild();
}

void HubSprintCard::setCopy(std::shared_ptr<const ScenarioCopy> copy) {
    if (copy == nullptr || copy == copy_) {
        return;
    }
    copy_ = std::move(copy);
    rebuild();
}

void HubSprintCard::rebuild() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Deleting a layout item leaves its widget alive, so the widget is deleted first.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    line_ = nullptr;
    const bool retest = !sprint_ && lastCompleted_ && retestAllowed_;
    if (!loaded_ || (!sprint_ && !retest)) {
        row->setContentsMargins(0, 0, 0, 0);
        setStyleSheet(QString());
        setCursor(Qt::ArrowCursor);
        hide();
        return;
    }
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    setStyleSheet(QStringLiteral("QWidget#hubSprintCard { background: %1; border-radius: 10px; }"
                                 "QLabel { color: #1A237E; background: transparent; }")
                      .arg(retest ? QStringLiteral("#E3F2FD") : QStringLiteral("#E8F5E9")));
    setCursor(Qt::PointingHandCursor);
    // Past the early return above, no retest means that sprint_ holds a value, so it can be read
    // here.
    const QString text = QString::fromStdString(retest ? (*copy_)["sprint.retestCta"]
                                                       : sprint::cardLine(*sprint_, progress_));
    auto* line = new OneLine(text, this);
    line->setObjectName(QStringLiteral("sprintCardLine"));
    line_ = line;
    row->addWidget(iconLabel(retest ? IconId::school : IconId::runner, this));
    row->addWidget(line_, 1);
    row->addWidget(iconLabel(retest ? IconId::share : IconId::arrowForward, this));
    show();
}

void HubSprintCard::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release outside the card, after the pointer was dragged off it, does not count as a click.
    if (!loaded_ || event->button() != Qt::LeftButton || !rect().contains(event->pos())) {
        return;
    }
    if (sprint_) {
        showSprintHomeworkSheet(screen_, services_, *copy_);
    } else if (lastCompleted_ && retestAllowed_) {
        openRetest();
    }
}

void HubSprintCard::openRetest() {
    // The launcher opens http and https addresses with a host only; a refused one opens
    // nothing, and the card reports nothing either way.
    const std::string url = sprint::retestUrl(*copy_);
    if (launchableUrl(url)) {
        services_.urlLauncher.open(url);
    }
}

}  // namespace korvalt
