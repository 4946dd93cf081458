#include "app/views/param_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/views/field_toolbar_sheet.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// The sheet's layout: padding 16 left, 12 top, 16 right, 16 bottom; 12 under the title, 16
// above the buttons, 12 between them.
constexpr int kPadSide = 16;
constexpr int kPadTop = 12;
constexpr int kPadBottom = 16;
constexpr int kTitleGap = 12;
constexpr int kButtonsGap = 16;
constexpr int kButtonSpacing = 12;
constexpr int kTitlePixelSize = 16;

// The body's scroll view: as tall as the body wants, so the panel grows to it while the window
// has room, and scrolling the body alone when it has not, with the title and the buttons kept in
// sight.
class ParamSheetBodyScroll : public QScrollArea {
  public:
    explicit ParamSheetBodyScroll(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("sheetScroll"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
    }

    QSize sizeHint() const override {
        const QSize body = widget() != nullptr ? widget()->sizeHint() : QSize();
        return {body.width(), heightForWidth(body.width())};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QWidget* body = widget();
        if (body == nullptr) {
            return 0;
        }
        return body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
    }
};

// The whole content of the sheet, rebuilt as one unit whenever the body asks.
class ParamSheetView : public QWidget {
  public:
    ParamSheetView(ParamSheet<std::any> sheet, SheetCloser<std::any> closer)
        : sheet_(std::move(sheet)), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("paramSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPadSide, kPadTop, kPadSide, kPadBottom);
        layout->setSpacing(0);
        build();
    }

  private:
    void build() {
        auto* layout = static_cast<QVBoxLayout*>(this->layout());
        auto* title = new QLabel(sheet_.title, this);
        title->setObjectName(QStringLiteral("sheetTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        QFont font = title->font();
        font.setPixelSize(kTitlePixelSize);
        font.setBold(true);
        title->setFont(font);
        layout->addWidget(title);
        layout->addSpacing(kTitleGap);

        QPointer<ParamSheetView> self(this);
        const SheetRebuild rebuild = [self](const std::function<void()>& change) {
            if (change) {
                change();
            }
            if (self) {
                self->rebuild();
            }
        };
        if (sheet_.body) {
            if (QWidget* body = sheet_.body(rebuild)) {
                body->setObjectName(body->objectName().isEmpty() ? QStringLiteral("sheetBody")
                                                                 : body->objectName());
                body->setAutoFillBackground(false);
                scroll_ = new ParamSheetBodyScroll(this);
                scroll_->setWidget(body);
                scroll_->verticalScrollBar()->setValue(scrolledTo_);
                layout->addWidget(scroll_, 1);
            }
        }
        layout->addSpacing(kButtonsGap);

        auto* row = new QHBoxLayout;
        row->setSpacing(kButtonSpacing);
        QPushButton* cancel = sheetButton(sheet_.cancelLabel, false, this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        QPushButton* ok = sheetButton(sheet_.okLabel, true, this);
        ok->setObjectName(QStringLiteral("okButton"));
        row->addWidget(cancel, 1);
        row->addWidget(ok, 1);
        layout->addLayout(row);

        connect(cancel, &QPushButton::clicked, this, [this] { closer_.dismiss(); });
        connect(ok, &QPushButton::clicked, this, [this] {
            // The result builder reads the caller's values as they are now; nothing closes the
            // sheet exactly like Cancel.
            std::optional<std::any> value = sheet_.result ? sheet_.result() : std::nullopt;
            if (value) {
                closer_.close(std::move(*value));
            } else {
                closer_.dismiss();
            }
        });
    }

    // The body may call this from one of its own widgets' signals, so the old widgets are only
    // hidden now and deleted once that signal has returned.
    void rebuild() {
        // The rebuilt body opens where the user had scrolled the old one.
        scrolledTo_ = scroll_ != nullptr ? scroll_->verticalScrollBar()->value() : 0;
        scroll_ = nullptr;
        QLayout* layout = this->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            } else if (QLayout* inner = item->layout()) {
                while (QLayoutItem* child = inner->takeAt(0)) {
                    if (QWidget* w = child->widget()) {
                        w->hide();
                        w->deleteLater();
                    }
                    delete child;
                }
            }
            delete item;
        }
        build();
    }

    ParamSheet<std::any> sheet_;
    SheetCloser<std::any> closer_;
    QScrollArea* scroll_ = nullptr;
    int scrolledTo_ = 0;
};

}  // namespace

void openParamSheet(Screen& screen, ParamSheet<std::any> sheet,
                    std::function<void(std::optional<std::any>)> done) {
    FieldSheetOptions options;
    options.barrierDismissible = sheet.isDismissible;
    // The body scrolls by itself, between the title and the buttons.
    options.scrollable = false;
    showFieldToolbarSheet<std::any>(
        screen,
        [sheet = std::move(sheet)](const SheetCloser<std::any>& closer) -> QWidget* {
            return new ParamSheetView(sheet, closer);
        },
        options, std::move(done));
}

}  // namespace korvalt
