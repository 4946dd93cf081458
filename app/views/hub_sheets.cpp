/*
 * Builds three overlays around the hub's data: a choice of layers, an exchange sheet for files and
 * account packages, and a dialog that asks for an upload title. Each one describes its content in
 * a builder passed to openOverlay and returns its result through a closer; a dismissal gives an
 * empty result. The exchange sheet's result is itself a function, which its completion handler
 * runs, so follow-up work starts from there and not from inside the click. Uploading chains two
 * overlays that way: the sheet closes, then the title dialog opens.
 */
#include "app/views/hub_sheets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/services/failure_text.h"
#include "app/views/hub_package_list.h"
#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Shared by the two bottom sheets; the title dialog is centred and sets its own options.
OverlayOptions hubSheetOptions() {
    OverlayOptions options;
    options.placement = OverlayPlacement::bottom;
    options.darkSurface = false;
    options.scrollable = true;
    return options;
}

using SheetAction = std::function<void()>;

QPushButton* sheetActionRow(const QString& label, IconId icon, QWidget* parent) {
    auto* button =
        new QPushButton(makeIcon(icon, QColor(0x15, 0x65, 0xC0)), buttonText(label), parent);
    button->setFlat(true);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 8px 4px; border: none; color: #0D2A4A;"
        " font-weight: normal; border-radius: 6px; }"
        "QPushButton:hover { background: #E3EEF9; }"));
    return button;
}

