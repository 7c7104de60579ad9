// Expected<T>: a value, or the text that says why there is none.
//
// The readers of finished runs report bad input (a missing or truncated result
// file, a step that does not exist, an unknown column) as values, not by
// throwing: the command line turns the text into a message and a non-zero
// exit status, the window shows it next to the map.  Expected<void> carries
// only success or the failure text.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

// The failure side of an Expected: constructed with Fail("...").
struct Failure {
    std::string message;
};

inline Failure Fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() &
    {
        assert(Ok());
        return std::get<0>(m_state);
    }
    const T& Value() const&
    {
        assert(Ok());
        return std::get<0>(m_state);
    }
    T&& Value() &&
    {
        assert(Ok());
        return std::get<0>(std::move(m_state));
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

    // The failure text ("" on success).
    const std::string& Error() const
    {
        static const std::string none;
        return Ok() ? none : std::get<1>(m_state).message;
    }
    // Passes the failure on to a caller that returns another Expected.
    Failure TakeFailure() const { return Failure{Error()}; }

private:
    std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Failure failure) : m_failed(true), m_message(std::move(failure.message)) {}

    bool Ok() const { return !m_failed; }
    explicit operator bool() const { return Ok(); }
    const std::string& Error() const { return m_message; }
    Failure TakeFailure() const { return Failure{m_message}; }

private:
    bool m_failed = false;
    std::string m_message;
};
