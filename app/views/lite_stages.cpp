/*
 * Builds the three lite stages from shared parts: a frame with a title and a status line, and in
 * it a hint, a closing text or a play body with the grid. Data goes down: a rebuild makes a
 * short-lived model from the session and pushes its texts and cells into the existing widgets.
 * Taps go up: a cell or the Check button hands the callback from the inputs to `stageLater`, and
 * the owner is expected to change the session and call `rebuild`. Widgets belong to their Qt
 * parents, so the raw pointers kept here only refer to them.
 */
#include "app/views/lite_stages.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/lite_stage_models.h"
#include "app/view_models/memorise_countdown.h"
#include "app/views/cognitive_stage_frame.h"
#include "app/views/icons.h"
#include "app/views/lite_stage_painters.h"
#include "app/views/overlay_host.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace lite_stage_detail {

// Title, one status line, the body and the footer, on the stage's dark page.
class LiteFrame final : public CognitiveStageFrame {
  public:
    LiteFrame(const QString& prefix, QWidget* footer, QWidget* parent)
        : CognitiveStageFrame(prefix, {QStringLiteral("Status")}, QMargins(),
                              QMargins(16, 8, 16, 8), footer, parent) {}

    // Index 0 is the one line named in the constructor's list; a second line would need its own
    // name there and its own index.
    void setStatus(const std::optional<std::string>& text) { setLine(0, text); }
};

