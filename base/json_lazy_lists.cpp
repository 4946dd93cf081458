/*
 * Writes or counts the text of a JSON value in which some lists are only numbered placeholders.
 * `add` stores a list's makers and returns a binary value whose subtype is the list's number.
 * `write` walks the value through a LazyWriter, which looks that number up, makes the elements in
 * turn and passes the text through one buffer to the sink. `count` makes the same walk through
 * countJsonText with a callback for placeholders, and `text` is `write` into a string. A
 * placeholder means something only to the object whose `add` made it, since the number indexes
 * that object's lists.
 */
#include "base/json_lazy_lists.h"

#include <string>

#include "base/work_meter.h"

namespace korvalt {

namespace {

// The text is handed to the sink in pieces of about this size: large enough that a file takes
// few writes, small enough that the piece adds little to what a long session already holds.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

// The strict handler makes nlohmann throw on a string that is not valid UTF-8 instead of replacing
// or dropping the bytes. The `false` leaves non-ASCII characters unescaped.
std::string dumpStrict(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::strict);
}

// Writes a value the way nlohmann's serializer lays it out, with the lazy lists' elements made
// one at a time in place of their placeholders.
class LazyWriter {
  public:
    // Everything but the indent is kept by reference, so the vectors, the sink and the progress
    // function must outlive the writer.
    LazyWriter(const std::vector<std::size_t>& sizes,
               const std::vector<const JsonLazyLists::Element*>& elements,
               const std::vector<const JsonLazyLists::ElementText*>& texts, int indent,
               const JsonTextSink& sink, const JsonListsProgress& progress)
        : sizes_(sizes),
          elements_(elements),
          texts_(texts),
          indent_(indent),
          sink_(sink),
          progress_(progress) {
        // `put` flushes only after appending, so the buffer runs past kPieceBytes before it
        // empties. The spare quarter absorbs the usual overrun without growing the string.
        buffer_.reserve(kPieceBytes + kPieceBytes / 4);
        for (const std::size_t size : sizes_) {
            inAll_ += size;
        }
    }

    void value(const Json& v, std::size_t depth) {
        switch (v.type()) {
            case Json::value_t::object:
                object(v, depth);
                return;
            case Json::value_t::array:
                array(v, depth);
                return;
            // A binary value is taken for a placeholder, whatever bytes it holds: only its subtype
            // is read.
            case Json::value_t::binary:
                lazyList(static_cast<std::size_t>(v.get_binary().subtype()), depth);
                return;
            default:
                put(dumpStrict(v, -1));
                return;
        }
    }

    void flush() {
        if (!buffer_.empty()) {
            if (progress_) {
                progress_(made_, inAll_);
            }
            sink_(buffer_);
            buffer_.clear();
        }
    }

  private:
    // An indent of 0 still counts as pretty: line breaks with no spaces after them.
    bool pretty() const { return indent_ >= 0; }

    // Within the walk only `put` can flush. The helpers that append to `buffer_` directly rely on
    // a later `put`, or the last `flush`, to pass their text on.
    void put(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= kPieceBytes) {
            flush();
        }
    }

    // Needs an indent of 0 or more: a negative one would turn into a huge count in the cast.
    // Callers test `pretty()` first.
    void lineAt(std::size_t depth) {
        buffer_ += '\n';
        buffer_.append(depth * static_cast<std::size_t>(indent_), ' ');
    }

    // Opens a container of `count` items; false when it is empty (and written whole).
    bool open(char opening, char closing, std::size_t count) {
        buffer_ += opening;
        if (count == 0) {
            buffer_ += closing;
            return false;
        }
        return true;
    }

    void beforeItem(std::size_t index, std::size_t depth) {
        if (index > 0) {
            buffer_ += ',';
        }
        if (pretty()) {
            lineAt(depth);
        }
    }

    void close(char closing, std::size_t depth) {
        if (pretty()) {
            lineAt(depth);
        }
        // Goes through `put` so that each container's end is a chance to flush.
        put(std::string_view(&closing, 1));
    }

    void object(const Json& v, std::size_t depth) {
        if (!open('{', '}', v.size())) {
            return;
        }
        std::size_t i = 0;
        for (const auto& [key, child] : v.items()) {
            beforeItem(i++, depth + 1);
            // Dumping the key as a JSON string gives it its quotes and escapes.
            buffer_ += dumpStrict(Json(key), -1);
            buffer_ += pretty() ? ": " : ":";
            const std::size_t mark = path_.size();
            // The path grows on the way down and is cut back to `mark` after the child, so it
            // names the place being written: "a", then "a.b", then "a.b[2]".
            path_ += path_.empty() ? key : "." + key;
            value(child, depth + 1);
            path_.resize(mark);
        }
        close('}', depth);
    }

    void array(const Json& v, std::size_t depth) {
        if (!open('[', ']', v.size())) {
            return;
        }
        std::size_t i = 0;
        for (const Json& child : v) {
            beforeItem(i, depth + 1);
            const std::size_t mark = path_.size();
            path_ += "[" + std::to_string(i++) + "]";
            value(child, depth + 1);
            path_.resize(mark);
        }
        close(']', depth);
    }

