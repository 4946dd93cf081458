/*
 * Builds the format-specific reading steps on top of the XML pull reader. Each reading call starts
 * with the reader on a start tag and returns once it has consumed the matching end tag; this
 * balance is what lets the callers' nested loops take an end tag they see as their own. Reader
 * errors leave as a thrown XmlStopped, so the loops hold no error checks of their own. The free
 * functions map element names and attribute texts to values and keep no state.
 */
#include "activity_files/parse/gpx_pull.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "activity_files/parse/message_text.h"
#include "base/text.h"

namespace korvalt::gpx {

bool isDescriptiveName(std::string_view name) {
    static constexpr std::array<std::string_view, 15> kDescriptiveNames{
        "magvar", "geoidheight", "name", "cmt",  "desc", "src",           "sym",   "type",
        "fix",    "sat",         "hdop", "vdop", "pdop", "ageofdgpsdata", "dgpsid"};
    return std::find(kDescriptiveNames.begin(), kDescriptiveNames.end(), name) !=
           kDescriptiveNames.end();
}

// The result views either the static table or the argument itself, so it must not outlive `name`.
// Matching is by exact case: "cad" gives "cadence", while an unlisted "Foo" comes back as "Foo".
std::string_view channelIdForExtension(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTable{{
        {"hr", "heart_rate"},
        {"cad", "cadence"},
        {"cadence", "cadence"},
        {"power", "power"},
        {"atemp", "temperature"},
        {"temp", "temperature"},
        {"wtemp", "water_temperature"},
        {"depth", "depth"},
        {"speed", "speed"},
        {"course", "course"},
        {"bearing", "bearing"},
    }};
    for (const auto& [element, channel] : kTable) {
        if (element == name) {
            return channel;
        }
    }
    return name;
}

// The whole text must equal a listed word: " Biking " gives cycling, but "trail running" gives
// unknown. The word "other" is a sport of its own and differs from unknown.
Sport sportFromString(std::string_view text) {
    const std::string word = toLowerAscii(trimBlanks(text));
    static constexpr std::array<std::pair<std::string_view, Sport>, 8> kWords{{
        {"running", Sport::running},
        {"cycling", Sport::cycling},
        {"biking", Sport::cycling},
        {"bike", Sport::cycling},
        {"swimming", Sport::swimming},
        {"hiking", Sport::hiking},
        {"walking", Sport::walking},
        {"other", Sport::other},
    }};
    for (const auto& [w, sport] : kWords) {
        if (w == word) {
            return sport;
        }
    }
    return Sport::unknown;
}

std::optional<std::pair<double, double>> readCoordinates(const XmlPullReader& xml) {
    const auto latText = xml.attribute("lat");
    const auto lonText = xml.attribute("lon");
    if (!latText || !lonText) {
        return std::nullopt;
    }
    const auto lat = readDecimal(*latText);
    const auto lon = readDecimal(*lonText);
    // readDecimal returns finite values only, so no NaN can slip through these comparisons. The
    // limits themselves, 90 and 180, are accepted.
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) {
        return std::nullopt;
    }
    return std::make_pair(*lat, *lon);
}

XmlPullReader::Node GpxPull::next() {
    const XmlPullReader::Node node = xml_.next();
    if (node == XmlPullReader::Node::error) {
        throw XmlStopped{};
    }
    return node;
}

void GpxPull::skip() {
    if (!xml_.skipElement()) {
        throw XmlStopped{};
    }
}

bool GpxPull::textBelow(std::string& out) {
    out.clear();
    // Taken at the element's own start tag. If it is 3 here, the end tag of a child brings the
    // reader back to 3 and the element's own end tag to 2, which is how the loop tells them apart.
    const std::size_t depth = xml_.depth();
    bool hasNode = false;
    while (true) {
        switch (next()) {
            case XmlPullReader::Node::text:
            case XmlPullReader::Node::cdata:
                // Set even when the text is too deep to be kept, since the return value reports
                // that a node exists, not that text was collected.
                hasNode = true;
                // Text more than 256 levels below the element is left out, so a hostile file
                // cannot grow it without bound.
                if (xml_.depth() - depth < static_cast<std::size_t>(kMaxXmlDepth)) {
                    out += xml_.text();
                }
                break;
            case XmlPullReader::Node::startElement:
                hasNode = true;
                break;
            case XmlPullReader::Node::endElement:
                if (xml_.depth() < depth) {
                    // Trimming waits until all pieces are joined, so blanks between them survive:
                    // "a <b>b</b> " gives "a b".
                    const std::string_view trimmed = trimBlanks(out);
                    if (trimmed.size() != out.size()) {
                        out.assign(trimmed);
                    }
                    return hasNode;
                }
                break;
            default:
                break;
        }
    }
}

GpxExtensionNode GpxPull::extensionNode() {
    GpxExtensionNode node;
    fillExtensionNode(node, 1);
    return node;
}

void GpxPull::appendExtensionChildren(std::vector<GpxExtensionNode>& out) {
    children([&] { out.push_back(extensionNode()); });
}

void GpxPull::fillExtensionNode(GpxExtensionNode& out, int depth) {
    // The name and attributes belong to the current start tag, so they are copied before the loop
    // moves the reader on.
    const std::string_view qualified = xml_.name();
    out.name = std::string(xmlLocalName(qualified));
    if (const auto prefix = xmlPrefix(qualified)) {
        out.prefix = std::string(*prefix);
    }
    for (const XmlAttribute& attribute : xml_.attributes()) {
        out.attributes.emplace_back(std::string(attribute.name), std::string(attribute.value));
    }
    std::optional<std::string> text;
    while (true) {
        const XmlPullReader::Node node = next();
        if (node == XmlPullReader::Node::text) {
            // Each piece is trimmed on its own and joined without a separator, so "a <x/> b" gives
            // "ab". Blank pieces leave `text` unset, which keeps an element with no text distinct.
            const std::string_view piece = trimBlanks(xml_.text());
            if (!piece.empty()) {
                if (!text) {
                    text.emplace();
                }
                text->append(piece);
            }
        } else if (node == XmlPullReader::Node::startElement) {
            // Elements below 256 levels are dropped: a hostile file cannot exhaust the stack.
            if (depth < kMaxXmlDepth) {
                // The child is filled in place. The reference holds during the recursion because
                // `out.children` does not grow again until the call returns.
                fillExtensionNode(out.children.emplace_back(), depth + 1);
            } else {
                skip();
            }
        } else if (node == XmlPullReader::Node::endElement) {
            // Children consume their own end tags, so this one closes the element being filled.
            break;
        }
    }
    out.text = std::move(text);
}

}  // namespace korvalt::gpx
