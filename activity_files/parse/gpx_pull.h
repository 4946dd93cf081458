#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity_files/models/gpx_extension_node.h"
#include "activity_files/models/sport.h"
#include "activity_files/parse/xml_pull_reader.h"

namespace korvalt::gpx {

// What the GPX readers share: the names and words of the format, and walking the elements of a
// document as the XML pull reader gives them.

inline constexpr std::string_view kTrackPointPath = "gpx.trk.trkseg.trkpt";

// One of the 15 child elements of a point kept as its descriptive attributes.
bool isDescriptiveName(std::string_view name);

// The channel of a TrackPointExtension element; any other name is its own (normalised) channel.
std::string_view channelIdForExtension(std::string_view elementName);

// The sport of a track's type text, from the sport words after trimming and lower-casing.
Sport sportFromString(std::string_view text);

// The "lat" and "lon" of the last start tag when both read as numbers, are finite and lie within
// the WGS84 range.
std::optional<std::pair<double, double>> readCoordinates(const XmlPullReader& xml);

// Thrown when the XML reader meets an error; the reader's outcome holds it.
struct XmlStopped {};

// Walks a document element by element. After a start tag, every reading call consumes that
// element up to and including its end tag.
class GpxPull {
  public:
    explicit GpxPull(XmlPullReader& xml) : xml_(xml) {}

    XmlPullReader& xml() { return xml_; }

    // The next node; throws XmlStopped on an error.
    XmlPullReader::Node next();

    // Calls `onChild()` at each child element's start tag, until the element's end tag.
    // `onChild` reads the child whole (or skips it).
    template <class OnChild>
    void children(OnChild&& onChild) {
        while (true) {
            const XmlPullReader::Node node = next();
            if (node == XmlPullReader::Node::startElement) {
                onChild();
            } else if (node == XmlPullReader::Node::endElement) {
                return;
            }
        }
    }

    void skip();

    // All text and character data below the element, to 256 levels down, trimmed, into `out`.
    // False when the element holds no node at all (an element holding only a comment
    // included), which tells no text from an empty one.
    bool textBelow(std::string& out);

    // The element as an extension node: local name, prefix, attributes as written, its own text
    // children (not character data) trimmed and joined, and its child elements to 256 levels.
    GpxExtensionNode extensionNode();
    // Every child element of the element as an extension node.
    void appendExtensionChildren(std::vector<GpxExtensionNode>& out);

  private:
    void fillExtensionNode(GpxExtensionNode& out, int depth);

    XmlPullReader& xml_;
};

}  // namespace korvalt::gpx
