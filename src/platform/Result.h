#pragma once

#include "Error.h"

#include <optional>
#include <utility>
#include <variant>

namespace qs {

// A value or an Error. Used for every fallible operation that returns rather
// than calls back, so failures are never silent empty successes.
template <typename T>
class Result {
public:
    // Coroutine tasks need a default state; it reads as a failure so an
    // unset result can never pass for success.
    Result() : m_state(std::in_place_index<1>, Error(QStringLiteral("QSResult"), -1, QStringLiteral("No result"))) {}
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    const Error &error() const { return std::get<1>(m_state); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_state;
};

// Success without a value, or an Error.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

} // namespace qs
