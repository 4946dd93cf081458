#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace korvalt {

// The outcome of an asynchronous operation: a value, or the exception it failed with. Callers
// either take `value()` (which rethrows the failure) or look at `errorAs<E>()` / `errorText()`.
template <class T>
class Result {
  public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::exception_ptr error) { return Result(std::move(error)); }
    template <class E>
    static Result failure(E error) {
        return Result(std::make_exception_ptr(std::move(error)));
    }

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        rethrowIfFailed();
        return std::get<T>(state_);
    }
    T&& value() && {
        rethrowIfFailed();
        return std::get<T>(std::move(state_));
    }

    // Null for a success.
    std::exception_ptr error() const {
        return ok() ? nullptr : std::get<std::exception_ptr>(state_);
    }

    // A copy of the failure when it is an E (or derived from it).
    template <class E>
    std::optional<E> errorAs() const {
        if (ok()) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

    // The failure's message as screens show it; empty for a success.
    std::string errorText() const {
        if (ok()) {
            return {};
        }
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "Unknown error";
        }
    }

  private:
    explicit Result(T value) : state_(std::move(value)) {}
    explicit Result(std::exception_ptr error) : state_(std::move(error)) {}

    void rethrowIfFailed() const {
        if (!ok()) {
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        }
    }

    std::variant<T, std::exception_ptr> state_;
};

template <class T>
using ResultCallback = std::function<void(Result<T>)>;

}  // namespace korvalt