// The package area: waiting, error, empty or the list.
QWidget* packageArea(const ScenarioCopy& copy, const HubExchangeHandlers& handlers,
                     const SheetCloser<SheetAction>& closer, const LocalZone& zone) {
    // Made without a parent; the sheet's layout adopts it when it is added. The pages are
    // addressed by number below: 0 waiting, 1 message, 2 list. That is the order of the addWidget
    // calls, so moving one changes which page is shown.
    auto* area = new QStackedWidget;
    area->setObjectName(QStringLiteral("lkPackages"));
    // A fixed height keeps the sheet from jumping when the pages change. It shows a little over
    // three rows of 64 pixels.
    area->setFixedHeight(220);
    auto* waiting = new QWidget(area);
    auto* waitLayout = new QVBoxLayout(waiting);
    auto* spinner = new QProgressBar(waiting);
    spinner->setObjectName(QStringLiteral("lkWaiting"));
    // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    waitLayout->addStretch(1);
    waitLayout->addWidget(spinner, 0, Qt::AlignCenter);
    waitLayout->addStretch(1);
    area->addWidget(waiting);
    auto* message = new QLabel(area);
    message->setObjectName(QStringLiteral("lkMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    area->addWidget(message);
    auto* list = new QListView(area);
    list->setObjectName(QStringLiteral("lkList"));
    // Lets the view measure one row and reuse the result, which holds because the delegate gives
    // all rows the same height.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(QStringLiteral("QListView { background: white; border: none; }"));
    // Parented to the list because setModel and setItemDelegate do not take ownership; both go
    // away with the view.
    auto* model = new HubPackageModel(list);
    // The material button is offered only when its handler is set, so the handler behind
    // materialClicked is not empty when the signal comes.
    auto* delegate =
        new HubPackageDelegate(qs(copy["hub.bag.continue"]), qs(copy["hub.bag.asMaterial"]),
                               static_cast<bool>(handlers.onAsMaterial), list);
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->viewport()->setMouseTracking(true);
    area->addWidget(list);
    QObject::connect(delegate, &HubPackageDelegate::continueClicked, list,
                     [model, closer, onContinue = handlers.onContinue](int row) {
                         // Copied out of the model before closing: the action runs later, when the
                         // model may be gone together with the sheet.
                         const LkKvtItem item = model->item(row);
                         closer.close([onContinue, item] { onContinue(item); });
                     });
    QObject::connect(delegate, &HubPackageDelegate::materialClicked, list,
                     [model, closer, onMaterial = handlers.onAsMaterial](int row) {
                         const LkKvtItem item = model->item(row);
                         closer.close([onMaterial, item] { onMaterial(item); });
                     });
    // Chosen before the request starts. If the answer came back during the call, setting it
    // afterwards would cover the result with the waiting page.
    area->setCurrentIndex(0);
    if (handlers.listPackages) {
        // One weak pointer is enough for all three widgets and objects used in the answer: the
        // message label and the list are children of the area, and the model is a child of the
        // list.
        QPointer<QStackedWidget> alive(area);
        // Taken as a string now, so the answer does not depend on the text table still existing.
        // The zone is captured by reference instead and has to live until the answer arrives.
        const std::string empty = copy["hub.bag.lkEmpty"];
        handlers.listPackages([alive, message, model, &zone, empty, ui = UiCopy::of(handlers.lang)](
                                  Result<std::vector<LkKvtItem>> answer) {
            if (!alive) {
                return;
            }
            // Failure is tested first, since value() may be read only from a successful answer. An
            // empty list is a success, but it is shown on the message page with its own text.
            if (!answer.ok()) {
                message->setText(
                    qs(failureText(answer, ui, UiCopy::SizeRefusedStep::receiveAnswer)));
                alive->setCurrentIndex(1);
            } else if (answer.value().empty()) {
                message->setText(qs(empty));
                alive->setCurrentIndex(1);
            } else {
                // The rows are in place before the page is switched, so the list does not appear
                // empty first.
                model->setItems(std::move(answer).value(), zone);
                alive->setCurrentIndex(2);
            }
        });
    }
    return area;
}

}  // namespace

void showHubCurrentDataSheet(Screen& screen, const ScenarioCopy& copy, HubLayerMask mask,
                             std::function<void(std::optional<HubLayerMask>)> done) {
    // Both texts are copied here, so the builder does not hold on to the caller's table.
    const std::string title = copy["hub.bag.currentData"];
    const std::string apply = copy["hub.bag.apply"];
    openOverlay<HubLayerMask>(
        screen, hubSheetOptions(),
        [mask, title, apply](const SheetCloser<HubLayerMask>& closer) -> QWidget* {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("hubCurrentDataSheet"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(20, 16, 20, 16);
            layout->setSpacing(6);
            layout->addWidget(heading(qs(title), content));
            // The choice being edited, shared by the handlers, which run long after this builder
            // has returned. The caller's mask stays as it was, and a dismissed sheet discards the
            // edits.
            auto working = std::make_shared<HubLayerMask>(mask);
            // The handlers share this list by pointer, so the first box's handler also sees the
            // boxes added after it.
            auto boxes = std::make_shared<std::vector<std::pair<KvtLayerId, QCheckBox*>>>();
            for (KvtLayerId layer : enumValues<KvtLayerId>()) {
                // The enum value serves as the index, so the order of storedNames must match the
                // enumerators. The stored name is also what the user sees; it does not go through
                // the text table.
                const QString name = QString::fromLatin1(
                    EnumTraits<KvtLayerId>::storedNames[static_cast<std::size_t>(layer)].data());
                auto* box = rowCheckBox(name, content);
                box->setObjectName(QStringLiteral("layer_") + name);
                // Done before connecting, so the initial state does not count as a toggle.
                box->setChecked(working->has(layer));
                layout->addWidget(box);
                boxes->emplace_back(layer, box);
                QObject::connect(box, &QCheckBox::toggled, content,
                                 [working, boxes, layer](bool on) {
                                     *working = working->toggle(layer, on);
                                     // toggle returns a complete mask, and the boxes are all set
                                     // from it. Should it change more than the clicked layer, the
                                     // other check marks follow.
                                     for (auto& [l, b] : *boxes) {
                                         // Without the blocker, each setChecked that changes a box
                                         // would emit toggled and enter this handler again in the
                                         // middle of the loop.
                                         const QSignalBlocker block(b);
                                         b->setChecked(working->has(l));
                                     }
                                 });
            }
            QPushButton* applyButton = sheetButton(qs(apply), true, content);
            applyButton->setObjectName(QStringLiteral("applyButton"));
            // Hands over the mask as it is at the click; this is the only way done gets a value.
            QObject::connect(applyButton, &QPushButton::clicked, content,
                             [closer, working] { closer.close(*working); });
            layout->addSpacing(8);
            layout->addWidget(applyButton);
            return content;
        },
        std::move(done));
}

void showHubExchangeSheet(Screen& screen, const ScenarioCopy& copy, HubLayerMask mask,
                          HubExchangeHandlers handlers, const LocalZone& zone) {
    // Copied: the sheet may outlive the table the hub held when it opened.
    auto texts = std::make_shared<ScenarioCopy>(copy);
    // The pointer serves for the later call, which needs a Screen reference; the guard is asked
    // first whether the screen still exists.
    Screen* owner = &screen;
    QPointer<Screen> guard(owner);
    openOverlay<SheetAction>(
        screen, hubSheetOptions(),
        [texts, mask, handlers, owner, guard,
         &zone](const SheetCloser<SheetAction>& closer) -> QWidget* {
            const ScenarioCopy& c = *texts;
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("hubExchangeSheet"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(20, 16, 20, 16);
            layout->setSpacing(4);
            layout->addWidget(heading(qs(c["hub.bag.exchange"]), content));
            QPushButton* importRow =
                sheetActionRow(qs(c["hub.bag.importFile"]), IconId::folderOpen, content);
            importRow->setObjectName(QStringLiteral("importRow"));
            // The handler itself becomes the action. If it is empty, the check in the completion
            // handler below skips it.
            QObject::connect(importRow, &QPushButton::clicked, content,
                             [closer, onImport = handlers.onImport] { closer.close(onImport); });
            QPushButton* exportRow =
                sheetActionRow(qs(c["hub.bag.exportFile"]), IconId::save, content);
            exportRow->setObjectName(QStringLiteral("exportRow"));
            // The mask is the one the sheet was opened with, bound into the action because the
            // completion handler passes no arguments.
            QObject::connect(exportRow, &QPushButton::clicked, content,
                             [closer, mask, onExport = handlers.onExport] {
                                 closer.close([onExport, mask] { onExport(mask); });
                             });
            QPushButton* uploadRow =
                sheetActionRow(qs(c["hub.bag.uploadLk"]), IconId::uploadFile, content);
            uploadRow->setObjectName(QStringLiteral("uploadRow"));
            QObject::connect(uploadRow, &QPushButton::clicked, content,
                             [closer, mask, texts, owner, guard, onUpload = handlers.onUpload] {
                                 // Runs once the sheet has given its result, when the screen may
                                 // already be gone; then the upload is silently given up. The
                                 // shared text table is captured too, since the dialog still needs
                                 // it after the sheet's content is destroyed.
                                 closer.close([texts, owner, guard, mask, onUpload] {
                                     if (!guard) {
                                         return;
                                     }
                                     promptUploadTitle(
                                         *owner, *texts,
                                         [mask, onUpload](std::optional<UploadTitle> answer) {
                                             // No answer means the dialog was cancelled or
                                             // dismissed, and then nothing is uploaded.
                                             if (answer) {
                                                 onUpload(mask, answer->title, answer->note);
                                             }
                                         });
                                 });
                             });
            // The rows are added in this order, which is the order on screen.
            for (QPushButton* row : {importRow, exportRow, uploadRow}) {
                layout->addWidget(row);
            }
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #C9D6E3;"));
            layout->addSpacing(6);
            layout->addWidget(divider);
            layout->addWidget(heading(qs(c["hub.bag.lkList"]), content));
            // This call also starts the package request, so the listing is under way while the
            // sheet is still opening.
            layout->addWidget(packageArea(c, handlers, closer, zone));
            return content;
        },
        [](std::optional<SheetAction> action) {
            // Two checks for two cases: no value when the sheet was dismissed, and a value that
            // holds an empty function when a handler was not set.
            if (action && *action) {
                (*action)();
            }
        });
}

// Asks for a title and a note; done receives them only if checkUploadTitle accepts the input, and
// an empty optional after a cancel.
void promptUploadTitle(Screen& screen, const ScenarioCopy& copy,
                       std::function<void(std::optional<UploadTitle>)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = false;
    // The texts are read before the overlay opens and captured by value, so neither the builder
    // nor the dialog refers to copy afterwards.
    const QString title = qs(copy["hub.bag.uploadTitle"]);
    const QString titleLabel = qs(copy["hub.bag.title"]);
    const QString noteLabel = qs(copy["hub.bag.note"]);
    const QString cancel = qs(copy["hub.bag.cancel"]);
    const QString upload = qs(copy["hub.bag.upload"]);
    openOverlay<UploadTitle>(
        screen, std::move(options),
        [=](const SheetCloser<UploadTitle>& closer) -> QWidget* {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("uploadTitleDialog"));
            content->setMinimumWidth(360);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(24, 20, 24, 16);
            layout->setSpacing(8);
            layout->addWidget(heading(title, content));
            auto* titleField = new QLineEdit(content);
            titleField->setObjectName(QStringLiteral("uploadTitleField"));
            titleField->setPlaceholderText(titleLabel);
            auto* noteField = new QLineEdit(content);
            noteField->setObjectName(QStringLiteral("uploadNoteField"));
            noteField->setPlaceholderText(noteLabel);
            // Puts a visible label above each field. The placeholder carries the same text, but it
            // disappears as soon as something is typed.
            for (auto [label, field] :
                 {std::pair{titleLabel, titleField}, {noteLabel, noteField}}) {
                auto* l = new QLabel(label, content);
                l->setTextFormat(Qt::PlainText);
                layout->addWidget(l);
                layout->addWidget(field);
            }
            auto* buttons = new QHBoxLayout;
            // The stretch comes first and pushes both buttons to the right edge.
            buttons->addStretch(1);
            QPushButton* cancelButton = sheetButton(cancel, false, content);
            cancelButton->setObjectName(QStringLiteral("cancelButton"));
            QPushButton* uploadButton = sheetButton(upload, true, content);
            uploadButton->setObjectName(QStringLiteral("uploadButton"));
            buttons->addWidget(cancelButton);
            buttons->addWidget(uploadButton);
            layout->addSpacing(8);
            layout->addLayout(buttons);
            QObject::connect(cancelButton, &QPushButton::clicked, content,
                             [closer] { closer.dismiss(); });
            QObject::connect(
                uploadButton, &QPushButton::clicked, content, [closer, titleField, noteField] {
                    // When the check gives no answer, the dialog stays open with the typed text
                    // untouched, so the user can correct it and press again.
                    if (auto answer = checkUploadTitle(titleField->text().toStdString(),
                                                       noteField->text().toStdString())) {
                        closer.close(std::move(*answer));
                    }
                });
            // Focus once the dialog is on screen; before that it would not take.
            QTimer::singleShot(0, titleField, [titleField] { titleField->setFocus(); });
            return content;
        },
        std::move(done));
}

}  // namespace korvalt
