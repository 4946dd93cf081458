/*
 * Shows three symbol exercises (CQ08, CQ09 and CQ10), each a stage widget around one frame with a
 * title, lines, a body and a footer. A rebuild() makes a short-lived model from the session and
 * pushes its texts and cells into the frame, whose body is a text or the stage's play widget. The
 * play widgets reuse their tiles while the grid size or the codes stay the same. Taps travel the
 * other way: tile, container, stageLater() and then the callback in the stage's inputs. CQ09 also
 * runs a countdown, whose ticks redraw the stage without synchronising the timer again.
 */
#include "app/views/isom_grid_stages.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/view_models/isom_grid_stage_models.h"
#include "app/view_models/memorise_countdown.h"
#include "app/views/cognitive_stage_frame.h"
#include "app/views/elided_lines.h"
#include "app/views/isom_symbol_thumb.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace isom_grid_detail {

// Title, up to two status lines, the body and the footer, on the stage's dark page.
class StageFrame final : public CognitiveStageFrame {
  public:
    StageFrame(const QString& prefix, QWidget* footer, QWidget* parent)
        : CognitiveStageFrame(prefix, {QStringLiteral("Prompt"), QStringLiteral("Status")},
                              QMargins(12, 8, 12, 8), QMargins(), footer, parent) {}
};

namespace {

// Bodies of the frame, keyed so a rebuild keeps what it can.
enum BodyKind { kHint = 0, kDone = 1, kPlay = 2 };

QString stageStyle(const QString& name) {
    // arg() binds to the middle literal alone, so the styles before and after it take the name
    // themselves. The scroll areas and their content widgets are made transparent to let the dark
    // page show through.
    return darkStagePageStyle(name) +
           QStringLiteral(
               "QWidget#%1 QScrollArea { background: transparent; border: none; }"
               "QWidget#%1 QScrollArea > QWidget > QWidget { background: transparent; }"
               "QPushButton#cq09Check { min-height: 36px; border-radius: 18px;"
               " padding: 0 24px; font-weight: 600; background-color: #8FD9AE;"
               " color: #0B2A1A; border: none; }")
               .arg(name) +
           darkPageScrollBarStyle(name);
}

void setUpStage(QWidget* stage, const QString& name) {
    setUpCognitiveStage(stage, name, stageStyle(name));
}

// A square tile holding one symbol picture on a coloured ground; blank when it has no code.
class SymbolTile final : public QAbstractButton {
  public:
    SymbolTile(IsomSymbolPictures& pictures, double pictureSize, bool showCode, bool lightPanel,
               QWidget* parent)
        : QAbstractButton(parent),
          pictures_(pictures),
          pictureSize_(pictureSize),
          showCode_(showCode),
          lightPanel_(lightPanel) {}

    // Only a changed code replaces the picture; a new colour or tappable state just repaints. A
    // tile that is not tappable stays enabled and still emits clicked, so the owner has to test
    // tappable() where it matters.
    void set(const std::optional<std::string>& code, std::uint32_t color, bool tappable) {
        color_ = color;
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        tappable_ = tappable;
        if (code != code_) {
            code_ = code;
            delete thumb_;
            thumb_ = nullptr;
            if (code_) {
                thumb_ =
                    new IsomSymbolThumb(pictures_, *code_, true, pictureSize_, showCode_, this);
                // The picture covers the middle of the tile; without this it could take the mouse
                // press and the button would not be clicked.
                thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
                // A child added to a visible parent stays hidden until shown, and a tile that
                // keeps its size gets no resize event, so the picture is placed by hand.
                thumb_->show();
                placeThumb();
            }
        }
        update();
    }
    bool tappable() const { return tappable_; }
    const std::optional<std::string>& code() const { return code_; }

