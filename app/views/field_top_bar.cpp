#include "app/views/field_top_bar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/views/compass_dial.h"
#include "app/views/elided_lines.h"
#include "app/views/icons.h"

namespace korvalt {

namespace {

QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A font of `pixels` logical pixels; fractional sizes are kept, so the labels follow the cell
// size smoothly.
QFont barFont(const QWidget& widget, double pixels, QFont::Weight weight) {
    QFont font = widget.font();
    const double dpi = widget.logicalDpiY() > 0 ? widget.logicalDpiY() : 96.0;
    font.setPointSizeF(pixels * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

// The window's names of the cells, which the tests and the tools that drive the window find
// them by.
QString cellName(const TopBarCell& cell) {
    switch (cell.kind) {
        case TopBarCellKind::exit:
            return QStringLiteral("exitCell");
        case TopBarCellKind::back:
            return QStringLiteral("backCell");
        case TopBarCellKind::paral:
            return QStringLiteral("paralCell");
        case TopBarCellKind::next:
            return QStringLiteral("nextCell");
        case TopBarCellKind::exportLog:
            return QStringLiteral("exportCell");
        case TopBarCellKind::cubeCode:
            return QStringLiteral("cubeCode");
        case TopBarCellKind::tool:
            return QStringLiteral("tool%1").arg(cell.actionIndex);
        case TopBarCellKind::settings:
            return QStringLiteral("settingsCell");
        case TopBarCellKind::help:
            return QStringLiteral("helpCell");
        case TopBarCellKind::empty:
            return QStringLiteral("emptyCell");
    }
    return {};
}

}  // namespace

// One cell of the bar, drawn from its TopBarCell. Reused from build to build: a new cell that
// looks the same as the old one changes only the action behind it.
class TopBarCellView : public QWidget {
  public:
    explicit TopBarCellView(QWidget* parent) : QWidget(parent) {}

    void showCell(const TopBarCell& cell, const FieldTopBarLayout& layout) {
        const bool repaint = !cell.looksLike(cell_) || layout.labelFontSize != labelFont_ ||
                             layout.cubeCodeFontSize != cubeFont_ ||
                             layout.cellPixels != cellPixels_;
        cell_ = cell;
        labelFont_ = layout.labelFontSize;
        cubeFont_ = layout.cubeCodeFontSize;
        cellPixels_ = layout.cellPixels;
        if (!repaint) {
            return;
        }
        setObjectName(cellName(cell));
        // What a screen reader says of the cell: its label, or its tooltip for the cells that
        // show only an icon.
        setAccessibleName(text(cell.label.empty() ? cell.tooltip : cell.label));
        setToolTip(text(cell.tooltip));
        // A greyed cell is a disabled widget too, for screen readers and the tools that drive
        // the window; its taps go nowhere either way.
        setEnabled(cell.enabled);
        setCursor(cell.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        updateShownLabel();
        update();
    }

    const TopBarCell& cell() const { return cell_; }

    // A square of the cell size, or wider for a label of more than eight characters; wider
    // too when the cell would have to cut a word of its label, which a narrow window's small
    // cells would otherwise do.
    int preferredWidth() const {
        if (cell_.kind == TopBarCellKind::cubeCode) {
            return cellPixels_;
        }
        const QFont font = barFont(*this, labelFont_, QFont::Bold);
        const QString label = text(cell_.label);
        const double content = cell_.square ? widestWord(label, font) : widestLine(label, font);
        return std::max(cellPixels_,
                        static_cast<int>(std::ceil(content + 2 * kTopBarCellSidePadding + 2)));
    }

    // The label's lines as the cell shows them at its width.
    QStringList labelLines() const {
        if (cell_.label.empty() || cell_.kind == TopBarCellKind::cubeCode) {
            return {};
        }
        return wrapAtWords(text(cell_.label), barFont(*this, labelFont_, QFont::Bold),
                           width() - 2 * kTopBarCellSidePadding, 2);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { updateShownLabel(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const QPen border(argb(kTopBarCellBorderColor), kTopBarCellBorderWidth);
        if (cell_.kind == TopBarCellKind::empty) {
            p.fillRect(rect(), argb(kTopBarSurfaceColor));
            p.setPen(border);
            p.drawRect(box);
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(box, kTopBarCellRadius, kTopBarCellRadius);
        p.fillPath(shape, argb(cell_.surface));
        p.setPen(border);
        p.drawPath(shape);
        p.setClipPath(shape);

        const QColor content = argb(cell_.content);
        const double inner = width() - 2 * kTopBarCellSidePadding;
        if (cell_.kind == TopBarCellKind::cubeCode) {
            const QFont font = barFont(*this, cubeFont_, QFont::ExtraBold);
            p.setFont(font);
            p.setPen(content);
            const QString shown =
                QFontMetricsF(font).elidedText(text(cell_.label), Qt::ElideRight, inner);
            p.drawText(QRectF(kTopBarCellSidePadding, 0, inner, height()),
                       Qt::AlignCenter | Qt::TextSingleLine, shown);
            return;
        }

        const QFont font = barFont(*this, labelFont_, QFont::Bold);
        const QStringList lines = labelLines();
        // Line height 1.0: each line as tall as the font size.
        const double lineHeight = labelFont_;
        const double gap = cell_.iconSize > 0 && !lines.isEmpty() ? 1 : 0;
        const double blockHeight = cell_.iconSize + gap + lineHeight * lines.size();
        double y = (height() - blockHeight) / 2;
        if (cell_.icon && cell_.iconSize > 0) {
            const QRectF iconBox((width() - cell_.iconSize) / 2, y, cell_.iconSize, cell_.iconSize);
            paintIcon(p, *cell_.icon, iconBox, content);
            y += cell_.iconSize + gap;
        }
        p.setFont(font);
        p.setPen(content);
        for (const QString& line : lines) {
            p.drawText(QRectF(kTopBarCellSidePadding, y, inner, lineHeight),
                       Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                       line);
            y += lineHeight;
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            event->accept();
        } else {
            QWidget::mousePressEvent(event);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        event->accept();
        if (cell_.onTap && rect().contains(event->position().toPoint())) {
            // The action may hand the bar a new model, which replaces this cell's action.
            const std::function<void()> tap = cell_.onTap;
            tap();
        }
    }

  private:
    // What the cell shows of its label, line by line, for the tools that drive the window and
    // check it: the accessible name holds the whole label.
    void updateShownLabel() { setProperty("shownLabel", labelLines().join(QLatin1Char('\n'))); }

    TopBarCell cell_;
    double labelFont_ = 0;
    double cubeFont_ = 0;
    int cellPixels_ = 0;
};

// The tool cells in a strip that scrolls sideways under the mouse wheel when it is wider than
// the room it has.
class TopBarToolRow : public QWidget {
  public:
    explicit TopBarToolRow(QWidget* parent) : QWidget(parent), strip_(new QWidget(this)) {
        setObjectName(QStringLiteral("toolRow"));
    }

    QWidget* strip() const { return strip_; }
    std::vector<TopBarCellView*>& cells() { return cells_; }
    int offset() const { return offset_; }

    void place(int cellPixels) {
        cellPixels_ = cellPixels;
        int x = 0;
        for (TopBarCellView* cell : cells_) {
            const int w = cell->preferredWidth();
            cell->setGeometry(x, 0, w, cellPixels);
            x += w;
        }
        stripWidth_ = x;
        scrollTo(offset_);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { scrollTo(offset_); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            wheelEvent(static_cast<QWheelEvent*>(event));
            return event->isAccepted();
        }
        return QWidget::eventFilter(watched, event);
    }

    void wheelEvent(QWheelEvent* event) override {
        const int room = std::max(0, stripWidth_ - width());
        if (room == 0) {
            event->ignore();
            return;
        }
        // Either wheel direction moves the row: most mice have only the vertical one.
        const QPoint angle = event->angleDelta();
        const int notches = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
        const QPoint pixels = event->pixelDelta();
        const int pixelStep = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        const int step = pixelStep != 0 ? pixelStep : notches * cellPixels_ / 120;
        scrollTo(offset_ - step);
        event->accept();
    }

  private:
    void scrollTo(int offset) {
        offset_ = std::clamp(offset, 0, std::max(0, stripWidth_ - width()));
        strip_->setGeometry(-offset_, 0, std::max(stripWidth_, width()), height());
    }

    QWidget* strip_;
    std::vector<TopBarCellView*> cells_;
    int stripWidth_ = 0;
    int offset_ = 0;
    int cellPixels_ = 44;
};

namespace {

// Makes `views` as many as `cells`, reusing those there are, and shows each cell in its view.
// Surplus views go once the event that may be running in one of them has returned.
void syncViews(std::vector<TopBarCellView*>& views, const std::vector<TopBarCell>& cells,
               const FieldTopBarLayout& layout, QWidget* parent) {
    while (views.size() > cells.size()) {
        views.back()->hide();
        views.back()->deleteLater();
        views.pop_back();
    }
    while (views.size() < cells.size()) {
        auto* view = new TopBarCellView(parent);
        view->show();
        views.push_back(view);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        views[i]->showCell(cells[i], layout);
    }
}

}  // namespace

FieldTopBar::FieldTopBar(Timers& timers, QWidget* parent)
    : QWidget(parent),
      timers_(timers),
      cube_(new TopBarCellView(this)),
      tools_(new TopBarToolRow(this)),
      dial_(new CompassDial(timers, this)) {
    setObjectName(QStringLiteral("fieldTopBar"));
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    relayout();
}

FieldTopBar::~FieldTopBar() = default;

void FieldTopBar::setModel(FieldTopBarModel model) {
    model_ = std::move(model);
    listenToNotifiers();
    relayout();
}

std::vector<QWidget*> FieldTopBar::cellWidgets() const {
    std::vector<QWidget*> out(lead_.begin(), lead_.end());
    out.push_back(cube_);
    for (TopBarCellView* cell : tools_->cells()) {
        out.push_back(cell);
    }
    out.insert(out.end(), trail_.begin(), trail_.end());
    return out;
}

QWidget* FieldTopBar::toolRow() const {
    return tools_;
}

int FieldTopBar::toolRowOffset() const {
    return tools_->offset();
}

QSize FieldTopBar::sizeHint() const {
    return {std::max(width(), 384), layout_.heightPixels};
}

void FieldTopBar::resizeEvent(QResizeEvent*) {
    if (width() != layoutWidth_) {
        relayout();
    } else {
        placeCells();
    }
}

void FieldTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), argb(kTopBarSurfaceColor));
    if (layout_.paceLabel) {
        QFont font = barFont(*this, kPaceLabelFontSize, QFont::Normal);
        p.setFont(font);
        p.setPen(argb(kPaceLabelColor));
        const QRect box = paceLabelRect();
        p.drawText(
            box, Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetrics(font).elidedText(text(*layout_.paceLabel), Qt::ElideRight, box.width()));
    }
}

void FieldTopBar::relayout() {
    layoutWidth_ = width();
    layout_ = layoutFieldTopBar(model_, width());
    syncCells();
    if (height() != layout_.heightPixels) {
        setFixedHeight(layout_.heightPixels);
    }
    placeCells();
    updateDial();
    update();
}

void FieldTopBar::syncCells() {
    syncViews(lead_, layout_.leadCells, layout_, this);
    cube_->showCell(layout_.cubeCell, layout_);
    syncViews(tools_->cells(), layout_.toolCells, layout_, tools_->strip());
    // The row hears the wheel over its cells itself: a wheel event that a widget passes on to
    // its parent is not propagated further by Qt.
    for (TopBarCellView* cell : tools_->cells()) {
        cell->installEventFilter(tools_);
    }
    syncViews(trail_, layout_.trailCells, layout_, this);
}

QRect FieldTopBar::paceLabelRect() const {
    const int lineHeight = QFontMetrics(barFont(*this, kPaceLabelFontSize, QFont::Normal)).height();
    const int column = layout_.dialPixels;
    return {width() - column,
            layout_.heightPixels - static_cast<int>(kPaceLabelBottomGap) - lineHeight, column,
            lineHeight};
}

void FieldTopBar::placeCells() {
    const int c = layout_.cellPixels;
    const int w = width();
    int trailWidth = 0;
    for (TopBarCellView* cell : trail_) {
        trailWidth += cell->preferredWidth();
    }
    int x = 0;
    const int rowY = layout_.compact ? (layout_.heightPixels - c) / 2 : 0;
    for (TopBarCellView* cell : lead_) {
        const int cw = cell->preferredWidth();
        cell->setGeometry(x, rowY, cw, c);
        x += cw;
    }
    if (layout_.compact) {
        // The cube cell and the tool row share what the fixed cells leave, one to two.
        const int free = std::max(0, w - x - trailWidth);
        const int cubeWidth = static_cast<int>(std::lround(
            double(free) * layout_.cubeShare / (layout_.cubeShare + layout_.toolShare)));
        cube_->setGeometry(x, rowY, cubeWidth, c);
        tools_->setGeometry(x + cubeWidth, rowY, free - cubeWidth, c);
        int tx = x + free;
        for (TopBarCellView* cell : trail_) {
            cell->setGeometry(tx, rowY, cell->preferredWidth(), c);
            tx += cell->preferredWidth();
        }
        dial_->hide();
    } else {
        const int left = std::max(0, w - layout_.dialPixels);
        cube_->setGeometry(x, 0, std::max(0, left - x), c);
        const int settingsX = std::max(0, left - trailWidth);
        tools_->setGeometry(0, c, settingsX, c);
        int tx = settingsX;
        for (TopBarCellView* cell : trail_) {
            cell->setGeometry(tx, c, cell->preferredWidth(), c);
            tx += cell->preferredWidth();
        }
        // The dial in the middle of the column's free height, above the pace line if any. With
        // the line the bar is a pixel or two short of the dial's full size: the dial gives way
        // rather than have the line written over its ring.
        int freeHeight = layout_.heightPixels;
        if (layout_.paceLabel) {
            freeHeight = paceLabelRect().top();
        }
        const int side = std::max(0, std::min(layout_.dialPixels, freeHeight));
        dial_->setGeometry(left + (layout_.dialPixels - side) / 2, (freeHeight - side) / 2, side,
                           side);
        dial_->show();
    }
    tools_->place(c);
}

void FieldTopBar::listenToNotifiers() {
    if (model_.headingDeg != heardHeading_) {
        heardHeading_ = model_.headingDeg;
        headingSubscription_ =
            heardHeading_ != nullptr
                ? heardHeading_->listen([this](const std::optional<double>&) { updateDial(); })
                : NotifierSubscription();
    }
    if (model_.compassLive != heardLive_) {
        heardLive_ = model_.compassLive;
        liveSubscription_ = heardLive_ != nullptr
                                ? heardLive_->listen([this](bool) { updateDial(); })
                                : NotifierSubscription();
    }
}

void FieldTopBar::updateDial() {
    CompassDialInputs inputs;
    inputs.headingDeg = heardHeading_ != nullptr ? heardHeading_->value() : std::nullopt;
    inputs.size = dial_->width();
    inputs.borderColor = dialRingColor(heardLive_ != nullptr && heardLive_->value());
    inputs.mapNorthDeg = model_.mapNorthDeg;
    dial_->setInputs(inputs);
    dial_->setActions(model_.onDialTap, model_.onDialLongPress);
}

}  // namespace korvalt
