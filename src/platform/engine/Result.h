#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace fs {

// The outcome of a step fed by outside input: a value, or the reason it was refused. Nothing of
// a refused step has been applied.
template <typename T = void>
class [[nodiscard]] Result {
  public:
    Result(T value) : m_value(std::move(value)) {}  // NOLINT: implicit on purpose
    static Result Fail(std::string error) { return Result(std::move(error), 0); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const {
        assert(ok());
        return *m_value;
    }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return m_error; }

  private:
    Result(std::string error, int) : m_error(std::move(error)) {}
    std::optional<T> m_value;
    std::string m_error;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    static Result Fail(std::string error) {
        Result r;
        r.m_failed = true;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

  private:
    bool m_failed = false;
    std::string m_error;
};

}  // namespace fs
