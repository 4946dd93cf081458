/*
 * Shows a ServerSheetModel as a sheet: an address form on top, then either the signed-in or the
 * signed-out block. Edits and clicks go to the model, which calls back when something changes, and
 * refresh() then writes the model's state into the widgets. The widgets must therefore exist
 * before the first reload(). Upload and a finished download both close the sheet first and then
 * run the field screen's handler, from a copy that does not depend on the sheet.
 */
#include "app/views/server_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/view_models/server_sheet_model.h"
#include "app/views/dialogs.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_glyphs.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

constexpr int kPad = 16;
const QColor kAccent(0x8F, 0xD9, 0xAE);

QLabel* plainLabel(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Text that looks like markup, such as a package title "<b>A</b>", is shown as it stands and
    // not read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Adds the caption and then the input to `into`, and returns the input alone. The caption gets an
// empty object name, so only the input can be looked up by `name`.
QLineEdit* field(const QString& label, const char* name, QWidget* parent, QVBoxLayout* into) {
    QLabel* caption = plainLabel(label, parent, "");
    caption->setProperty("secondary", true);
    into->addWidget(caption);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    into->addWidget(edit);
    return edit;
}

// A package: its title over work mode and size, a download mark at the end.
class PackageRow : public QPushButton {
  public:
    PackageRow(const ServerPackageRow& text, QWidget* parent) : QPushButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setAutoDefault(false);
        // A QPushButton sizes itself by its own text, which is empty here, and not by the layout
        // inside it. Without this height the two lines of labels would be squeezed.
        setMinimumHeight(48);
        setStyleSheet(QStringLiteral(
            "QPushButton { border: none; border-radius: 6px; background: transparent;"
            " padding: 0; text-align: left; }"
            "QPushButton:hover { background-color: #26362E; }"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* title = plainLabel(qs(text.title), this, "packageTitle");
        // Kept to one line, because the row does not grow with its labels.
        title->setWordWrap(false);
        QLabel* subtitle = plainLabel(qs(text.subtitle), this, "packageSubtitle");
        subtitle->setProperty("secondary", true);
        QFont small = subtitle->font();
        small.setPixelSize(12);
        subtitle->setFont(small);
        for (QLabel* label : {title, subtitle}) {
            // Lets clicks and hover through to the button, so the whole row reacts as one.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        auto* mark = new QLabel(this);
        mark->setPixmap(sheetGlyphIcon(SheetGlyph::download, kAccent).pixmap(20, 20));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(mark);
    }
};

class ServerSheetContent : public QWidget {
  public:
    ServerSheetContent(ApiClient& client, AppServices& services, ServerSheetActions actions,
                       SheetCloser<bool> closer)
        : actions_(std::move(actions)), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("serverSheet"));
        // The model's callbacks hold this guarded pointer and not `this`, so one that arrives
        // after the content is deleted does nothing.
        QPointer<ServerSheetContent> self(this);
        // The language is read from the member, since the constructor's parameter has already been
        // moved from.
        model_ = std::make_unique<ServerSheetModel>(
            client, services.preferences, services.secrets, UiCopy::of(actions_.lang),
            [self] {
                if (self) {
                    self->refresh();
                }
            },
            [self](std::string note) {
                if (self) {
                    self->closer_.screen().toast(qs(note));
                }
            });
        build();
        // Comes last, because a change reported from here runs refresh(), which uses `model_` and
        // the widgets made by build().
        model_->reload();
    }

  private:
    void build() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(kPad, kPad, kPad, kPad);
        column->setSpacing(8);
        QLabel* title = plainLabel(QStringLiteral("Server / LK"), this, "serverTitle");
        QFont big = title->font();
        big.setPixelSize(18);
        big.setBold(true);
        title->setFont(big);
        column->addWidget(title);

        address_ = field(QStringLiteral("API base URL"), "addressField", this, column);
        address_->setPlaceholderText(qs(std::string(ServerSheetModel::defaultBaseUrl())));
        // textEdited fires for the user's typing but not for setText(), so the values refresh()
        // writes are not sent back to the model. The email and code fields rely on this too.
        connect(address_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_->addressField = text.toStdString(); });
        auto* saveRow = new QHBoxLayout;
        saveRow->addStretch(1);
        QPushButton* save = button(QStringLiteral("Save URL"), false, "saveUrlButton");
        // Typing only fills the model's field; this click is what asks the model to save it.
        connect(save, &QPushButton::clicked, this, [this] { model_->saveBaseUrl(); });
        saveRow->addWidget(save);
        column->addLayout(saveRow);
        // Starts empty, like the message and account labels below; refresh() fills them from the
        // model.
        current_ = plainLabel(QString(), this, "currentUrl");
        current_->setProperty("secondary", true);
        QFont small = current_->font();
        small.setPixelSize(12);
        current_->setFont(small);
        column->addWidget(current_);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #46564D;"));
        column->addWidget(divider);
        message_ = plainLabel(QString(), this, "serverMessage");
        message_->setStyleSheet(QStringLiteral("QLabel { color: #FF9800; }"));
        column->addWidget(message_);

        // Both blocks are built once and kept for the life of the sheet. refresh() shows exactly
        // one of them, so what was typed in the other is not lost by hiding it.
        signedIn_ = new QWidget(this);
        signedIn_->setObjectName(QStringLiteral("signedInForm"));
        auto* in = new QVBoxLayout(signedIn_);
        in->setContentsMargins(0, 0, 0, 0);
        in->setSpacing(8);
        account_ = plainLabel(QString(), signedIn_, "signedInAs");
        in->addWidget(account_);
        QPushButton* upload = button(QStringLiteral("Upload current .kvt"), true, "uploadButton");
        upload->setIcon(sheetGlyphIcon(SheetGlyph::upload, QColor(0x0B, 0x2A, 0x1A)));
        connect(upload, &QPushButton::clicked, this, [this] { startUpload(); });
        in->addWidget(upload);
        QPushButton* list = button(QStringLiteral("List / download"), false, "listButton");
        list->setIcon(sheetGlyphIcon(SheetGlyph::download, kAccent));
        connect(list, &QPushButton::clicked, this, [this] { model_->listPackages(); });
        in->addWidget(list);
        // An empty holder whose rows come and go in fillPackages(), apart from the buttons around
        // it.
        packages_ = new QWidget(signedIn_);
        packages_->setObjectName(QStringLiteral("packageList"));
        auto* rows = new QVBoxLayout(packages_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        in->addWidget(packages_);
        auto* logoutRow = new QHBoxLayout;
        QPushButton* logout = button(QStringLiteral("Log out"), false, "logoutButton");
        logout->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        connect(logout, &QPushButton::clicked, this, [this] { model_->logOut(); });
        logoutRow->addWidget(logout);
        logoutRow->addStretch(1);
        in->addLayout(logoutRow);
        column->addWidget(signedIn_);

        signedOut_ = new QWidget(this);
        signedOut_->setObjectName(QStringLiteral("signedOutForm"));
        auto* out = new QVBoxLayout(signedOut_);
        out->setContentsMargins(0, 0, 0, 0);
        out->setSpacing(8);
        email_ = field(QStringLiteral("Email"), "emailField", signedOut_, out);
        email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        connect(email_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_->emailField = text.toStdString(); });
        QPushButton* getCode = button(QStringLiteral("Get code"), false, "getCodeButton");
        connect(getCode, &QPushButton::clicked, this, [this] { model_->requestCode(); });
        out->addWidget(getCode);
        code_ = field(QStringLiteral("Verification code"), "codeField", signedOut_, out);
        connect(code_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_->codeField = text.toStdString(); });
        auto* loginRow = new QHBoxLayout;
        QPushButton* login = button(QStringLiteral("Log in"), true, "loginButton");
        connect(login, &QPushButton::clicked, this, [this] { model_->logIn(); });
        loginRow->addWidget(login);
        loginRow->addStretch(1);
        out->addLayout(loginRow);
        column->addWidget(signedOut_);

        progress_ = new QProgressBar(this);
        progress_->setObjectName(QStringLiteral("serverProgress"));
        // An empty range makes the bar run without a percentage, since the model tells only
        // whether it is busy.
        progress_->setRange(0, 0);
        progress_->setTextVisible(false);
        progress_->setMaximumHeight(4);
        column->addWidget(progress_);
        // Takes up the height that is left, so the form stays at the top as its blocks, message
        // and progress bar come and go.
        column->addStretch(1);
    }

    // Makes a button and enters it in `buttons_`, the list refresh() disables while the model is
    // busy. Only buttons that live as long as the sheet belong there: package rows are deleted at
    // each refill and would leave dangling pointers. The parent given here is provisional, as the
    // layout a button is added to moves it into its own block, to be hidden with it.
    QPushButton* button(const QString& label, bool filled, const char* name) {
        QPushButton* b = sheetButton(label, filled, this);
        b->setObjectName(QLatin1String(name));
        buttons_.push_back(b);
        return b;
    }

    // Writes only when the text differs, because setText() puts the cursor at the end. When the
    // user types "x" inside "ab" and gets "axb", the model already holds "axb", so the refresh
    // leaves the field and the cursor alone.
    static void sync(QLineEdit* edit, const std::string& text) {
        const QString wanted = qs(text);
        if (edit->text() != wanted) {
            edit->setText(wanted);
        }
    }

    // Brings every changing widget in line with the model, whatever the change was, so it can be
    // run at any time after build() and any number of times.
    void refresh() {
        sync(address_, model_->addressField);
        sync(email_, model_->emailField);
        sync(code_, model_->codeField);
        current_->setText(qs(model_->currentLine()));
        message_->setText(qs(model_->message().value_or("")));
        // Hidden and not just emptied, so that a missing message leaves no gap in the column.
        message_->setVisible(model_->message().has_value());
        const bool in = model_->signedIn();
        signedIn_->setVisible(in);
        signedOut_->setVisible(!in);
        account_->setText(qs(model_->signedInLine()));
        fillPackages();
        const bool busy = model_->busy();
        for (QPushButton* b : buttons_) {
            // Stops a second request from being started by these buttons while one is running.
            b->setEnabled(!busy);
        }
        progress_->setVisible(busy);
    }

    // Rebuilds the list from nothing at each refresh. There are three cases: no list loaded hides
    // the holder, a loaded but empty list shows one line saying so, and otherwise each package
    // gets a row. The cast holds because build() gives the holder a QVBoxLayout.
    void fillPackages() {
        auto* rows = static_cast<QVBoxLayout*>(packages_->layout());
        while (QLayoutItem* item = rows->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // A row may be the sender of the click that got here: it goes once that is
                // over, and out of the tree at once, so no lookup finds the old rows.
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            // takeAt() hands over the item, and deleting an item does not delete its widget, so
            // the two are disposed of separately.
            delete item;
        }
        const auto& loaded = model_->packages();
        packages_->setVisible(loaded.has_value());
        if (!loaded) {
            return;
        }
        const auto texts = model_->packageRows();
        if (texts.empty()) {
            QLabel* none = plainLabel(QStringLiteral("No packages in LK"), packages_, "noPackages");
            none->setProperty("secondary", true);
            rows->addWidget(none);
            return;
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto* row = new PackageRow(texts[i], packages_);
            row->setObjectName(QStringLiteral("packageRow%1").arg(i));
            // Rows are not in `buttons_`, so the busy state is applied here, to the new row.
            row->setEnabled(!model_->busy());
            // The position in the list is the package's identity from here on: a click on the
            // second row passes 1, which askDownload() uses to index the model's packages. The row
            // texts must keep the order of packages().
            connect(row, &QPushButton::clicked, this, [this, i] { askDownload(i); });
            rows->addWidget(row);
        }
    }

    void startUpload() {
        // The field screen's upload reports its own outcome; the sheet is gone by then.
        auto upload = actions_.uploadCurrentKvt;
        // Closing may take this content and its actions with it, so the handler was copied to a
        // local first and nothing of `this` is used after this line.
        closer_.close(true);
        if (upload) {
            upload();
        }
    }

    // Decides whether the download needs a confirmation first. Closing the confirmation without a
    // yes changes nothing, and the sheet stays open.
    void askDownload(std::size_t index) {
        if (model_->busy()) {
            return;
        }
        const auto& packages = model_->packages();
        // Without a question to ask there is no loaded map at stake, so the download starts at
        // once. An index outside the list also goes on without a question, since there is no
        // package to word it for.
        if (!actions_.replaceQuestion || !packages || index >= packages->size()) {
            download(index);
            return;
        }
        // Said as the package will be opened: a package without its map leaves the loaded one.
        const ReplaceSessionQuestion q =
            questionBeforeDownload(*actions_.replaceQuestion, (*packages)[index]);
        // The dialog is answered later, when the sheet may already have gone; the confirmation is
        // then dropped.
        QPointer<ServerSheetContent> self(this);
        showConfirmDialog(closer_.screen(), qs(q.title), qs(q.message), qs(q.replaceLabel),
                          qs(q.keepLabel), [self, index](bool confirmed) {
                              if (self && confirmed) {
                                  self->download(index);
                              }
                          });
    }

    // Asks the model for the package and returns at once. The bytes come in the callback, and are
    // dropped if the sheet was deleted or closed in the meantime, so a user who leaves the sheet
    // does not have the session replaced afterwards.
    void download(std::size_t index) {
        QPointer<ServerSheetContent> self(this);
        model_->downloadPackage(index, [self](std::string bytes) {
            if (!self || !self->closer_.isOpen()) {
                return;
            }
            auto handler = self->actions_.onDownloaded;
            // The handler is copied before this for the same reason as in startUpload(): `self`
            // may be null from here on. The bytes are moved into the handler, as nothing else
            // needs them.
            self->closer_.close(true);
            if (handler) {
                handler(std::move(bytes));
            }
        });
    }

    ServerSheetActions actions_;
    SheetCloser<bool> closer_;
    std::unique_ptr<ServerSheetModel> model_;
    // Not owned, like the widget pointers below: Qt deletes the widgets through their parents.
    // Those pointers are null until build() has run.
    std::vector<QPushButton*> buttons_;
    QLineEdit* address_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* account_ = nullptr;
    QWidget* signedIn_ = nullptr;
    QWidget* signedOut_ = nullptr;
    QWidget* packages_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace

void showServerSheet(Screen& screen, ApiClient& client, AppServices& services,
                     ServerSheetActions actions, std::function<void()> done) {
    // `done` is not called on this path, since no sheet was opened that could close.
    if (!screen.isMounted()) {
        return;
    }
    FieldSheetOptions sheet;
    sheet.heightFraction = 0.55;
    sheet.scrollable = true;
    // The builder holds the client and the services by reference, so both must outlive the sheet.
    // The actions are copied into the content.
    showFieldToolbarSheet<bool>(
        screen,
        [&client, &services, actions = std::move(actions)](const SheetCloser<bool>& closer)
            -> QWidget* { return new ServerSheetContent(client, services, actions, closer); },
        sheet,
        [done = std::move(done)](std::optional<bool>) {
            if (done) {
                done();
            }
        });
}

}  // namespace korvalt
