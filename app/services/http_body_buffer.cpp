/*
 * Gathers a body from successive appends and hands it on as one string. Bytes go first into the
 * head string, up to its capacity, and then into fixed-size mapped pieces; take joins them in that
 * order and resets the buffer for another body. A reserve counts only before the first byte.
 */
#include "app/services/http_body_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace korvalt {

// A piece in a mapping of its own, so that releasing it returns the memory to the system at
// once, whatever the allocator keeps for reuse.
struct HttpBodyBuffer::Piece {
    char* data = nullptr;
    std::size_t used = 0;

    Piece() {
        void* p = ::mmap(nullptr, kPieceBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        data = static_cast<char*>(p);
    }
    ~Piece() { ::munmap(data, kPieceBytes); }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
};

HttpBodyBuffer::HttpBodyBuffer() = default;
HttpBodyBuffer::~HttpBodyBuffer() = default;
HttpBodyBuffer::HttpBodyBuffer(HttpBodyBuffer&&) noexcept = default;
HttpBodyBuffer& HttpBodyBuffer::operator=(HttpBodyBuffer&&) noexcept = default;

void HttpBodyBuffer::reserve(std::size_t bytes) {
    if (size_ == 0 && pieces_.empty()) {
        head_.reserve(bytes);
    }
}

void HttpBodyBuffer::append(std::string_view bytes) {
    size_ += bytes.size();
    // The reserved part takes what fits; it never grows past its capacity.
    if (pieces_.empty()) {
        // Once a piece exists the head is left alone, even if it has room, because later bytes
        // placed there would come out ahead of the pieces.
        const std::size_t room = head_.capacity() - head_.size();
        const std::size_t now = std::min(room, bytes.size());
        head_.append(bytes.substr(0, now));
        bytes.remove_prefix(now);
    }
    while (!bytes.empty()) {
        // Only the last piece can be partly filled, so a new one is mapped just when that one is
        // full.
        if (pieces_.empty() || pieces_.back()->used == kPieceBytes) {
            pieces_.push_back(std::make_unique<Piece>());
        }
        Piece& piece = *pieces_.back();
        const std::size_t now = std::min(kPieceBytes - piece.used, bytes.size());
        std::memcpy(piece.data + piece.used, bytes.data(), now);
        piece.used += now;
        bytes.remove_prefix(now);
    }
}

std::string HttpBodyBuffer::take() {
    std::string out;
    if (pieces_.empty()) {
        out = std::move(head_);
    } else {
        out.reserve(size_);
        out.append(head_);
        head_ = std::string();
        for (auto& piece : pieces_) {
            out.append(piece->data, piece->used);
            // Unmapped as soon as it is copied, so body and copy do not stand side by side in
            // full.
            piece.reset();
        }
        pieces_.clear();
    }
    // A moved-from string has unspecified content, so it is replaced by an empty one.
    head_ = std::string();
    size_ = 0;
    return out;
}

}  // namespace korvalt