namespace {

// The keys by which a stage asks its frame for a body. The casts after `frame_->body(kPlay, …)`
// rely on one key standing for one widget type within a stage.
enum BodyKind { kHint = 0, kDone = 1, kPlay = 2 };

// The rule matches by object name, so `name` must be the one the stage itself is given. `arg`
// applies to the second string alone and leaves the page style as it came.
QString stageStyle(const QString& name) {
    return darkStagePageStyle(name) +
           QStringLiteral(
               "QWidget#%1 QPushButton[liteCheck=\"true\"] { min-height: 36px;"
               " border-radius: 18px; padding: 0 24px; font-weight: 600;"
               " background-color: #8FD9AE; color: #0B2A1A; border: none; }")
               .arg(name);
}

void setUpStage(QWidget* stage, const QString& name) {
    setUpCognitiveStage(stage, name, stageStyle(name));
}

// One cell of a lite grid. Its text is the CQ04 number and its "marked" and "zoom" properties
// the CQ05 state, so what it shows can be read back. It repaints only when its cell changes;
// a CQ04 colour change fades in over 200 ms.
class LiteCellButton final : public QAbstractButton {
  public:
    LiteCellButton(LiteCellStyle style, QWidget* parent) : QAbstractButton(parent), style_(style) {
        fade_.setDuration(200);
        // Each step of the fade lands in `shown_`, which `paintEvent` passes on as the fill;
        // `cell_` already holds the final colour by then.
        connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            shown_ = v.value<QColor>();
            update();
        });
        labelFont_ = font();
        labelFont_.setPixelSize(18);
        labelFont_.setBold(true);
        shown_ = QColor::fromRgba(cell_.color);
    }

    void set(const LiteCell& cell) {
        if (cell == cell_ && shown_.isValid()) {
            return;
        }
        const QColor to = QColor::fromRgba(cell.color);
        // Stopped first, so an older fade can't overwrite `shown_` later. `shown_` keeps the
        // colour reached so far, and a new fade starts from there: a change that comes halfway
        // from white to black goes on from the grey. When only the label or another property
        // changes during a fade, the else branch jumps straight to the final colour.
        fade_.stop();
        if (style_ == LiteCellStyle::corridor && cell.color != cell_.color && isVisible() &&
            OverlayHost::animationsEnabled()) {
            fade_.setStartValue(shown_);
            fade_.setEndValue(to);
            fade_.start();
        } else {
            shown_ = to;
        }
        // Stored only now, because the colour test above needs the previous cell.
        cell_ = cell;
        setText(qs(cell.label.value_or("")));
        setProperty("marked", cell.marked);
        setProperty("zoom", cell.zoom);
        // The cursor is just a hint. A cell that can't be tapped still emits `clicked`, and the
        // grid's handler drops it.
        setCursor(cell.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool tappable() const { return cell_.tappable; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        LiteCellPainter::paint(p, {QRectF(rect()), style_, cell_, shown_, labelFont_});
    }

  private:
    LiteCellStyle style_;
    LiteCell cell_;
    QColor shown_;
    QFont labelFont_;
    QVariantAnimation fade_{this};
};

// The 4 × 4 grid: a square of cells 4 apart, inset 16, that fits the space it is given. The cells
// are made once and updated in place.
class LiteGrid final : public QWidget {
  public:
    LiteGrid(const QString& prefix, LiteCellStyle style, std::function<void(int)> onTapCell,
             QWidget* parent)
        : QWidget(parent), onTapCell_(std::move(onTapCell)) {
        setObjectName(prefix + QStringLiteral("Grid"));
        setMinimumSize(120, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The loop index is fixed in each cell's handler and is what `onTapCell` receives; `place`
        // lays the same indices out row by row from the top left.
        for (int i = 0; i < kLiteCellCount; ++i) {
            auto* cell = new LiteCellButton(style, this);
            cell->setObjectName(prefix + QStringLiteral("Cell%1").arg(i));
            connect(cell, &QAbstractButton::clicked, this, [this, cell, i] {
                // Read at the moment of the click, so the cell set last decides, not the one
                // present when the handler was connected.
                if (cell->tappable() && onTapCell_) {
                    // The callback is copied into the deferred action, so running it does not read
                    // the grid's member again.
                    stageLater(this, [onTap = onTapCell_, i] { onTap(i); });
                }
            });
            cells_.push_back(cell);
        }
    }

    // Covers every button whatever the length of `cells`: with 10 cells given, buttons 10 to 15 go
    // back to a default cell instead of keeping old content, and surplus entries are ignored.
    void setCells(const std::vector<LiteCell>& cells) {
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            cells_[i]->set(i < cells.size() ? cells[i] : LiteCell{});
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    // Sizes the cells in whole pixels and centres what they use. In a 400 × 302 widget the side is
    // 302 - 32 = 270, a cell is (270 - 12) / 4 = 64 and the grid uses 268, so left is 66 and top
    // 17; the pixels lost to rounding end up in the margins.
    void place() {
        constexpr int kInset = 16;
        constexpr int kGap = 4;
        const int side = std::max(0, std::min(width(), height()) - 2 * kInset);
        // In a very small widget the gaps alone exceed the side and the division turns negative;
        // the floor of 1 keeps the geometry valid.
        const int cell = std::max(1, (side - (kLiteGridN - 1) * kGap) / kLiteGridN);
        const int used = kLiteGridN * cell + (kLiteGridN - 1) * kGap;
        const int left = (width() - used) / 2;
        const int top = (height() - used) / 2;
        for (int i = 0; i < kLiteCellCount; ++i) {
            cells_[static_cast<std::size_t>(i)]->setGeometry(
                left + (i % kLiteGridN) * (cell + kGap), top + (i / kLiteGridN) * (cell + kGap),
                cell, cell);
        }
    }

    std::function<void(int)> onTapCell_;
    std::vector<LiteCellButton*> cells_;
};

QPushButton* checkButton(const QString& name, const std::function<void()>& onCheck,
                         QWidget* parent) {
    auto* check = new QPushButton(parent);
    check->setObjectName(name);
    // The stage's style sheet finds the button by this property; without it the button would lose
    // the green pill look.
    check->setProperty("liteCheck", true);
    check->setCursor(Qt::PointingHandCursor);
    // In a dialog, an auto-default button could be pressed by the Return key and so submit an
    // answer by accident.
    check->setAutoDefault(false);
    check->setIcon(makeIcon(IconId::check, QColor(0x0B, 0x2A, 0x1A)));
    // The deferred call is tied to the button itself, and an empty callback makes the click do
    // nothing.
    QObject::connect(check, &QPushButton::clicked, check, [check, onCheck] {
        if (onCheck) {
            stageLater(check, onCheck);
        }
    });
    return check;
}

// The grid and, under it, a Check button (CQ04 and CQ05).
class GridWithCheck final : public QWidget {
  public:
    GridWithCheck(const QString& prefix, LiteCellStyle style, std::function<void(int)> onTapCell,
                  const std::function<void()>& onCheck, QWidget* parent)
        : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        grid_ = new LiteGrid(prefix, style, std::move(onTapCell), this);
        // The stretch of 1 gives the grid all the height the button row leaves.
        layout->addWidget(grid_, 1);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 12);
        check_ = checkButton(prefix + QStringLiteral("Check"), onCheck, this);
        row->addWidget(check_, 0, Qt::AlignHCenter);
        layout->addLayout(row);
    }

    void update(const std::vector<LiteCell>& cells, bool showCheck, const std::string& label) {
        grid_->setCells(cells);
        // A hidden button takes no room in the layout, so the grid grows into its place and lays
        // its cells out again through `resizeEvent`.
        check_->setVisible(showCheck);
        check_->setText(buttonText(qs(label)));
    }

  private:
    LiteGrid* grid_;
    QPushButton* check_;
};

// The CQ06 sample, drawn about the centre of a square that holds it at any scale and turn.
class SampleView final : public QWidget {
  public:
    explicit SampleView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("cq06Sample"));
        // The extent is already a whole number, being a rounded-up value plus 2, so the cast drops
        // nothing.
        const int side = static_cast<int>(MatchSamplePainter::extent());
        setFixedSize(side, side);
    }
    void set(const std::optional<MatchSample>& sample) {
        // Compares the optionals as a whole, so going from a sample to none also repaints and
        // leaves the view empty.
        if (sample != sample_) {
            sample_ = sample;
            update();
        }
    }
    const std::optional<MatchSample>& sample() const { return sample_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!sample_) {
            return;
        }
        QPainter p(this);
        MatchSamplePainter::paint(
            p, {QRectF(rect()).center(), sample_->color, sample_->scale, sample_->rotationDeg});
    }

  private:
    std::optional<MatchSample> sample_;
};

