#include "app/views/cq01_quiz_stage.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

#include "app/view_models/cq01_stage_model.h"
#include "app/views/elided_lines.h"
#include "app/views/icons.h"
#include "app/views/isom_symbol_thumb.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// Tiles keep their 0.85 shape but stop growing here, so a wide window does not turn four
// symbols into four posters.
constexpr int kMaxTileWidth = 136;
constexpr int kTileGap = 8;
// A tile holds its picture and two lines of name; its margins give way first on a low screen.
constexpr int kTileNameLines = 2 * 17;
constexpr int kMinTileHeight = static_cast<int>(kCq01TilePicture) + kTileNameLines + 3 * 4;

QString stageStyle() {
    return QStringLiteral(
               "QWidget#cq01Stage { background-color: #121212; }"
               "QWidget#cq01Stage QLabel { color: #FFFFFF; background: transparent; }"
               "QWidget#cq01Stage QLabel[secondary=\"true\"] { color: #B0BEC5; }"
               "QWidget#cq01Stage QScrollArea { background: transparent; border: none; }"
               "QWidget#cq01Stage QScrollArea > QWidget > QWidget { background: transparent; }"
               "QPushButton[chip=\"true\"] { min-height: 32px; border-radius: 16px; padding: 0 "
               "18px;"
               " color: #E0E0E0; border: 1px solid #5F6B66; background: transparent; }"
               "QPushButton[chip=\"true\"][selected=\"true\"] { color: #0B2A1A;"
               " background-color: #8FD9AE; border: none; font-weight: 600; }"
               "QPushButton[row=\"true\"] { text-align: left; min-height: 40px; padding: 0 12px;"
               " color: #FFFFFF; background-color: #263238; border: none; border-radius: 8px; }"
               "QPushButton[row=\"true\"]:hover { background-color: #37474F; }"
               "QPushButton[row=\"true\"]:disabled { color: #6B7A80; background-color: #1C2428; }"
               "QPushButton[dontKnow=\"true\"] { color: #FFA726; }"
               "QPushButton#cq01Check { min-height: 38px; border-radius: 19px; padding: 0 24px;"
               " font-weight: 600; background-color: #8FD9AE; color: #0B2A1A; border: none; }"
               "QPushButton#cq01Check:disabled { background-color: #2C3A33; color: #6F8378; }") +
           darkPageScrollBarStyle(QStringLiteral("cq01Stage"));
}

QLabel* label(const QString& text, QWidget* parent, const QString& name = QString()) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!name.isEmpty()) {
        l->setObjectName(name);
    }
    return l;
}

// A choice chip: label, selected flag, action.
class ModeChip final : public QPushButton {
  public:
    ModeChip(const Cq01ModeChip& chip, std::function<void(IsomQuizMode)> onTap, QWidget* parent)
        : QPushButton(buttonText(qs(chip.label)), parent) {
        setObjectName(chip.mode == IsomQuizMode::mcq ? QStringLiteral("cq01ChipMcq")
                                                     : QStringLiteral("cq01ChipMatching"));
        setProperty("chip", true);
        setProperty("selected", chip.selected);
        setCursor(Qt::PointingHandCursor);
        connect(
            this, &QPushButton::clicked, this,
            [onTap = std::move(onTap), mode = chip.mode] {
                if (onTap) {
                    onTap(mode);
                }
            },
            Qt::QueuedConnection);
    }
};

