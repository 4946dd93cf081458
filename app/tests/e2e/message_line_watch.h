#pragma once

#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "app/views/message_bar.h"

namespace korvalt::e2e {

// Watches the message line and notes how it showed the first message `wanted` takes, at the
// moment it showed it: a message stays only seconds, which a slow run may pass before a test
// looks at the line.
class MessageLineWatch {
  public:
    MessageLineWatch(MessageBar& bar, std::function<bool(const QString&)> wanted)
        : bar_(bar), wanted_(std::move(wanted)) {
        connection_ =
            QObject::connect(&bar, &MessageBar::messageShown, &bar, [this](const QString& m) {
                if (said || !wanted_(m)) {
                    return;
                }
                said = m;
                line = bar_.message();
                geometry = bar_.geometry();
                whole = bar_.height() >= bar_.heightForWidth(bar_.width());
                hostWidth = bar_.parentWidget() != nullptr ? bar_.parentWidget()->width() : 0;
            });
    }
    ~MessageLineWatch() { QObject::disconnect(connection_); }
    MessageLineWatch(const MessageLineWatch&) = delete;
    MessageLineWatch& operator=(const MessageLineWatch&) = delete;

    // The message, and the line as it stood then: its text, where it lay, whether its text had
    // the height it needs, and the width of what it lay over.
    std::optional<QString> said;
    QString line;
    QRect geometry;
    bool whole = false;
    int hostWidth = 0;

  private:
    MessageBar& bar_;
    std::function<bool(const QString&)> wanted_;
    QMetaObject::Connection connection_;
};

}  // namespace korvalt::e2e
