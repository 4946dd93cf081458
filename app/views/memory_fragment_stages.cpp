/*
 * Shows the two memory stages, CQ02 and CQ03, as pages that follow a session owned elsewhere. Each
 * constructor builds a StagePage with its header lines and ends in rebuild, which reads the
 * session through a fresh stage model and chooses a hint, done or play body. Clicks leave through
 * the callbacks in inputs_, posted with later, and the owner calls rebuild once the session has
 * changed. CQ02 also has a countdown whose callback is redraw, so it refreshes between rebuilds.
 * The session is held by pointer and read again on each refresh, so it must outlive the stage.
 */
#include "app/views/memory_fragment_stages.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "app/view_models/memorise_countdown.h"
#include "app/view_models/memory_fragment_stage_models.h"
#include "app/views/cognitive_stage_page.h"
#include "app/views/fragment_tile_painter.h"
#include "app/views/sheet_style.h"

namespace korvalt {

using namespace cognitive_stage;

namespace {

// Bodies of the page, keyed so a rebuild keeps what it can.
enum BodyKind { kHint = 0, kDone = 1, kPlay = 2 };

// Keeps the alpha byte of an ARGB value, which Qt style sheets accept as 0 to 255: 0x80FF0000
// becomes "rgba(255, 0, 0, 128)".
QString rgbaCss(std::uint32_t argb) {
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// A cell that reports clicks only while it is tappable.
class TapCell : public QAbstractButton {
  public:
    explicit TapCell(QWidget* parent) : QAbstractButton(parent) {}
    // The button stays enabled in both states and still emits clicked; this sets the flag that
    // forwardTaps tests, and the cursor that tells the user.
    void setTappable(bool tappable) {
        tappable_ = tappable;
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    bool tappable() const { return tappable_; }

  private:
    bool tappable_ = false;
};

// Connects a grid cell's clicks to `onTap`, delivered after the click on behalf of the stage,
// which outlives every body a rebuild may replace.
void forwardTaps(TapCell* cell, int index, const std::function<void(int)>& onTap, QObject* stage) {
    // The cell is the connection's context, so the connection ends with it. The flag is read at
    // the time of the click, because a cell kept through a rebuild can change between tappable and
    // not. The posted call holds only the callback and the index, so it does not need the cell to
    // exist any more.
    QObject::connect(cell, &QAbstractButton::clicked, cell, [cell, index, onTap, stage] {
        if (cell->tappable() && onTap) {
            later(stage, [onTap, index] { onTap(index); });
        }
    });
}

// A CQ02 cell: a rounded square, green when set, faint white when clear.
class MemoryCell final : public TapCell {
  public:
    explicit MemoryCell(QWidget* parent) : TapCell(parent), color_(this, 200) {}
    void set(const MemoryGridCell& cell) {
        color_.set(cell.color);
        setTappable(cell.tappable);
    }
    // Gives the colour paintEvent fills with right now, read from the fade rather than from the
    // last cell passed to set.
    QColor color() const { return color_.current(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, color_.current());
    }

  private:
    ColorFade color_;
};

// A CQ03 cell: its ground and border, and inside them the piece's tile, turned.
class FragmentCellView final : public TapCell {
  public:
    explicit FragmentCellView(QWidget* parent) : TapCell(parent), border_(this, 120) {
        // Set once and not touched by set(), so a fragment cell accepts taps for its whole life.
        setTappable(true);
    }
    void set(const FragmentCell& cell) {
        cell_ = cell;
        border_.set(cell.border);
        // What the tile shows, for a screen reader: its number and how far it is turned.
        setAccessibleName(QStringLiteral("%1 · %2°")
                              .arg(QString::fromStdString(cell.label))
                              .arg(cell.rotationDeg));
        // border_ is given only the border colour; a new piece, rotation, background or border
        // width shows only through this repaint.
        update();
    }
    const FragmentCell& cell() const { return cell_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = cell_.borderWidth;
        // A pen is centred on its path, so the box is drawn in by half the border width to keep
        // the stroke within the widget: a border of 2 moves each edge in by 1 and then covers
        // pixels 0 to 2.
        const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        QPainterPath ground;
        ground.addRoundedRect(box, 10, 10);
        p.fillPath(ground, QColor::fromRgba(cell_.background));
        p.strokePath(ground, QPen(border_.current(), w));
        // The tile's inset is a fixed 8 px whatever the border width, so a change of border does
        // not resize the piece. A cell 100 px wide leaves 84 px for the tile.
        FragmentTilePainter::paint(
            p, {QRectF(rect()).adjusted(8, 8, -8, -8), cell_.piece, cell_.rotationDeg});
    }

  private:
    FragmentCell cell_;
    ColorFade border_;
};

// Adding the items to the layout makes the row their parent, whatever parent they were created
// with. The Cq03 stage relies on this when it hides its status row through the label's parent.
QWidget* paddedRow(QWidget* parent, const QString& name, int left, int top, int right, int bottom,
                   std::initializer_list<QWidget*> items, int spacing = 12) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        // Equal shares of the row, whatever each label needs.
        item->setSizePolicy(QSizePolicy::Ignored, item->sizePolicy().verticalPolicy());
        layout->addWidget(item, 1);
    }
    return row;
}

}  // namespace

// CQ02 ------------------------------------------------------------------------------------

Cq02MemoryStage::Cq02MemoryStage(Cq02MemoryStageInputs inputs, Timers& timers, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      countdown_(std::make_unique<MemoriseCountdown>(timers, [this] { redraw(); })) {
    // The countdown already holds redraw as its callback, and redraw uses page_, status_ and
    // score_. All three must therefore exist before rebuild makes the first call to sync.
    page_ = new StagePage(QStringLiteral("cq02"), Qt::AlignLeft, inputs_.footer, this);
    status_ = plainLabel(page_, QStringLiteral("cq02Status"),
                         QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 13px;"));
    score_ = plainLabel(page_, QStringLiteral("cq02Score"),
                        QStringLiteral("color: rgba(255, 255, 255, 97); font-size: 12px;"));
    status_->setContentsMargins(16, 2, 16, 2);
    score_->setContentsMargins(16, 2, 16, 2);
    page_->addHeader(status_);
    page_->addHeader(score_);
    setUpStage(this, QStringLiteral("cq02Stage"), page_);
    rebuild();
}

// Defined here, where MemoriseCountdown is a complete type, because the unique_ptr in the header
// knows it only by a forward declaration.
Cq02MemoryStage::~Cq02MemoryStage() {
    // No tick may reach the page once destruction has begun.
    countdown_.reset();
}

int Cq02MemoryStage::remainingMs() const {
    return countdown_->remainingMs();
}

void Cq02MemoryStage::rebuild() {
    const auto* session = inputs_.session;
    const bool memorising = Cq02StageModel::memorising(session);
    // The session is dereferenced only while memorising; in every other case the countdown gets
    // false with zeros. Syncing comes before redraw so that the remaining time drawn belongs to
    // the current phase.
    countdown_->sync(memorising, memorising ? session->gridN() : 0,
                     memorising ? session->showDurationMs() : 0);
    redraw();
}

// Runs from rebuild and from the countdown's callback. It does not call sync, so a tick only
// refreshes the display and leaves the countdown's settings alone.
void Cq02MemoryStage::redraw() {
    const Cq02StageModel model(inputs_.session, inputs_.isRussian, countdown_->remainingMs());
    page_->setTitle(model.title());
    setLine(status_, model.statusLine());
    setLine(score_, model.scoreLine());
    switch (model.body()) {
        case MemoryFragmentBody::hint:
            page_->textBody(kHint, model.bodyText(), false);
            return;
        case MemoryFragmentBody::done:
            page_->textBody(kDone, model.bodyText(), true);
            return;
        case MemoryFragmentBody::play:
            break;
    }
    // The builder creates widgets and connections only. Whatever depends on the session is set
    // after it, because a body kept under kPlay from an earlier redraw has to be updated too.
    auto* body = page_->body(kPlay, [this](QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto onTap = inputs_.onTapCell;
        auto* grid = new SquareGrid(
            QStringLiteral("cq02Grid"), 6, 16,
            [onTap, this](int i, QWidget* gridParent) {
                auto* cell = new MemoryCell(gridParent);
                cell->setObjectName(QStringLiteral("cq02Cell%1").arg(i));
                forwardTaps(cell, i, onTap, this);
                return cell;
            },
            box);
        layout->addWidget(grid, 1);
        auto* check =
            stageButton(ButtonKind::filled, QStringLiteral("cq02Check"), IconId::check, box);
        // The box is the context, so the connection goes when the body is replaced, while the
        // action is posted on the stage, which remains.
        QObject::connect(check, &QPushButton::clicked, box, [this, onCheck = inputs_.onCheck] {
            if (onCheck) {
                later(this, onCheck);
            }
        });
        layout->addWidget(paddedRow(box, QStringLiteral("cq02CheckRow"), 16, 0, 16, 12, {check}));
        return box;
    });
    auto* grid = body->findChild<SquareGrid*>(QStringLiteral("cq02Grid"));
    // The side is set before cells() is read, so the loop below runs over the cells of the new
    // grid.
    grid->setSide(model.n());
    const auto cells = model.cells();
    for (std::size_t i = 0; i < grid->cells().size(); ++i) {
        // The cast relies on the builder above making nothing but MemoryCell. A cell beyond the
        // model's list gets a default MemoryGridCell, so it keeps no colour or tappable flag from
        // an earlier round.
        static_cast<MemoryCell*>(grid->cells()[i])
            ->set(i < cells.size() ? cells[i] : MemoryGridCell{});
    }
    auto* check = body->findChild<QPushButton*>(QStringLiteral("cq02Check"));
    check->setText(buttonText(qs(model.checkLabel())));
    // Hides the whole row rather than the button alone, so that the row's 12 px bottom margin goes
    // with it.
    body->findChild<QWidget*>(QStringLiteral("cq02CheckRow"))->setVisible(model.showsCheck());
}

// CQ03 ------------------------------------------------------------------------------------

Cq03FragmentsStage::Cq03FragmentsStage(Cq03FragmentsStageInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    page_ = new StagePage(QStringLiteral("cq03"), Qt::AlignHCenter, inputs_.footer, this);
    level_ = plainLabel(page_, QStringLiteral("cq03Level"),
                        QStringLiteral("color: rgba(255, 255, 255, 138); font-size: 12px;"));
    goal_ = plainLabel(page_, QStringLiteral("cq03Goal"),
                       QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 12px;"));
    statusBox_ = plainLabel(page_, QStringLiteral("cq03StatusBox"), QString());
    level_->setContentsMargins(16, 0, 16, 0);
    goal_->setContentsMargins(16, 4, 16, 0);
    page_->addHeader(level_);
    page_->addHeader(goal_);
    auto* boxRow = paddedRow(page_, QStringLiteral("cq03StatusRow"), 16, 6, 16, 0, {statusBox_});
    page_->addHeader(boxRow);

    rotate_ =
        stageButton(ButtonKind::outlined, QStringLiteral("cq03Rotate"), IconId::refresh, page_);
    check_ = stageButton(ButtonKind::filled, QStringLiteral("cq03Check"), IconId::check, page_);
    // Rotate and check belong to the page and not to a body, so they are connected once here and
    // read inputs_ when clicked.
    connect(rotate_, &QPushButton::clicked, this, [this] {
        if (inputs_.onRotate) {
            later(this, inputs_.onRotate);
        }
    });
    connect(check_, &QPushButton::clicked, this, [this] {
        if (inputs_.onCheck) {
            later(this, inputs_.onCheck);
        }
    });
    buttons_ = paddedRow(page_, QStringLiteral("cq03Buttons"), 16, 0, 16, 12, {rotate_, check_});
    // These buttons sit outside the body and would stay on screen beside a hint or done text,
    // which is why rebuild shows them only during play.
    page_->addBelowBody(buttons_);
    setUpStage(this, QStringLiteral("cq03Stage"), page_);
    rebuild();
}

Cq03FragmentsStage::~Cq03FragmentsStage() = default;

void Cq03FragmentsStage::rebuild() {
    const Cq03StageModel model(inputs_.session, inputs_.isRussian);
    page_->setTitle(model.title());
    setLine(level_, model.levelLine());
    setLine(goal_, model.goalLine());
    const auto box = model.statusBox();
    // The parent is the cq03StatusRow made by paddedRow; hiding it also removes the 6 px margin
    // above the label.
    statusBox_->parentWidget()->setVisible(box.has_value());
    if (box) {
        statusBox_->setText(qs(box->text));
        statusBox_->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 8px;"
                           " padding: 8px 12px; color: %3; font-size: 13px; font-weight: 600;")
                .arg(rgbaCss(box->fill), rgbaCss(box->border), rgbaCss(box->textColor)));
    }
    const bool play = model.body() == MemoryFragmentBody::play;
    buttons_->setVisible(play);
    rotate_->setEnabled(model.rotateEnabled());
    rotate_->setText(buttonText(qs(model.rotateLabel())));
    check_->setText(buttonText(qs(model.checkLabel())));
    // Equal halves while both labels fit; a longer label takes what it needs rather than being
    // cut.
    for (QPushButton* button : {rotate_, check_}) {
        // Must follow setText, since the size hint depends on the label. paddedRow makes the
        // layout ignore size hints, and an explicit minimum width still counts. With 250 px inside
        // the margins and a gap of 12, equal shares are 119 each; if the labels need 90 and 140,
        // the buttons get 98 and 140.
        button->setMinimumWidth(button->sizeHint().width());
    }
    switch (model.body()) {
        case MemoryFragmentBody::hint:
            page_->textBody(kHint, model.bodyText(), false);
            return;
        case MemoryFragmentBody::done:
            page_->textBody(kDone, model.bodyText(), true);
            return;
        case MemoryFragmentBody::play:
            break;
    }
    // For this stage the play body is the grid itself, so the cast depends on the builder
    // returning a SquareGrid.
    auto* grid = static_cast<SquareGrid*>(page_->body(kPlay, [this](QWidget* parent) {
        auto onTap = inputs_.onTapCell;
        return new SquareGrid(
            QStringLiteral("cq03Grid"), 6, 16,
            [onTap, this](int i, QWidget* gridParent) {
                auto* cell = new FragmentCellView(gridParent);
                cell->setObjectName(QStringLiteral("cq03Cell%1").arg(i));
                forwardTaps(cell, i, onTap, this);
                return cell;
            },
            parent);
    }));
    const auto cells = model.cells();
    // One cell per entry of the order; a layout that is not square still shows every piece on
    // the smallest square that holds them.
    int n = std::max(1, model.gridN());
    // With gridN 2 and 6 cells, 4 is less than 6, so n becomes 3; 9 holds them and the loop stops.
    // Growth ends at 12 a side.
    while (n * n < static_cast<int>(cells.size()) && n < 12) {
        ++n;
    }
    grid->setSide(n);
    for (std::size_t i = 0; i < grid->cells().size(); ++i) {
        auto* view = static_cast<FragmentCellView*>(grid->cells()[i]);
        // Squares left over, three in the case of 6 cells on a side of 3, are hidden. Visibility
        // is set in both directions because a later rebuild may need the same cell again.
        view->setVisible(i < cells.size());
        if (i < cells.size()) {
            view->set(cells[i]);
        }
    }
}

}  // namespace korvalt