QPushButton* rowButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(buttonText(text), parent);
    b->setProperty("row", true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Multiple choice: the picture card and the names, side by side from 560 px of width, else the
// card above the names.
class McqBody final : public QWidget {
  public:
    McqBody(const Cq01StageModel& model, IsomQuizSession& session,
            const Cq01QuizStageInputs& inputs, IsomSymbolPictures& pictures, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("cq01Mcq"));
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(16);

        card_ = new QFrame(this);
        card_->setObjectName(QStringLiteral("cq01Card"));
        card_->setStyleSheet(
            QStringLiteral("QFrame#cq01Card { background-color: #ECEFF1;"
                           " border-radius: 12px; }"
                           "QFrame#cq01Card QLabel { color: #37474F; }"));
        auto* cardLayout = new QVBoxLayout(card_);
        cardLayout->setContentsMargins(12, 10, 12, 12);
        cardLayout->setSpacing(8);
        category_ = label(qs(model.currentCategory()), card_, QStringLiteral("cq01Category"));
        category_->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(category_);
        thumb_ = new IsomSymbolThumb(pictures, model.currentCode(), true, 120, true, card_);
        cardLayout->addWidget(thumb_, 0, Qt::AlignHCenter);
        layout_->addWidget(card_, 0, Qt::AlignTop);

        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("cq01Choices"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* column = new QWidget(scroll);
        auto* choices = new QVBoxLayout(column);
        choices->setContentsMargins(0, 0, 0, 0);
        choices->setSpacing(6);
        auto* heading = label(qs(model.choicesHeading()), column);
        heading->setProperty("secondary", true);
        choices->addWidget(heading);
        int n = 0;
        for (const auto& name : session.shuffledChoicesForCurrent(inputs.isRussian)) {
            auto* b = rowButton(qs(name), column);
            b->setObjectName(QStringLiteral("cq01Choice%1").arg(n++));
            connect(
                b, &QPushButton::clicked, this,
                [onPick = inputs.onPickName, name] {
                    if (onPick) {
                        onPick(name);
                    }
                },
                Qt::QueuedConnection);
            choices->addWidget(b);
        }
        auto* dontKnow = rowButton(qs(model.dontKnowLabel()), column);
        dontKnow->setObjectName(QStringLiteral("cq01DontKnow"));
        dontKnow->setProperty("dontKnow", true);
        dontKnow->setIcon(makeIcon(IconId::help, QColor::fromRgba(kCq01DontKnowColor)));
        connect(
            dontKnow, &QPushButton::clicked, this,
            [onDontKnow = inputs.onDontKnow] {
                if (onDontKnow) {
                    onDontKnow();
                }
            },
            Qt::QueuedConnection);
        choices->addWidget(dontKnow);
        choices->addStretch(1);
        scroll->setWidget(column);
        layout_->addWidget(scroll, 1);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const auto fit = cq01McqLayout(width(), height());
        const bool side = fit.arrangement == Cq01McqArrangement::sideBySide;
        layout_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        layout_->setAlignment(card_, side ? Qt::AlignTop : Qt::AlignHCenter);
        thumb_->setPictureSize(fit.pictureSize);
        const int cardWidth = static_cast<int>(std::lround(fit.pictureSize)) + 24;
        card_->setFixedWidth(cardWidth);
    }

  private:
    QBoxLayout* layout_;
    QFrame* card_;
    QLabel* category_;
    IsomSymbolThumb* thumb_;
};

// One symbol of the matching batch: its picture and the name paired with it, in the colour of
// its state.
class MatchTile final : public QAbstractButton {
  public:
    MatchTile(const Cq01MatchTile& tile, IsomSymbolPictures& pictures, QWidget* parent)
        : QAbstractButton(parent), tile_(tile) {
        setObjectName(QStringLiteral("cq01Tile_") + qs(tile.code));
        setCursor(Qt::PointingHandCursor);
        thumb_ = new IsomSymbolThumb(pictures, tile.code, true, kCq01TilePicture, true, this);
        thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const Cq01MatchTile& tile() const { return tile_; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        thumb_->move((width() - thumb_->width()) / 2, margin(10));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, QColor::fromRgba(tile_.color));
        p.setPen(QColor(255, 255, 255, 40));
        p.drawPath(shape);
        const int top = thumb_->geometry().bottom() + 1 + margin(8);
        const QRect text(8, top, width() - 16, height() - top - 6);
        p.setPen(tile_.paired ? QColor(Qt::white) : QColor(0xB0, 0xBE, 0xC5));
        p.setFont(font());
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                   elideToLines(qs(tile_.name), font(), text.width(), 2));
    }

  private:
    // A margin of at most `wanted` pixels, less when the tile is too low for the full ones.
    int margin(int wanted) const {
        const int spare = height() - thumb_->height() - kTileNameLines;
        return std::clamp(spare / 3, 0, wanted);
    }

    Cq01MatchTile tile_;
    IsomSymbolThumb* thumb_;
};

