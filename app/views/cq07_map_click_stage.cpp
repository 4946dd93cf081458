/*
 * Shows a grid of coloured, clickable cells under a status line and a row of action buttons. The
 * constructor builds the widgets once and ends with a first rebuild; later calls to rebuild read
 * the session through a fresh Cq07StageModel and write texts, visibility, grid side and cells into
 * those same widgets. A click changes nothing here by itself: it goes through `later` to a
 * callback from the inputs, and its effect on the session shows at the next rebuild.
 */
#include "app/views/cq07_map_click_stage.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/view_models/cq07_stage_model.h"
#include "app/views/cognitive_stage_page.h"
#include "app/views/sheet_style.h"

namespace korvalt {

using namespace cognitive_stage;

namespace {

// One cell of the grid: its colour and its number in small faint type.
class MapClickCell final : public QAbstractButton {
  public:
    explicit MapClickCell(QWidget* parent) : QAbstractButton(parent), color_(this, 200) {
        setCursor(Qt::PointingHandCursor);
    }
    // Keeps the whole cell and not just its look, as the click handler reads the grid point from
    // it.
    void set(const Cq07Cell& cell) {
        cell_ = cell;
        color_.set(cell.color);
        setText(qs(cell.label));
    }
    const Cq07Cell& cell() const { return cell_; }

  protected:
    // QAbstractButton leaves all painting to its subclass. The number is white at alpha 138 of
    // 255, about 54 percent, so the cell's colour shows through it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_.current());
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255, 138));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    Cq07Cell cell_;
    ColorFade color_;
};

}  // namespace

Cq07MapClickStage::Cq07MapClickStage(Cq07MapClickStageInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    page_ = new StagePage(QStringLiteral("cq07"), Qt::AlignLeft, inputs_.footer, this);
    status_ = plainLabel(page_, QStringLiteral("cq07Status"),
                         QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 13px;"),
                         Qt::AlignLeft | Qt::AlignVCenter);
    status_->setContentsMargins(16, 2, 16, 2);
    page_->addHeader(status_);

    undo_ = stageButton(ButtonKind::text, QStringLiteral("cq07Undo"), std::nullopt, page_);
    seal_ = stageButton(ButtonKind::filled, QStringLiteral("cq07Seal"), std::nullopt, page_);
    run_ = stageButton(ButtonKind::filled, QStringLiteral("cq07Run"), IconId::play, page_);
    // Takes a pointer to a member of the inputs, so one lambda serves all three buttons and finds
    // the callback at the moment of the click. An empty callback is skipped, since calling it
    // would throw std::bad_function_call.
    const auto forward = [this](QPushButton* button,
                                std::function<void()> Cq07MapClickStageInputs::*action) {
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (inputs_.*action) {
                later(this, inputs_.*action);
            }
        });
    };
    forward(undo_, &Cq07MapClickStageInputs::onUndo);
    forward(seal_, &Cq07MapClickStageInputs::onSeal);
    forward(run_, &Cq07MapClickStageInputs::onStartRun);
    buttons_ = new QWidget(page_);
    buttons_->setObjectName(QStringLiteral("cq07Buttons"));
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(16, 4, 16, 0);
    row->setSpacing(12);
    row->addWidget(undo_);
    row->addWidget(seal_);
    row->addWidget(run_);
    row->addStretch(1);
    page_->addHeader(buttons_);

    // Square cells that fit both ways: every cell stays in view, as the grid does not scroll.
    auto onTap = inputs_.onTapCell;
    grid_ = new SquareGrid(
        QStringLiteral("cq07Grid"), 3, 12,
        [onTap, this](int i, QWidget* gridParent) {
            auto* cell = new MapClickCell(gridParent);
            cell->setObjectName(QStringLiteral("cq07Cell%1").arg(i));
            QObject::connect(cell, &QAbstractButton::clicked, cell, [this, cell, i, onTap] {
                if (onTap) {
                    // The point is copied at the click: a rebuild that comes before the delayed
                    // call may give this cell another one.
                    const double x = cell->cell().x;
                    const double y = cell->cell().y;
                    later(this, [onTap, i, x, y] { onTap(i, x, y); });
                }
            });
            return cell;
        },
        page_);
    page_->body(0, [this](QWidget*) { return grid_; });
    setUpStage(this, QStringLiteral("cq07Stage"), page_);
    // Must come last, as it writes to the page, status line, buttons and grid made above.
    rebuild();
}

Cq07MapClickStage::~Cq07MapClickStage() = default;

void Cq07MapClickStage::rebuild() {
    // The session is held by a plain pointer, so it must stay alive for as long as rebuild can be
    // called.
    const Cq07StageModel model(inputs_.session, inputs_.isRussian, inputs_.gridSize);
    page_->setTitle(model.title());
    status_->setText(qs(model.statusLine()));
    undo_->setVisible(model.showsUndo());
    seal_->setVisible(model.showsSeal());
    run_->setVisible(model.showsRun());
    undo_->setText(buttonText(qs(model.undoLabel())));
    seal_->setText(buttonText(qs(model.sealLabel())));
    run_->setText(buttonText(qs(model.runLabel())));
    // With no button to show, the row goes too, and its 4 px top margin with it.
    buttons_->setVisible(model.showsUndo() || model.showsSeal() || model.showsRun());
    grid_->setSide(model.gridSize());
    const auto cells = model.cells();
    // Stops at the shorter of the two lists, so neither is read past its end. The cast holds
    // because the grid's factory makes nothing but MapClickCell.
    for (std::size_t i = 0; i < grid_->cells().size() && i < cells.size(); ++i) {
        static_cast<MapClickCell*>(grid_->cells()[i])->set(cells[i]);
    }
}

}  // namespace korvalt
