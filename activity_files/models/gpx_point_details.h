#pragma once

#include <memory>
#include <vector>

#include "activity_files/models/gpx_extension_node.h"

namespace korvalt {

// What a GPX point carries beyond its position and time.
struct GpxPointDetails {
    // Extension elements of the point that no channel took.
    std::vector<GpxExtensionNode> extensions{};
    // Descriptive GPX child elements ("name", "sym", "hdop", ...).
    TextAttributes attributes{};

    friend bool operator==(const GpxPointDetails&, const GpxPointDetails&) = default;
};

// Keeps a point's GPX details out of line. Nearly every point has none, and a long activity holds
// tens of thousands of points, so the point itself stays small and pays for the details only when
// it has some. Behaves as a value: copies are deep, and no details equals empty details.
class GpxPointDetailsBox {
  public:
    GpxPointDetailsBox() = default;
    GpxPointDetailsBox(const GpxPointDetailsBox& other);
    GpxPointDetailsBox& operator=(const GpxPointDetailsBox& other);
    GpxPointDetailsBox(GpxPointDetailsBox&&) noexcept = default;
    GpxPointDetailsBox& operator=(GpxPointDetailsBox&&) noexcept = default;
    ~GpxPointDetailsBox() = default;

    // Empty when the point has no details.
    const std::vector<GpxExtensionNode>& extensions() const;
    const TextAttributes& attributes() const;

    // The details to write into, made empty on first use.
    GpxPointDetails& edit();

    friend bool operator==(const GpxPointDetailsBox& a, const GpxPointDetailsBox& b);

  private:
    const GpxPointDetails& view() const;

    std::unique_ptr<GpxPointDetails> details_;
};

}  // namespace korvalt