    void lazyList(std::size_t list, std::size_t depth) {
        // A number with no list behind it is written as an empty list.
        const std::size_t size = list < sizes_.size() ? sizes_[list] : 0;
        if (!open('[', ']', size)) {
            return;
        }
        const JsonLazyLists::Element& element = *elements_[list];
        // On one line an element that can write its own text is never made as a JSON value.
        const JsonLazyLists::ElementText* text =
            pretty() || !*texts_[list] ? nullptr : texts_[list];
        for (std::size_t i = 0; i < size; ++i) {
            beforeItem(i, depth + 1);
            if (text != nullptr) {
                // The mark holds because nothing flushes between here and the `resize` below; a
                // `put` in between could empty the buffer and leave the mark pointing at nothing.
                const std::size_t mark = buffer_.size();
                if ((*text)(i, buffer_)) {
                    ++made_;
                    // Appends nothing, but flushes if the element's text filled the buffer.
                    put({});
                    continue;
                }
                buffer_.resize(mark);
            }
            const Json item = element(i);
            ++made_;
            try {
                // Checked first without a path, so that the path string is built only for an
                // element that is refused. The second check then throws with the path in its
                // message.
                ensureFinite(item);
            } catch (const JsonValueError&) {
                ensureFinite(item, path_ + "[" + std::to_string(i) + "]");
                throw;
            }
            // The element's own lines, each moved in to where the element stands.
            const std::string text = dumpStrict(item, indent_);
            if (!pretty()) {
                put(text);
                continue;
            }
            std::size_t from = 0;
            // A dump escapes line breaks inside strings, so each '\n' found here is layout. With
            // indent 2 and the list at depth 0, the lines `{`, `  "a": 1` and `}` of an element
            // get two more spaces on the second and third; `beforeItem` has already placed the
            // first.
            for (std::size_t nl = text.find('\n'); nl != std::string::npos;
                 nl = text.find('\n', from)) {
                buffer_.append(text, from, nl - from);
                lineAt(depth + 1);
                from = nl + 1;
            }
            put(std::string_view(text).substr(from));
        }
        close(']', depth);
    }

    const std::vector<std::size_t>& sizes_;
    const std::vector<const JsonLazyLists::Element*>& elements_;
    const std::vector<const JsonLazyLists::ElementText*>& texts_;
    int indent_;
    const JsonTextSink& sink_;
    const JsonListsProgress& progress_;
    std::size_t made_ = 0;
    std::size_t inAll_ = 0;
    std::string buffer_;
    std::string path_;
};

// Finds where the placeholder of list `list` stands in `value`, named as the writer names a
// path ("a.b[2]"); sought only for a refusal.
bool placeholderPath(const Json& value, std::size_t list, std::string& path) {
    // On success the path is left as built, for the caller to use; after each child that fails it
    // is cut back to this length.
    const std::size_t mark = path.size();
    if (value.is_binary()) {
        return static_cast<std::size_t>(value.get_binary().subtype()) == list;
    }
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            path += path.empty() ? key : "." + key;
            if (placeholderPath(child, list, path)) {
                return true;
            }
            path.resize(mark);
        }
    } else if (value.is_array()) {
        std::size_t i = 0;
        for (const Json& child : value) {
            path += "[" + std::to_string(i++) + "]";
            if (placeholderPath(child, list, path)) {
                return true;
            }
            path.resize(mark);
        }
    }
    return false;
}

}  // namespace

Json JsonLazyLists::add(std::size_t size, Element element, ElementCount count, ElementText text) {
    // The number is the list's index, so it must be taken before the `push_back`.
    Json placeholder = Json::binary({}, static_cast<std::uint64_t>(lists_.size()));
    lists_.push_back({size, std::move(element), std::move(count), std::move(text)});
    return placeholder;
}

void JsonLazyLists::write(const Json& value, int indent, const JsonTextSink& sink,
                          const JsonListsProgress& progress) const {
    // Comes before any output, so a number refused in the value itself leaves the sink untouched.
    // Elements are checked only as they are reached, when earlier pieces may already be gone.
    ensureFinite(value);
    std::vector<std::size_t> sizes;
    std::vector<const Element*> elements;
    std::vector<const ElementText*> texts;
    sizes.reserve(lists_.size());
    elements.reserve(lists_.size());
    texts.reserve(lists_.size());
    // These pointers into `lists_` hold only while no list is added, so an element maker must not
    // call `add` on this object during the write.
    for (const List& list : lists_) {
        sizes.push_back(list.size);
        elements.push_back(&list.element);
        texts.push_back(&list.text);
    }
    LazyWriter writer(sizes, elements, texts, indent, sink, progress);
    writer.value(value, 0);
    // Hands over the last piece, which is usually smaller than kPieceBytes.
    writer.flush();
}

JsonTextCount JsonLazyLists::count(const Json& value) const {
    JsonTextCount out;
    const JsonBinaryCount lazyList = [this, &value](const Json& placeholder, JsonTextCount& count) {
        const auto list = static_cast<std::size_t>(placeholder.get_binary().subtype());
        const List* listed = list < lists_.size() ? &lists_[list] : nullptr;
        const std::size_t size = listed != nullptr ? listed->size : 0;
        ++count.values;
        // For three elements this is 4: two brackets and two commas. An empty list is just its
        // brackets.
        count.bytes += size == 0 ? 2 : 1 + size;  // the brackets, and a comma each but the last
        work_meter::addCounted(size);
        for (std::size_t i = 0; i < size; ++i) {
            if (listed->count && listed->count(i, count)) {
                continue;
            }
            const Json item = listed->element(i);
            try {
                ensureFinite(item);
            } catch (const JsonValueError&) {
                // Counting keeps no path as it goes, so the placeholder is searched for from the
                // root once an element has been refused.
                std::string path;
                placeholderPath(value, list, path);
                ensureFinite(item, path + "[" + std::to_string(i) + "]");
                throw;
            }
            countJsonText(item, count);
        }
    };
    ensureFinite(value);
    countJsonText(value, out, lazyList);
    return out;
}

std::string JsonLazyLists::text(const Json& value, int indent) const {
    std::string out;
    write(value, indent, [&out](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace korvalt
