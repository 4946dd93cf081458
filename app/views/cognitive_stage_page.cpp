/*
 * Supplies the widgets that stage screens are put together from: labels, buttons, a page of
 * stacked areas, a square grid and a fading colour. setUpStage() puts a page into a stage widget,
 * and the page then takes header rows, one replaceable body and rows under it. SquareGrid works
 * out its cell positions again on every resize and whenever its side changes. ColorFade holds no
 * pixels: it changes a colour and asks its owner to repaint. Widgets belong to their Qt parents,
 * while ColorFade deletes its own animation.
 */
#include "app/views/cognitive_stage_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>

#include "app/views/icons.h"
#include "app/views/overlay_host.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt::cognitive_stage {

QLabel* plainLabel(QWidget* parent, const QString& name, const QString& css,
                   Qt::Alignment alignment) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setObjectName(name);
    l->setAlignment(alignment);
    l->setStyleSheet(css);
    return l;
}

// A missing text hides the label, so its layout gives the room to others. An empty string that is
// present still leaves a visible, blank line.
void setLine(QLabel* label, const std::optional<std::string>& text) {
    label->setVisible(text.has_value());
    label->setText(qs(text.value_or("")));
}

QPushButton* stageButton(ButtonKind kind, const QString& name, std::optional<IconId> icon,
                         QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog an auto-default button can be clicked by Enter; these react only when used
    // themselves.
    button->setAutoDefault(false);
    // The 20 px radius in the style sheets is half of this height, which gives round ends.
    button->setMinimumHeight(40);
    // Style sheets do not tint icons, so each kind repeats its text colour here for the icon.
    QColor ink;
    switch (kind) {
        case ButtonKind::filled:
            ink = QColor(0x0B, 0x2A, 0x1A);
            button->setStyleSheet(QStringLiteral(
                "QPushButton { border-radius: 20px; padding: 0 12px; font-weight: 600;"
                " background-color: #8FD9AE; color: #0B2A1A; border: none; }"
                "QPushButton:disabled { background-color: rgba(255, 255, 255, 31);"
                " color: rgba(255, 255, 255, 97); }"));
            break;
        case ButtonKind::outlined:
            ink = QColor(0x8F, 0xD9, 0xAE);
            button->setStyleSheet(QStringLiteral(
                "QPushButton { border-radius: 20px; padding: 0 12px; font-weight: 600;"
                " background: transparent; color: #8FD9AE; border: 1px solid #8FD9AE; }"
                "QPushButton:disabled { color: rgba(255, 255, 255, 97);"
                " border-color: rgba(255, 255, 255, 31); }"));
            break;
        case ButtonKind::text:
            ink = QColor(0x8F, 0xD9, 0xAE);
            button->setStyleSheet(QStringLiteral(
                "QPushButton { border-radius: 20px; padding: 0 16px; font-weight: 600;"
                " background: transparent; color: #8FD9AE; border: none; }"));
            break;
    }
    if (icon) {
        button->setIcon(makeIcon(*icon, ink, QColor(255, 255, 255, 97)));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

// StagePage ---------------------------------------------------------------------------------

StagePage::StagePage(const QString& prefix, Qt::Alignment titleAlignment, QWidget* footer,
                     QWidget* parent)
    : QWidget(parent), prefix_(prefix) {
    setObjectName(prefix + QStringLiteral("Page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = plainLabel(this, prefix + QStringLiteral("Title"),
                        QStringLiteral("color: #FFFFFF; font-size: 16px; font-weight: bold;"),
                        titleAlignment | Qt::AlignVCenter);
    title_->setContentsMargins(16, 12, 16, 4);
    layout->addWidget(title_);
    // The three inner layouts reserve their places now, so rows added later land in the right area
    // whatever the order of the calls.
    headerLayout_ = new QVBoxLayout;
    headerLayout_->setContentsMargins(0, 0, 0, 0);
    headerLayout_->setSpacing(0);
    layout->addLayout(headerLayout_);
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bodyLayout_, 1);
    belowLayout_ = new QVBoxLayout;
    belowLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(belowLayout_);
    if (footer != nullptr) {
        // The page takes ownership of the footer; null means that there is none.
        footer->setParent(this);
        layout->addWidget(footer);
    }
}

void StagePage::setTitle(const std::string& text) {
    title_->setText(qs(text));
}

void StagePage::addHeader(QWidget* row) {
    headerLayout_->addWidget(row);
}

void StagePage::addHeader(QLayout* row) {
    headerLayout_->addLayout(row);
}

void StagePage::addBelowBody(QWidget* row) {
    belowLayout_->addWidget(row);
}

// Kept out of the body() template because the header only declares QVBoxLayout and does not know
// its full type.
void StagePage::placeBody() {
    bodyLayout_->addWidget(body_, 1);
}

// The name and the colours are chosen only when the label is made; later calls with the same kind
// change just the text. Hint and closing text therefore need different kinds, and neither may
// share its kind with a body that is not a label, or the cast would be wrong.
QLabel* StagePage::textBody(int kind, const std::string& text, bool done) {
    auto* l = static_cast<QLabel*>(body(kind, [&](QWidget* parent) {
        return plainLabel(parent,
                          prefix_ + (done ? QStringLiteral("Done") : QStringLiteral("Hint")),
                          done ? QStringLiteral("color: #81C784; font-size: 16px;"
                                                " font-weight: 600; padding: 0 16px;")
                               : QStringLiteral("color: rgba(255, 255, 255, 179);"
                                                " font-size: 14px; padding: 0 16px;"));
    }));
    l->setText(qs(text));
    return l;
}

void setUpStage(QWidget* stage, const QString& name, StagePage* page) {
    stage->setObjectName(name);
    // Without this attribute a QWidget subclass may leave its style sheet background unpainted.
    // The selector by name keeps the colour off the child widgets.
    stage->setAttribute(Qt::WA_StyledBackground);
    stage->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: #121212; }").arg(name));
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

// SquareGrid --------------------------------------------------------------------------------

SquareGrid::SquareGrid(const QString& name, int gap, int inset, MakeCell make, QWidget* parent)
    : QWidget(parent), gap_(gap), inset_(inset), make_(std::move(make)) {
    setObjectName(name);
    setMinimumSize(80, 80);
}

bool SquareGrid::setSide(int n) {
    // A side outside what a stage can show is drawn as the nearest one that it can.
    n = std::clamp(n, 1, 12);
    // Compared after clamping, so asking for 20 twice builds 144 cells once. The first call builds
    // cells in every case, since n_ starts at 0 and the clamp gives at least 1.
    if (n == n_) {
        return false;
    }
    // Pointers taken from cells() are dead after this, so callers must set their cells up again
    // when true is returned. A cell's own click handler has to come here through later().
    qDeleteAll(cells_);
    cells_.clear();
    n_ = n;
    for (int i = 0; i < n * n; ++i) {
        auto* cell = make_(i, this);
        // A child made after its parent is on screen stays hidden until it is shown.
        cell->show();
        cells_.push_back(cell);
    }
    place();
    return true;
}

void SquareGrid::resizeEvent(QResizeEvent*) {
    place();
}

// With 300 × 400 pixels, inset 10, gap 4 and n = 3, side is 280 and a cell is (280 - 8) / 3 = 90.
// The grid uses 278, so it starts at (11, 61), and cell 5 in column 2 of row 1 sits at (199, 155).
void SquareGrid::place() {
    // A resize can come before the first setSide(), when n_ would be a zero divisor.
    if (n_ <= 0) {
        return;
    }
    const int side = std::min(width(), height()) - 2 * inset_;
    const int cell = std::max(1, (side - (n_ - 1) * gap_) / n_);
    const int used = n_ * cell + (n_ - 1) * gap_;
    const int left = (width() - used) / 2;
    const int top = (height() - used) / 2;
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        cells_[i]->setGeometry(left + (i % n_) * (cell + gap_), top + (i / n_) * (cell + gap_),
                               cell, cell);
    }
}

// ColorFade ---------------------------------------------------------------------------------

ColorFade::ColorFade(QWidget* owner, int durationMs) : owner_(owner), durationMs_(durationMs) {}

ColorFade::~ColorFade() {
    // The animation has no parent, and its connection hangs on the owner, so it must end here
    // before its handler can use a dead ColorFade.
    delete animation_;
}

void ColorFade::set(std::uint32_t argb) {
    const QColor target = QColor::fromRgba(argb);
    if (!first_ && target == target_) {
        return;
    }
    target_ = target;
    // The first colour has nothing to fade from, and a hidden owner has nobody to show a fade to.
    if (first_ || !OverlayHost::animationsEnabled() || !owner_->isVisible()) {
        first_ = false;
        // A fade still running would overwrite the new colour at its next step.
        if (animation_ != nullptr) {
            animation_->stop();
        }
        current_ = target;
        owner_->update();
        return;
    }
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation;
        animation_->setDuration(durationMs_);
        QObject::connect(animation_, &QVariantAnimation::valueChanged, owner_,
                         [this](const QVariant& value) {
                             current_ = value.value<QColor>();
                             owner_->update();
                         });
    }
    animation_->stop();
    // Starting from the colour now shown avoids a jump: a black to white fade that is redirected
    // halfway goes on from grey.
    animation_->setStartValue(current_);
    animation_->setEndValue(target);
    animation_->start();
}

}  // namespace korvalt::cognitive_stage