// CQ06's play body: the sample row over the grid; a tap on a cell is the answer.
class MatchBody final : public QWidget {
  public:
    MatchBody(std::function<void(int)> onTapCell, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 8);
        // This stretch and its twin after the sample share the spare width, which keeps the label
        // and the sample together in the middle.
        row->addStretch(1);
        label_ = stagePlainLabel(this, QStringLiteral("cq06SampleLabel"));
        label_->setWordWrap(false);
        label_->setProperty("secondary", true);
        row->addWidget(label_);
        sample_ = new SampleView(this);
        row->addWidget(sample_);
        row->addStretch(1);
        layout->addLayout(row);
        grid_ =
            new LiteGrid(QStringLiteral("cq06"), LiteCellStyle::match, std::move(onTapCell), this);
        layout->addWidget(grid_, 1);
    }

    // Takes the whole model, unlike `GridWithCheck::update`, because the sample and its label
    // change along with the cells.
    void update(const Cq06StageModel& model) {
        label_->setText(qs(model.sampleLabel()));
        sample_->set(model.sample());
        grid_->setCells(model.cells());
    }

  private:
    QLabel* label_;
    SampleView* sample_;
    LiteGrid* grid_;
};

}  // namespace

}  // namespace lite_stage_detail

using namespace lite_stage_detail;

// CQ04 ------------------------------------------------------------------------------------