// The batch grid: tiles of width to height 0.85 in the columns the batch size asks for.
class TileGrid final : public QWidget {
  public:
    TileGrid(int columns, QWidget* parent) : QWidget(parent), columns_(columns) {}
    void add(MatchTile* tile) { tiles_.push_back(tile); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const auto [tileW, tileH] = tileSize(w);
        (void)tileW;
        const int rows = (static_cast<int>(tiles_.size()) + columns_ - 1) / columns_;
        return rows * tileH + std::max(0, rows - 1) * kTileGap;
    }
    QSize sizeHint() const override { return {columns_ * 120, heightForWidth(columns_ * 120)}; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const auto [tileW, tileH] = tileSize(width());
        const int used = columns_ * tileW + (columns_ - 1) * kTileGap;
        const int left = (width() - used) / 2;
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const int row = static_cast<int>(i) / columns_;
            const int col = static_cast<int>(i) % columns_;
            tiles_[i]->setGeometry(left + col * (tileW + kTileGap), row * (tileH + kTileGap), tileW,
                                   tileH);
        }
    }

  private:
    std::pair<int, int> tileSize(int w) const {
        int tileW = std::min(kMaxTileWidth, (w - (columns_ - 1) * kTileGap) / columns_);
        // On a low screen the tiles shrink, keeping their shape, until the whole batch is seen at
        // once, but not below a picture and two lines of name; lower than that the grid scrolls.
        if (const QWidget* view = parentWidget(); view != nullptr && view->height() > 0) {
            const int rows = (static_cast<int>(tiles_.size()) + columns_ - 1) / columns_;
            if (rows > 0) {
                const int fitH = (view->height() - (rows - 1) * kTileGap) / rows;
                const int capH = std::max(fitH, kMinTileHeight);
                tileW = std::min(tileW, static_cast<int>(capH * kCq01TileAspect));
            }
        }
        return {std::max(tileW, 1),
                std::max(1, static_cast<int>(std::lround(tileW / kCq01TileAspect)))};
    }

    int columns_;
    std::vector<MatchTile*> tiles_;
};

