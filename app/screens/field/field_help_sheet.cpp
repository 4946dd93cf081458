#include "app/screens/field/field_help_sheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/views/field_toolbar_sheet.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

QString helpQs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QLabel* helpLine(const QString& label, const QString& text, QWidget* parent) {
    // Built from escaped runs: a shipped text holding "<" or "&" stays exactly what it says.
    const QString html = QStringLiteral(
                             "<p style=\"line-height:135%; margin:0;\">"
                             "<span style=\"color:#FFFFFF; font-weight:700;\">%1: </span>"
                             "<span style=\"color:rgba(255,255,255,0.72);\">%2</span></p>")
                             .arg(label.toHtmlEscaped(), text.toHtmlEscaped());
    auto* line = new QLabel(html, parent);
    line->setObjectName(QStringLiteral("helpLine"));
    line->setTextFormat(Qt::RichText);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    line->setWordWrap(true);
    line->setContentsMargins(0, 0, 0, 6);
    line->setStyleSheet(QStringLiteral("font-size: 14px;"));
    // The plain reading of the line, for tests and accessibility.
    line->setAccessibleName(label + QStringLiteral(": ") + text);
    return line;
}

QWidget* helpSheetContent(const HelpSheet& sheet, const SheetCloser<bool>& closer) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("helpSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(0);

    auto* title = new QLabel(helpQs(sheet.title), content);
    title->setObjectName(QStringLiteral("helpTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 700;"));
    title->setContentsMargins(0, 0, 0, 10);
    column->addWidget(title);

    for (const HelpLine& line : sheet.lines) {
        column->addWidget(helpLine(helpQs(line.label), helpQs(line.text), content));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch(1);
    QPushButton* ok = sheetButton(helpQs(sheet.okLabel), false, content);
    ok->setObjectName(QStringLiteral("helpOk"));
    QObject::connect(ok, &QPushButton::clicked, content, [closer] { closer.close(true); });
    buttons->addWidget(ok);
    column->addLayout(buttons);
    return content;
}

void showFieldHelpSheet(Screen& screen, const HelpSheet& sheet, std::function<void()> done) {
    showFieldToolbarSheet<bool>(
        screen,
        [sheet](const SheetCloser<bool>& closer) { return helpSheetContent(sheet, closer); },
        FieldSheetOptions{},
        [done = std::move(done)](std::optional<bool>) {
            if (done) {
                done();
            }
        });
}

}  // namespace korvalt
