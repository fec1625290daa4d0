#pragma once
// What formats keep from one file to the next (a library handle, a codec
// component), each under its own type, made on first use and freed with its
// holder. The engine and the list's reading each hold one set, so neither
// needs to know which formats exist.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

class FormatState {
public:
    virtual ~FormatState() = default;
};

class FormatStates {
public:
    FormatStates() = default;
    FormatStates(const FormatStates&) = delete;
    FormatStates& operator=(const FormatStates&) = delete;

    // T derives from FormatState and is default-constructible. Whoever
    // holds the set uses it from one thread at a time; the lock only covers
    // making a state.
    template <class T>
    T& Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<FormatState>& slot = m_states[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<T>();
        return static_cast<T&>(*slot);
    }

private:
    std::mutex m_mutex;
    std::map<std::type_index, std::unique_ptr<FormatState>> m_states;
};