Cq04CorridorStage::Cq04CorridorStage(Cq04CorridorStageInputs inputs, Timers& timers,
                                     QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      countdown_(std::make_unique<MemoriseCountdown>(timers, [this] { redraw(); })) {
    setUpStage(this, QStringLiteral("cq04Stage"));
    // The countdown's callback leads to `redraw`, which uses `frame_`, and `frame_` has no value
    // before this line. The frame must therefore exist before `rebuild` first syncs the countdown.
    frame_ = new LiteFrame(QStringLiteral("cq04"), inputs_.footer, this);
    layout()->addWidget(frame_);
    rebuild();
}

Cq04CorridorStage::~Cq04CorridorStage() {
    // No tick may reach the frame once destruction has begun.
    countdown_.reset();
}

int Cq04CorridorStage::remainingMs() const {
    return countdown_->remainingMs();
}

// Syncs the countdown before drawing, so the model gets the remaining time that belongs to the
// session's present state. A tick enters at `redraw` instead and leaves the sync alone.
void Cq04CorridorStage::rebuild() {
    const auto* session = inputs_.session;
    countdown_->sync(Cq04StageModel::memorising(session), Cq04StageModel::legKey(session),
                     Cq04StageModel::memoriseMs(session));
    redraw();
}

void Cq04CorridorStage::redraw() {
    // Made afresh on each call, so no text or cell outlives a change of the session; the remaining
    // time is the one input that doesn't come from the session or the language flag.
    const Cq04StageModel model(inputs_.session, inputs_.isRussian, countdown_->remainingMs());
    frame_->setTitle(model.title());
    frame_->setStatus(model.statusLine());
    switch (model.body()) {
        case LiteStageBody::hint:
            frame_->textBody(kHint, model.bodyText(), false);
            break;
        case LiteStageBody::done:
            frame_->textBody(kDone, model.bodyText(), true);
            break;
        case LiteStageBody::play: {
            // The callbacks are copied out of `inputs_`, never moved: the play body can be built
            // again after a hint or closing text has replaced it, and needs them each time.
            auto* body = static_cast<GridWithCheck*>(frame_->body(kPlay, [&](QWidget* parent) {
                return new GridWithCheck(QStringLiteral("cq04"), LiteCellStyle::corridor,
                                         inputs_.onTapCell, inputs_.onCheck, parent);
            }));
            body->update(model.cells(), model.showCheck(), model.checkLabel());
            break;
        }
    }
}

// CQ05 ------------------------------------------------------------------------------------

Cq05OddZoomStage::Cq05OddZoomStage(Cq05OddZoomStageInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setUpStage(this, QStringLiteral("cq05Stage"));
    frame_ = new LiteFrame(QStringLiteral("cq05"), inputs_.footer, this);
    layout()->addWidget(frame_);
    rebuild();
}

Cq05OddZoomStage::~Cq05OddZoomStage() = default;

void Cq05OddZoomStage::rebuild() {
    const Cq05StageModel model(inputs_.session, inputs_.isRussian);
    frame_->setTitle(model.title());
    frame_->setStatus(model.statusLine());
    switch (model.body()) {
        case LiteStageBody::hint:
            frame_->textBody(kHint, model.bodyText(), false);
            break;
        case LiteStageBody::done:
            frame_->textBody(kDone, model.bodyText(), true);
            break;
        case LiteStageBody::play: {
            auto* body = static_cast<GridWithCheck*>(frame_->body(kPlay, [&](QWidget* parent) {
                return new GridWithCheck(QStringLiteral("cq05"), LiteCellStyle::oddZoom,
                                         inputs_.onTapCell, inputs_.onCheck, parent);
            }));
            // Check is shown for the whole play phase here, whereas CQ04 asks its model.
            body->update(model.cells(), true, model.checkLabel());
            break;
        }
    }
}

// CQ06 ------------------------------------------------------------------------------------

Cq06MatchStage::Cq06MatchStage(Cq06MatchStageInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setUpStage(this, QStringLiteral("cq06Stage"));
    frame_ = new LiteFrame(QStringLiteral("cq06"), inputs_.footer, this);
    layout()->addWidget(frame_);
    rebuild();
}

Cq06MatchStage::~Cq06MatchStage() = default;

// Same path as CQ05, but the play body has no Check button and so takes only the tap callback.
void Cq06MatchStage::rebuild() {
    const Cq06StageModel model(inputs_.session, inputs_.isRussian);
    frame_->setTitle(model.title());
    frame_->setStatus(model.statusLine());
    switch (model.body()) {
        case LiteStageBody::hint:
            frame_->textBody(kHint, model.bodyText(), false);
            break;
        case LiteStageBody::done:
            frame_->textBody(kDone, model.bodyText(), true);
            break;
        case LiteStageBody::play: {
            auto* body = static_cast<MatchBody*>(frame_->body(
                kPlay, [&](QWidget* parent) { return new MatchBody(inputs_.onTapCell, parent); }));
            body->update(model);
            break;
        }
    }
}

}  // namespace korvalt