  protected:
    void resizeEvent(QResizeEvent*) override { placeThumb(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(ground, QColor::fromRgba(color_));
        if (code_ && lightPanel_) {
            const double side = pictureSize_ + 6;
            const QRectF panel((width() - side) / 2.0, (height() - side) / 2.0, side, side);
            QPainterPath path;
            path.addRoundedRect(panel, 4, 4);
            p.fillPath(path, QColor(0xEC, 0xEF, 0xF1));
        }
    }

  private:
    void placeThumb() {
        if (thumb_ != nullptr) {
            thumb_->move((width() - thumb_->width()) / 2, (height() - thumb_->height()) / 2);
        }
    }

    IsomSymbolPictures& pictures_;
    double pictureSize_;
    bool showCode_;
    bool lightPanel_;
    std::optional<std::string> code_;
    std::uint32_t color_ = kIsomGridCellPlain;
    bool tappable_ = false;
    IsomSymbolThumb* thumb_ = nullptr;
};

// The N × N grid of CQ09 and CQ10: a square that fits the body and does not scroll. Cells are
// updated in place; they are made anew only when N changes.
class SymbolGrid final : public QWidget {
  public:
    SymbolGrid(IsomSymbolPictures& pictures, const QString& prefix,
               std::function<void(int)> onTapCell, QWidget* parent)
        : QWidget(parent), pictures_(pictures), prefix_(prefix), onTapCell_(std::move(onTapCell)) {
        setObjectName(prefix + QStringLiteral("Grid"));
        setMinimumSize(120, 120);
    }

    void setCells(int n, const std::vector<IsomGridCell>& cells) {
        // With n unchanged the tiles stay and only their contents are set below, so the redraws of
        // a countdown make no new tiles.
        if (n != n_) {
            qDeleteAll(tiles_);
            tiles_.clear();
            n_ = n;
            for (int i = 0; i < n * n; ++i) {
                auto* tile = new SymbolTile(pictures_, 48, true, true, this);
                tile->setObjectName(prefix_ + QStringLiteral("Cell%1").arg(i));
                connect(tile, &QAbstractButton::clicked, this, [this, tile, i] {
                    if (tile->tappable() && onTapCell_) {
                        // The handler is handed to stageLater() instead of being run inside the
                        // tile's own signal: a handler that leads to another n would delete the
                        // tile that is still emitting. It is copied, so the call does not depend
                        // on the tile.
                        stageLater(this, [onTap = onTapCell_, i] { onTap(i); });
                    }
                });
                tile->show();
                tiles_.push_back(tile);
            }
            // The new tiles need positions now, as the grid itself has not been resized.
            place();
        }
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            // A list shorter than n * n leaves the remaining tiles with a default cell, and
            // entries beyond n * n are ignored.
            const IsomGridCell cell = i < cells.size() ? cells[i] : IsomGridCell{};
            tiles_[i]->set(cell.code, cell.color, cell.tappable);
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    void place() {
        // Before the first setCells() n_ is 0, and the division below would fail.
        if (n_ <= 0) {
            return;
        }
        constexpr int kGap = 6;
        const int side = std::min(width(), height());
        // In a 320 by 400 widget with n = 4 the gaps take 18, so a cell is 302 / 4 = 75 and the
        // grid uses 318, placed at (1, 41). Centring on the used size spreads the pixels lost to
        // rounding. The floor of 1 keeps a cell from vanishing in a very small widget.
        const int cell = std::max(1, (side - (n_ - 1) * kGap) / n_);
        const int used = n_ * cell + (n_ - 1) * kGap;
        const int left = (width() - used) / 2;
        const int top = (height() - used) / 2;
        for (int i = 0; i < static_cast<int>(tiles_.size()); ++i) {
            tiles_[i]->setGeometry(left + (i % n_) * (cell + kGap), top + (i / n_) * (cell + kGap),
                                   cell, cell);
        }
    }

    IsomSymbolPictures& pictures_;
    QString prefix_;
    std::function<void(int)> onTapCell_;
    int n_ = 0;
    std::vector<SymbolTile*> tiles_;
};

// The CQ08 legend: one column per category, headed by its name, one 64 × 64 tile per symbol;
// it scrolls both ways.
class LegendTable final : public QScrollArea {
  public:
    LegendTable(IsomSymbolPictures& pictures, std::function<void(const std::string&)> onTapCode,
                QWidget* parent)
        : QScrollArea(parent), pictures_(pictures), onTapCode_(std::move(onTapCode)) {
        setObjectName(QStringLiteral("cq08Legend"));
        setFrameShape(QFrame::NoFrame);
        // The table keeps its own size, and the area scrolls when it is larger than the view.
        setWidgetResizable(false);
    }

