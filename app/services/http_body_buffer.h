#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvalt {

// The body of an HTTP answer as it arrives, held so that it never takes much more memory than
// its own length. A string that grows by doubling would peak near twice the limit of a large
// download (the old and the new block side by side while it moves); here a body of announced
// length is reserved once, and one of unknown length gathers in pieces of kPieceBytes of their
// own mappings, which are copied into the one string the answer hands on and released piece by
// piece. Either way the peak is the body plus one piece.
class HttpBodyBuffer {
  public:
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

    HttpBodyBuffer();
    ~HttpBodyBuffer();
    HttpBodyBuffer(HttpBodyBuffer&&) noexcept;
    HttpBodyBuffer& operator=(HttpBodyBuffer&&) noexcept;

    // Room for `bytes` at once, taken before any byte arrives: the length the answer announced,
    // when it is within the caller's limit.
    void reserve(std::size_t bytes);
    void append(std::string_view bytes);
    std::size_t size() const { return size_; }
    // The whole body; the buffer is empty afterwards.
    std::string take();

  private:
    struct Piece;

    std::string head_;  // the reserved part, while it has room
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::size_t size_ = 0;
};

}  // namespace korvalt
