#include "app/services/account/api_response.h"

#include <algorithm>
#include <cctype>

#include "base/charset.h"
#include "base/text.h"

namespace korvalt::api_response {

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct ContentType {
    std::string mediaType;
    std::optional<std::string> charset;
};

ContentType parseContentType(std::string_view value) {
    ContentType out;
    std::size_t pos = 0;
    bool first = true;
    while (pos <= value.size()) {
        const std::size_t end = std::min(value.find(';', pos), value.size());
        const std::string_view piece = trimBlanks(value.substr(pos, end - pos));
        if (first) {
            out.mediaType = lowerCase(piece);
            first = false;
        } else if (const auto eq = piece.find('='); eq != std::string_view::npos) {
            if (lowerCase(trimBlanks(piece.substr(0, eq))) == "charset") {
                std::string_view cs = trimBlanks(piece.substr(eq + 1));
                if (cs.size() >= 2 && cs.front() == '"' && cs.back() == '"') {
                    cs = cs.substr(1, cs.size() - 2);
                }
                out.charset = std::string(cs);
            }
        }
        pos = end + 1;
    }
    return out;
}

// An error page is shown in a message line: its first characters say what went wrong, the
// rest (a proxy's whole HTML page, say) only buries it.
constexpr std::size_t kMaxMessageChars = 300;

bool isHtml(const HttpResponse& response) {
    const std::string type =
        parseContentType(response.header("Content-Type").value_or("")).mediaType;
    return type == "text/html" || type == "application/xhtml+xml";
}

// The words of an HTML page: tags, comments, scripts and styles dropped, the common entities
// decoded, runs of white space made one blank.
std::string htmlAsPlainText(std::string_view html) {
    std::string out;
    bool pendingBlank = false;
    auto put = [&](std::string_view piece) {
        if (pendingBlank && !out.empty()) {
            out.push_back(' ');
        }
        pendingBlank = false;
        out += piece;
    };
    std::size_t i = 0;
    while (i < html.size() && out.size() < kMaxMessageChars * 4) {
        const char c = html[i];
        if (c == '<') {
            std::string_view closing = ">";
            const std::string lowerAhead = lowerCase(html.substr(i, 7));
            if (lowerAhead.starts_with("<!--")) {
                closing = "-->";
            } else if (lowerAhead.starts_with("<script")) {
                closing = "</script>";
            } else if (lowerAhead.starts_with("<style")) {
                closing = "</style>";
            }
            std::size_t end = html.size();
            if (closing == ">") {
                end = html.find('>', i);
            } else {
                // Closing tags are matched without regard to case.
                const auto found =
                    std::search(html.begin() + static_cast<std::ptrdiff_t>(i + 1), html.end(),
                                closing.begin(), closing.end(), [](char a, char b) {
                                    return std::tolower(static_cast<unsigned char>(a)) == b;
                                });
                if (found != html.end()) {
                    end = static_cast<std::size_t>(found - html.begin()) + closing.size() - 1;
                }
            }
            i = end == std::string_view::npos ? html.size() : end + 1;
            pendingBlank = true;
        } else if (isAsciiBlank(c)) {
            pendingBlank = true;
            ++i;
        } else if (c == '&') {
            static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
                {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
            };
            std::string_view decoded = "&";
            std::size_t length = 1;
            for (const auto& [entity, text] : kEntities) {
                if (html.substr(i, entity.size()) == entity) {
                    decoded = text;
                    length = entity.size();
                    break;
                }
            }
            if (decoded == " ") {
                pendingBlank = true;
            } else {
                put(decoded);
            }
            i += length;
        } else {
            const std::size_t end = std::min(html.find_first_of("<& \t\r\n\f\v", i), html.size());
            put(html.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// At most kMaxMessageChars code points; a cut text ends in "…" within that count.
std::string limitedMessage(std::string text) {
    if (utf8Length(text) <= kMaxMessageChars) {
        return text;
    }
    std::size_t at = 0;
    for (std::size_t kept = 0; kept < kMaxMessageChars - 1 && at < text.size(); ++kept) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    text.resize(at);
    return text + "…";
}

std::string messageOf(const HttpResponse& response) {
    const std::string body = text(response);
    if (const auto parsed = tryParseJson(body); parsed && parsed->is_object()) {
        if (const auto it = parsed->find("detail"); it != parsed->end() && !it->is_null()) {
            if (!it->is_object()) {
                return jsonAsText(*it);
            }
            for (const char* key : {"message", "code"}) {
                if (const auto inner = it->find(key); inner != it->end() && !inner->is_null()) {
                    return jsonAsText(*inner);
                }
            }
            return jsonAsText(*it);
        }
        if (const auto it = parsed->find("error"); it != parsed->end() && !it->is_null()) {
            return jsonAsText(*it);
        }
    }
    const std::string plain = isHtml(response) ? htmlAsPlainText(body) : body;
    return plain.empty() ? response.reason : plain;
}

}  // namespace

std::string text(const HttpResponse& response) {
    const ContentType type = parseContentType(response.header("Content-Type").value_or(""));
    if (type.charset) {
        return decodeCharsetToUtf8(response.body, *type.charset);
    }
    if (type.mediaType == "application/json") {
        return decodeCharsetToUtf8(response.body, "utf-8");
    }
    return decodeCharsetToUtf8(response.body, "iso-8859-1");
}

Json object(const HttpResponse& response) {
    Json value = parseJson(text(response));
    json::requireObject(value, "answer");
    return value;
}

std::string jsonAsText(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const auto& element : value) {
            out += first ? "" : ", ";
            out += jsonAsText(element);
            first = false;
        }
        return out + "]";
    }
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            out += first ? "" : ", ";
            out += key + ": " + jsonAsText(element);
            first = false;
        }
        return out + "}";
    }
    return value.dump();
}

std::string errorMessage(const HttpResponse& response) {
    return limitedMessage(messageOf(response));
}

ApiException error(const HttpResponse& response, bool detailed) {
    std::string message = errorMessage(response);
    std::optional<Json> detail;
    if (detailed) {
        if (const auto parsed = tryParseJson(text(response)); parsed && parsed->is_object()) {
            if (const auto it = parsed->find("detail"); it != parsed->end() && it->is_object()) {
                detail = *it;
            }
        }
    }
    return ApiException(response.status, std::move(message), std::move(detail));
}

}  // namespace korvalt::api_response