    void setColumns(const std::vector<IsomLegendColumn>& columns) {
        // Unchanged columns keep the table and with it the scroll position.
        if (columns == columns_) {
            return;
        }
        columns_ = columns;
        auto* table = new QWidget;
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(6);
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            auto* heading = stagePlainLabel(table, QStringLiteral("cq08Heading%1").arg(c));
            heading->setWordWrap(false);
            heading->setFixedWidth(72);
            heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            QFont f = heading->font();
            f.setPixelSize(11);
            heading->setFont(f);
            // The label shows at most two lines, 72 wide, cut with the font just set; the tooltip
            // keeps the whole heading.
            heading->setText(elideToLines(qs(columns[c].heading), f, 72, 2));
            heading->setToolTip(qs(columns[c].heading));
            grid->addWidget(heading, 0, c, Qt::AlignHCenter | Qt::AlignTop);
            for (int r = 0; r < static_cast<int>(columns[c].codes.size()); ++r) {
                const auto& code = columns[c].codes[r];
                if (!code) {
                    // A blank of the tile's size keeps the row's height even when no column has a
                    // symbol there.
                    auto* gap = new QWidget(table);
                    gap->setObjectName(QStringLiteral("cq08Empty%1_%2").arg(c).arg(r));
                    gap->setFixedSize(64, 64);
                    grid->addWidget(gap, r + 1, c, Qt::AlignHCenter);
                    continue;
                }
                auto* tile = new SymbolTile(pictures_, 56, false, false, table);
                tile->setObjectName(QStringLiteral("cq08Tile_") + qs(*code));
                tile->setFixedSize(64, 64);
                // The ground is the same light colour as the panel a tile can draw, so these tiles
                // need no panel.
                tile->set(code, 0xFFECEFF1, true);
                // The code is captured by value: `code` refers into the caller's list, which may
                // be gone by the time of a tap.
                connect(tile, &QAbstractButton::clicked, this, [this, c = *code] {
                    if (onTapCode_) {
                        stageLater(this, [onTap = onTapCode_, c] { onTap(c); });
                    }
                });
                grid->addWidget(tile, r + 1, c, Qt::AlignHCenter);
            }
        }
        // The area leaves the table's size alone, so the table takes its full size first.
        // setWidget() then deletes the previous table together with its tiles.
        table->adjustSize();
        setWidget(table);
    }

  private:
    IsomSymbolPictures& pictures_;
    std::function<void(const std::string&)> onTapCode_;
    std::vector<IsomLegendColumn> columns_;
};

// The CQ09 tray: one tile per code, the selected one green; it scrolls sideways.
class TrayRow final : public QScrollArea {
  public:
    TrayRow(IsomSymbolPictures& pictures, std::function<void(const std::string&)> onSelect,
            QWidget* parent)
        : QScrollArea(parent), pictures_(pictures), onSelect_(std::move(onSelect)) {
        setObjectName(QStringLiteral("cq09Tray"));
        setFrameShape(QFrame::NoFrame);
        setFixedHeight(72);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* row = new QWidget;
        layout_ = new QHBoxLayout(row);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(8);
        layout_->addStretch(1);
        setWidget(row);
        setWidgetResizable(true);
    }

