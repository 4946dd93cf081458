/*
 * Shows a sheet with one row of colour swatches per work mode and reports the chosen pair through
 * a callback. The colours being edited live in one shared copy, which the swatches' click handlers
 * change and the sheet's result reads. A click does not touch the widgets: it passes the change to
 * the sheet's rebuild callback, and a body built afterwards marks the swatch that matches the
 * copy. The swatch container lays out its children itself, from the width it is given.
 */
#include "app/views/track_colors_sheet.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "app/view_models/play_show_settings_model.h"
#include "app/views/param_sheet.h"
#include "app/views/settings_form.h"

namespace korvalt {

namespace {

constexpr int kSwatchSide = 28;
constexpr int kSwatchGap = 8;
constexpr double kMarkedBorder = 2.5;
constexpr double kPlainBorder = 1;
constexpr QRgb kPlainBorderColor = 0x59FFFFFF;  // white at 35 %

// A round colour swatch; the marked one has a bold white border.
class Swatch : public QAbstractButton {
  public:
    Swatch(QRgb color, bool marked) : color_(color), marked_(marked) {
        setFixedSize(kSwatchSide, kSwatchSide);
        setCursor(Qt::PointingHandCursor);
        setProperty("marked", marked);
        setToolTip(QColor::fromRgba(color).name(QColor::HexRgb).toUpper());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const double border = marked_ ? kMarkedBorder : kPlainBorder;
        // The pen is centred on the outline, so the disc shrinks by half the border on each side
        // to keep the stroke inside the widget. With the 2.5 border it is 25.5 wide, and the
        // stroke ends at 28.
        const QRectF disc =
            QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setBrush(QColor::fromRgba(color_));
        // fromRgba keeps the alpha byte; constructing a QColor straight from the QRgb would ignore
        // it and draw the thin border opaque.
        p.setPen(QPen(marked_ ? QColor(Qt::white) : QColor::fromRgba(kPlainBorderColor), border));
        p.drawEllipse(disc);
    }

  private:
    QRgb color_;
    bool marked_;
};

// Swatches in rows that wrap to the width they get, 8 apart both ways.
class SwatchWrap : public QWidget {
  public:
    explicit SwatchWrap(std::vector<Swatch*> swatches) : swatches_(std::move(swatches)) {
        // Parenting hands ownership to this widget, so the raw pointers stay valid as long as it
        // does.
        for (Swatch* s : swatches_) {
            s->setParent(this);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Rounds up: 8 swatches at width 150 go 4 to a row, giving (8 + 3) / 4 = 2 rows and a
        // height of 2 * 28 + 8 = 64.
        const int rows = (count() + perRow(width) - 1) / perRow(width);
        return rows * kSwatchSide + std::max(0, rows - 1) * kSwatchGap;
    }
    QSize sizeHint() const override {
        return {count() * kSwatchSide + std::max(0, count() - 1) * kSwatchGap, kSwatchSide};
    }
    QSize minimumSizeHint() const override { return {kSwatchSide, kSwatchSide}; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const int n = perRow(width());
        for (int i = 0; i < count(); ++i) {
            swatches_[static_cast<std::size_t>(i)]->move((i % n) * (kSwatchSide + kSwatchGap),
                                                         (i / n) * (kSwatchSide + kSwatchGap));
        }
    }

  private:
    int count() const { return static_cast<int>(swatches_.size()); }
    static int perRow(int width) {
        // The last swatch in a row needs no gap after it, hence the added gap: width 64 gives 72 /
        // 36 = 2. At least 1, since callers divide by the result.
        return std::max(1, (width + kSwatchGap) / (kSwatchSide + kSwatchGap));
    }
    std::vector<Swatch*> swatches_;
};

QString modeName(WorkMode mode) {
    return mode == WorkMode::gpsFact ? QStringLiteral("gpsFact") : QStringLiteral("mapPlan");
}

QWidget* buildBody(const std::shared_ptr<ModeTrackColors>& colors, const SheetRebuild& rebuild) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const WorkMode mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        addSectionLabel(
            *layout, uiText(mode == WorkMode::gpsFact ? kTrackColorsGpsFact : kTrackColorsMapPlan));
        const std::optional<std::size_t> marked = trackColorSwatch(colors->of(mode));
        std::vector<Swatch*> swatches;
        for (std::size_t i = 0; i < kTrackColorPalette.size(); ++i) {
            const std::uint32_t color = kTrackColorPalette[i];
            // An empty `marked` equals no index, so then no swatch gets the bold border.
            auto* swatch = new Swatch(color, marked == i);
            swatch->setObjectName(QStringLiteral("swatch.%1.%2").arg(modeName(mode)).arg(i));
            // Captured by value, because the handler runs after buildBody's reference parameters
            // are gone.
            QObject::connect(swatch, &QAbstractButton::clicked, swatch,
                             [colors, rebuild, mode, color] {
                                 rebuild([colors, mode, color] { colors->set(mode, color); });
                             });
            swatches.push_back(swatch);
        }
        layout->addWidget(new SwatchWrap(std::move(swatches)));
        layout->addSpacing(14);
    }
    return body;
}

}  // namespace

void showTrackColorsSheet(Screen& screen, const UiCopy& copy, const ModeTrackColors& current,
                          std::function<void(std::optional<ModeTrackColors>)> done) {
    // The body and the result hold this same object, so the result, copied out when asked for,
    // includes the latest pick.
    auto colors = std::make_shared<ModeTrackColors>(current);
    showParamSheet<ModeTrackColors>(
        screen,
        ParamSheet<ModeTrackColors>{
            .title = uiText(kTrackColorsTitle),
            .body = [colors](const SheetRebuild& rebuild) { return buildBody(colors, rebuild); },
            .okLabel = uiText(copy.apply()),
            .cancelLabel = uiText(copy.cancel()),
            .result = [colors] { return std::optional(*colors); },
            .isDismissible = true,
        },
        std::move(done));
}

}  // namespace korvalt
