#pragma once

#include <stdexcept>
#include <string>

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

// A file could not be read or written.
class IoError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// A value that JSON cannot carry (NaN, infinity) reached a writer.
class JsonValueError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

}  // namespace korvalt