    void setTiles(const std::vector<IsomTrayTile>& tiles) {
        std::vector<std::string> codes;
        for (const auto& t : tiles) {
            codes.push_back(t.code);
        }
        // Selecting a tile changes only its colour, so comparing the codes keeps the tiles, and
        // the scroll position, through a selection.
        if (codes != codes_) {
            qDeleteAll(tiles_);
            tiles_.clear();
            codes_ = codes;
            for (const auto& code : codes) {
                auto* tile = new SymbolTile(pictures_, 52, true, false, widget());
                tile->setObjectName(QStringLiteral("cq09Tray_") + qs(code));
                tile->setFixedSize(64, 64);
                connect(tile, &QAbstractButton::clicked, this, [this, code] {
                    if (onSelect_) {
                        stageLater(this, [onSelect = onSelect_, code] { onSelect(code); });
                    }
                });
                // Inserts before the closing stretch, so the tiles stay in order at the left: the
                // first goes to index 0, the second to 1.
                layout_->insertWidget(layout_->count() - 1, tile);
                tiles_.push_back(tile);
            }
        }
        // After the step above tiles_ has one entry for each code in the same order, so the index
        // fits both lists.
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles_[i]->set(tiles[i].code, tiles[i].color, true);
        }
    }

  private:
    IsomSymbolPictures& pictures_;
    std::function<void(const std::string&)> onSelect_;
    QHBoxLayout* layout_;
    std::vector<std::string> codes_;
    std::vector<SymbolTile*> tiles_;
};

// CQ09's play body: the grid and, while reproducing, the tray and Check.
class SetReproduceBody final : public QWidget {
  public:
    SetReproduceBody(IsomSymbolPictures& pictures, const Cq09SetReproduceStageInputs& inputs,
                     QWidget* parent)
        : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // The callbacks are copied from the inputs when the body is made, so a later change to the
        // inputs does not reach a body that already exists.
        grid_ = new SymbolGrid(pictures, QStringLiteral("cq09"), inputs.onTapCell, this);
        // The grid alone stretches, so it takes over the room of the tray and the button while
        // they are hidden.
        layout->addWidget(grid_, 1);
        tray_ = new TrayRow(pictures, inputs.onSelectTray, this);
        layout->addWidget(tray_);
        check_ = new QPushButton(this);
        check_->setObjectName(QStringLiteral("cq09Check"));
        connect(check_, &QPushButton::clicked, this, [this, onCheck = inputs.onCheck] {
            if (onCheck) {
                stageLater(this, onCheck);
            }
        });
        layout->addWidget(check_, 0, Qt::AlignRight);
    }

    void update(const Cq09StageModel& model) {
        grid_->setCells(model.n(), model.cells());
        const bool reproducing = model.reproducing();
        tray_->setVisible(reproducing);
        tray_->setTiles(model.tray());
        check_->setVisible(reproducing);
        check_->setText(buttonText(qs(model.checkLabel())));
    }

  private:
    SymbolGrid* grid_;
    TrayRow* tray_;
    QPushButton* check_;
};

}  // namespace

}  // namespace isom_grid_detail

using namespace isom_grid_detail;

// CQ08 ------------------------------------------------------------------------------------

Cq08LegendFindStage::Cq08LegendFindStage(Cq08LegendFindStageInputs inputs,
                                         IsomSymbolPictures& pictures, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), pictures_(pictures) {
    // setUpStage() has to come first, because the next lines add the frame to the layout and
    // nothing else in the constructor makes one.
    setUpStage(this, QStringLiteral("cq08Stage"));
    frame_ = new StageFrame(QStringLiteral("cq08"), inputs_.footer, this);
    layout()->addWidget(frame_);
    rebuild();
}

Cq08LegendFindStage::~Cq08LegendFindStage() = default;

void Cq08LegendFindStage::rebuild() {
    const Cq08StageModel model(inputs_.session, inputs_.isRussian);
    frame_->setTitle(model.title());
    frame_->setLine(0, model.promptLine());
    frame_->setLine(1, std::nullopt);
    switch (model.body()) {
        case IsomGridBody::hint:
            frame_->textBody(kHint, model.bodyText(), false);
            break;
        case IsomGridBody::done:
            frame_->textBody(kDone, model.bodyText(), true);
            break;
        case IsomGridBody::play: {
            // The cast holds because kPlay stands for a LegendTable wherever this stage uses it; a
            // second play widget would need a key of its own.
            auto* legend = static_cast<LegendTable*>(frame_->body(kPlay, [&](QWidget* parent) {
                return new LegendTable(pictures_, inputs_.onTapCode, parent);
            }));
            legend->setColumns(model.legendColumns());
            break;
        }
    }
}

