#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvalt {

// Base of every error the project raises on purpose. The message is the fixed English text
// that callers show or match.
class KorvaltError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Text or bytes that do not follow their format (an unreadable instant, a broken package).
class FormatError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// A size past a fixed bound: a package entry too large to write or to read back, a file too
// large to read. The message stays the fixed English text; the part measured, its size and the
// bound let a screen say the same in its own language. The size is none when the reader stopped
// as soon as the bound was passed and so never learned it.
class SizeBoundError : public FormatError {
  public:
    SizeBoundError(const std::string& message, std::string part, std::optional<std::uint64_t> bytes,
                   std::uint64_t bound)
        : FormatError(message), part_(std::move(part)), bytes_(bytes), bound_(bound) {}

    // What was measured: a package entry's name, or the name its raiser gives a whole input.
    const std::string& part() const { return part_; }
    std::optional<std::uint64_t> bytes() const { return bytes_; }
    std::uint64_t bound() const { return bound_; }

  private:
    std::string part_;
    std::optional<std::uint64_t> bytes_;
    std::uint64_t bound_;
};

// A JSON value of the wrong type, or a required key that is missing.
class TypeError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// A caller passed an argument outside what an operation accepts.
class ArgumentError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// An operation could not be carried out with what it was given, though each argument on its
// own was acceptable (two anchors that give no transform, a store in the wrong state).
class StateError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// A file could not be read or written. The system's error number rides along when there was one
// (0 otherwise), so that a screen can name the cause in its own language.
class IoError : public KorvaltError {
  public:
    explicit IoError(const std::string& message, int code = 0)
        : KorvaltError(message), code_(code) {}

    int code() const { return code_; }

  private:
    int code_;
};

// A value that JSON cannot carry (NaN, infinity) reached a writer.
class JsonValueError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

}  // namespace korvalt
