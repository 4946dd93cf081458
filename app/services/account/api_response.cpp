/*
 * Turns an HTTP answer into text, a JSON object or an ApiException. All of it rests on `text`,
 * which picks the charset from the Content-Type header before anything is parsed. `object` is
 * strict and throws on a body that is not a JSON object, while `errorMessage` and `error` parse
 * leniently, since an error page may be plain text or HTML. The functions share no state and work
 * from the response each time.
 */
#include "app/services/account/api_response.h"

#include <algorithm>
#include <cctype>

#include "base/charset.h"
#include "base/text.h"

namespace korvalt::api_response {

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: tolower is undefined for the negative values that
    // non-ASCII bytes have where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct ContentType {
    std::string mediaType;
    std::optional<std::string> charset;
};

// Cuts the value at each ";": the first piece is the media type, later ones are name=value
// parameters of which only charset is kept.
ContentType parseContentType(std::string_view value) {
    ContentType out;
    std::size_t pos = 0;
    bool first = true;
    while (pos <= value.size()) {
        // Without a further ";" find gives npos, which min turns into the length. For "a/b;
        // charset=c" (14 characters) the pieces end at 3 and 14, and pos then becomes 15 and ends
        // the loop.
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

}  // namespace

std::string text(const HttpResponse& response) {
    const ContentType type = parseContentType(response.header("Content-Type").value_or(""));
    // A declared charset wins over the media type; an undeclared one means UTF-8 for JSON.
    if (type.charset) {
        return decodeCharsetToUtf8(response.body, *type.charset);
    }
    if (type.mediaType == "application/json") {
        return decodeCharsetToUtf8(response.body, "utf-8");
    }
    // Latin-1 has a character for every byte value, so it can stand in for any undeclared charset.
    return decodeCharsetToUtf8(response.body, "iso-8859-1");
}

Json object(const HttpResponse& response) {
    Json value = parseJson(text(response));
    json::requireObject(value, "answer");
    return value;
}

// Text for people, not JSON: strings lose their quotes at every depth, so {"a":["x",1]} becomes
// {a: [x, 1]}.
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

// Takes the first of these that is present and not null: "detail", "error", the whole body, the
// reason phrase.
std::string errorMessage(const HttpResponse& response) {
    const std::string body = text(response);
    if (const auto parsed = tryParseJson(body); parsed && parsed->is_object()) {
        if (const auto it = parsed->find("detail"); it != parsed->end() && !it->is_null()) {
            if (!it->is_object()) {
                return jsonAsText(*it);
            }
            // The order is the preference: a code is shown only when there is no message, and the
            // whole object when there is neither.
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
    return body.empty() ? response.reason : body;
}

ApiException error(const HttpResponse& response, bool detailed) {
    std::string message = errorMessage(response);
    std::optional<Json> detail;
    if (detailed) {
        if (const auto parsed = tryParseJson(text(response)); parsed && parsed->is_object()) {
            // Only an object is kept as detail; a "detail" of plain text already is the message.
            if (const auto it = parsed->find("detail"); it != parsed->end() && it->is_object()) {
                detail = *it;
            }
        }
    }
    return ApiException(response.status, std::move(message), std::move(detail));
}

}  // namespace korvalt::api_response