// CQ09 ------------------------------------------------------------------------------------

Cq09SetReproduceStage::Cq09SetReproduceStage(Cq09SetReproduceStageInputs inputs,
                                             IsomSymbolPictures& pictures, Timers& timers,
                                             QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      pictures_(pictures),
      countdown_(std::make_unique<MemoriseCountdown>(timers, [this] { redraw(); })) {
    // The countdown exists before the frame, and its callback draws into the frame. That works
    // because the countdown is first given work in rebuild(), after frame_ is set.
    setUpStage(this, QStringLiteral("cq09Stage"));
    frame_ = new StageFrame(QStringLiteral("cq09"), inputs_.footer, this);
    layout()->addWidget(frame_);
    rebuild();
}

Cq09SetReproduceStage::~Cq09SetReproduceStage() {
    // No tick may reach the frame once destruction has begun.
    countdown_.reset();
}

int Cq09SetReproduceStage::remainingMs() const {
    return countdown_->remainingMs();
}

void Cq09SetReproduceStage::rebuild() {
    const auto* session = inputs_.session;
    // A stage without a session still needs an n, and takes the first size.
    const int n = session != nullptr ? session->n() : IsomSetReproduceSession::kFirstN;
    // The countdown is synchronised before the redraw, which reads the remaining time from it.
    // Ticks call redraw() directly and so leave the countdown as it is.
    countdown_->sync(Cq09StageModel::memorising(session), n, cq09MemoriseMs(n));
    redraw();
}

void Cq09SetReproduceStage::redraw() {
    // Each tick makes a new model with the time left, and the title, the status line and the body
    // are taken from it.
    const Cq09StageModel model(inputs_.session, inputs_.isRussian, countdown_->remainingMs());
    frame_->setTitle(model.title());
    frame_->setLine(0, model.statusLine());
    frame_->setLine(1, std::nullopt);
    switch (model.body()) {
        case IsomGridBody::hint:
            frame_->textBody(kHint, model.bodyText(), false);
            break;
        case IsomGridBody::done:
            frame_->textBody(kDone, model.bodyText(), true);
            break;
        case IsomGridBody::play: {
            auto* body = static_cast<SetReproduceBody*>(frame_->body(kPlay, [&](QWidget* parent) {
                return new SetReproduceBody(pictures_, inputs_, parent);
            }));
            body->update(model);
            break;
        }
    }
}

// CQ10 ------------------------------------------------------------------------------------

Cq10FindByDescStage::Cq10FindByDescStage(Cq10FindByDescStageInputs inputs,
                                         IsomSymbolPictures& pictures, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), pictures_(pictures) {
    setUpStage(this, QStringLiteral("cq10Stage"));
    frame_ = new StageFrame(QStringLiteral("cq10"), inputs_.footer, this);
    layout()->addWidget(frame_);
    rebuild();
}

Cq10FindByDescStage::~Cq10FindByDescStage() = default;

void Cq10FindByDescStage::rebuild() {
    const Cq10StageModel model(inputs_.session, inputs_.isRussian);
    frame_->setTitle(model.title());
    frame_->setLine(0, model.promptLine());
    frame_->setLine(1, model.statusLine());
    switch (model.body()) {
        case IsomGridBody::hint:
            frame_->textBody(kHint, model.bodyText(), false);
            break;
        case IsomGridBody::done:
            frame_->textBody(kDone, model.bodyText(), true);
            break;
        case IsomGridBody::play: {
            // The same grid class as in CQ09, without a tray or a button; the cq10 prefix keeps
            // the object names of the two apart, as in cq10Cell0.
            auto* grid = static_cast<SymbolGrid*>(frame_->body(kPlay, [&](QWidget* parent) {
                return new SymbolGrid(pictures_, QStringLiteral("cq10"), inputs_.onTapCell, parent);
            }));
            grid->setCells(model.n(), model.cells());
            break;
        }
    }
}

}  // namespace korvalt
