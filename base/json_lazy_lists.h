#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_text_count.h"

namespace korvalt {

// Where JSON text goes as it is written, a piece at a time.
using JsonTextSink = std::function<void(std::string_view text)>;
// How far a write of lazy lists has come: the elements made so far of all of them. Told with
// each piece handed to the sink, before it.
using JsonListsProgress = std::function<void(std::size_t made, std::size_t inAll)>;

// Lists that a JSON value names without holding them: each element is made only when it is
// written, so the text of a session with hundreds of thousands of points is written without all
// of them as JSON values at once (a JSON value of a point takes ten times the point's own size).
// A list goes into a value as a placeholder from `add`; `write` then writes the value exactly as
// dumpJson (indent >= 0) or dumpJsonLine (indent < 0) would with the lists in place, refusing a
// NaN or infinity as they do.
//
// The element makers are called while `write` runs, on its thread, and must stay valid until it
// returns. A value with placeholders is meant for `write` only: anything else sees them as
// binary values.
class JsonLazyLists {
  public:
    using Element = std::function<Json(std::size_t index)>;
    // Adds the text of element `index` as `write` writes it on one line, without making it;
    // false when it holds a number JSON cannot carry (the element is then made and refused as
    // `write` refuses it).
    using ElementCount = std::function<bool(std::size_t index, JsonTextCount& count)>;
    // Appends the text of element `index` as `write` writes it on one line, without making it;
    // false when it holds a number JSON cannot carry (it may have appended part of the text,
    // which is taken back, and the element is then made and refused as `write` refuses it).
    using ElementText = std::function<bool(std::size_t index, std::string& out)>;

    // The placeholder of a list of `size` elements, each made by `element`. With `count`, a
    // `count` of the text tells each element's size without making it; with `text`, a write on
    // one line writes each element's text without making it.
    Json add(std::size_t size, Element element, ElementCount count = {}, ElementText text = {});

    // Throws JsonValueError for a NaN or infinity (naming its path, as dumpJson does) and
    // whatever the sink throws; the text written so far has then gone to the sink.
    void write(const Json& value, int indent, const JsonTextSink& sink,
               const JsonListsProgress& progress = {}) const;

    // `write` into one string.
    std::string text(const Json& value, int indent) const;

    // The size of what `write` writes on one line (indent below 0), counted without writing it:
    // the lists' elements are counted by their own counts where they have one, else made one at
    // a time and counted. Throws what `write` throws.
    JsonTextCount count(const Json& value) const;

  private:
    struct List {
        std::size_t size = 0;
        Element element;
        ElementCount count;
        ElementText text;
    };
    std::vector<List> lists_;
};

}  // namespace korvalt
