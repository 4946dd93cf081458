/*
 * Turns text into a session kind by comparing it, case included, with each kind's stored name and
 * own name in turn.
 */
#include "core/kvt/session_kind.h"

namespace korvalt {

std::optional<SessionKind> SessionKindX::tryParse(std::optional<std::string_view> text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    for (const SessionKind kind : enumValues<SessionKind>()) {
        if (enumStoredName(kind) == *text || enumName(kind) == *text) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace korvalt