// Matching: the hint, the batch grid (three fifths), the names (two fifths) and Check.
class MatchingBody final : public QWidget {
  public:
    MatchingBody(const Cq01StageModel& model, const IsomQuizSession& session,
                 const Cq01QuizStageInputs& inputs, IsomSymbolPictures& pictures, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("cq01Matching"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* hint = label(qs(model.matchingHint()), this, QStringLiteral("cq01MatchHint"));
        hint->setProperty("secondary", true);
        layout->addWidget(hint);

        const auto tiles = model.tiles();
        auto* gridScroll = new QScrollArea(this);
        gridScroll->setObjectName(QStringLiteral("cq01Batch"));
        gridScroll->setWidgetResizable(true);
        gridScroll->setFrameShape(QFrame::NoFrame);
        gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* grid = new TileGrid(cq01BatchColumns(tiles.size()), gridScroll);
        for (const auto& tile : tiles) {
            auto* t = new MatchTile(tile, pictures, grid);
            connect(
                t, &QAbstractButton::clicked, this,
                [onSelect = inputs.onSelectMatch, code = tile.code] {
                    if (onSelect) {
                        onSelect(code);
                    }
                },
                Qt::QueuedConnection);
            grid->add(t);
        }
        gridScroll->setWidget(grid);
        layout->addWidget(gridScroll, 3);

        auto* namesScroll = new QScrollArea(this);
        namesScroll->setObjectName(QStringLiteral("cq01Names"));
        namesScroll->setWidgetResizable(true);
        namesScroll->setFrameShape(QFrame::NoFrame);
        namesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* names = new QWidget(namesScroll);
        auto* namesLayout = new QVBoxLayout(names);
        namesLayout->setContentsMargins(0, 0, 0, 0);
        namesLayout->setSpacing(6);
        const bool enabled = model.nameRowsEnabled();
        const std::string selected = session.selectedMatchCode().value_or("");
        int n = 0;
        for (const auto& name : session.matchNames()) {
            auto* b = rowButton(qs(name), names);
            b->setObjectName(QStringLiteral("cq01Name%1").arg(n++));
            b->setEnabled(enabled);
            connect(
                b, &QPushButton::clicked, this,
                [onPair = inputs.onPairMatch, selected, name] {
                    if (onPair) {
                        onPair(selected, name);
                    }
                },
                Qt::QueuedConnection);
            namesLayout->addWidget(b);
        }
        namesLayout->addStretch(1);
        namesScroll->setWidget(names);
        layout->addWidget(namesScroll, 2);

        auto* check = new QPushButton(buttonText(qs(model.checkLabel())), this);
        check->setObjectName(QStringLiteral("cq01Check"));
        check->setEnabled(model.checkEnabled());
        connect(
            check, &QPushButton::clicked, this,
            [onSubmit = inputs.onSubmitMatch] {
                if (onSubmit) {
                    onSubmit();
                }
            },
            Qt::QueuedConnection);
        layout->addWidget(check, 0, Qt::AlignRight);
    }
};

}  // namespace

Cq01QuizStage::Cq01QuizStage(Cq01QuizStageInputs inputs, IsomSymbolPictures& pictures,
                             QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("cq01Stage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(stageStyle());
    const Cq01StageModel model(inputs_.session, inputs_.preferredMode, inputs_.isRussian);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    auto* title = label(qs(model.title()), this, QStringLiteral("cq01Title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    if (model.body() == Cq01Body::chooser) {
        auto* line = label(qs(model.chooserLine()), this, QStringLiteral("cq01ChooserLine"));
        layout->addWidget(line);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        for (const auto& chip : model.chips()) {
            chips->addWidget(new ModeChip(chip, inputs_.onPreferMode, this));
        }
        chips->addStretch(1);
        layout->addLayout(chips);
        auto* hint = label(qs(model.chooserHint()), this, QStringLiteral("cq01ChooserHint"));
        hint->setProperty("secondary", true);
        layout->addWidget(hint);
        layout->addStretch(1);
    } else {
        auto* status =
            label(qs(model.statusLine().value_or("")), this, QStringLiteral("cq01Status"));
        status->setProperty("secondary", true);
        layout->addWidget(status);
        QWidget* body = nullptr;
        switch (model.body()) {
            case Cq01Body::done: {
                auto* done = label(qs(model.doneText()), this, QStringLiteral("cq01Done"));
                done->setAlignment(Qt::AlignCenter);
                done->setStyleSheet(
                    QStringLiteral("color: #66BB6A; font-size: 18px;"
                                   " font-weight: 600;"));
                body = done;
                break;
            }
            case Cq01Body::mcq:
                body = new McqBody(model, *inputs_.session, inputs_, pictures, this);
                break;
            case Cq01Body::matching:
                body = new MatchingBody(model, *inputs_.session, inputs_, pictures, this);
                break;
            case Cq01Body::empty:
            case Cq01Body::chooser:
                body = new QWidget(this);
                break;
        }
        layout->addWidget(body, 1);
    }
    if (inputs_.footer != nullptr) {
        inputs_.footer->setParent(this);
        layout->addWidget(inputs_.footer);
    }
}

}  // namespace korvalt
