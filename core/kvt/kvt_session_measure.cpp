#include "core/kvt/kvt_session_measure.h"

#include <string_view>

#include "core/kvt/kvt_session_limits.h"

namespace korvalt {

namespace {

// Counts the values of JSON text that arrives in pieces. The text is the writer's own, so it is
// well formed: a string is a value unless a ':' follows it, and a number, true, false or null
// is one value from its first character to the next delimiter.
class ValueCounter {
  public:
    void feed(std::string_view text) {
        for (const char ch : text) {
            if (inString_) {
                if (escaped_) {
                    escaped_ = false;
                } else if (ch == '\\') {
                    escaped_ = true;
                } else if (ch == '"') {
                    inString_ = false;
                    stringEnded_ = true;
                }
                continue;
            }
            if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
                inScalar_ = false;
                continue;
            }
            if (stringEnded_) {
                stringEnded_ = false;
                if (ch != ':') {
                    ++values_;
                }
            }
            switch (ch) {
                case '"':
                    inScalar_ = false;
                    inString_ = true;
                    break;
                case '{':
                case '[':
                    inScalar_ = false;
                    ++values_;
                    break;
                case '}':
                case ']':
                case ',':
                case ':':
                    inScalar_ = false;
                    break;
                default:
                    if (!inScalar_) {
                        inScalar_ = true;
                        ++values_;
                    }
            }
        }
    }

    std::size_t finish() {
        if (stringEnded_) {
            stringEnded_ = false;
            ++values_;
        }
        return values_;
    }

  private:
    std::size_t values_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool stringEnded_ = false;
    bool inScalar_ = false;
};

}  // namespace

KvtSessionMeasure measureKvtSessionText(const KvtSnapshot& snapshot) {
    KvtSessionMeasure out;
    ValueCounter counter;
    snapshot.writeJson(-1, [&out, &counter](std::string_view text) {
        out.bytes += text.size();
        counter.feed(text);
    });
    out.values = counter.finish();
    return out;
}

std::optional<KvtSessionBound> kvtSessionBoundPassed(const KvtSessionMeasure& measure) {
    if (measure.bytes > KvtSessionLimits::kMaxSessionBytes) {
        return KvtSessionBound::bytes;
    }
    if (measure.values > KvtSessionLimits::kMaxValues) {
        return KvtSessionBound::values;
    }
    return std::nullopt;
}

}  // namespace korvalt
