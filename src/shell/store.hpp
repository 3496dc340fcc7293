#pragma once
// The per-id store: values of any type kept under an Id between frames
// (texture handles, animation states, remembered UI values). Main thread only.

#include <any>
#include <unordered_map>

#include "shell/id.hpp"

namespace kivo::shell {

class Store {
public:
    // The value under `id` when it holds a T; null otherwise.
    template <typename T>
    T* get(Id id) {
        auto it = values_.find(id);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

    // Replaces whatever was kept under `id`.
    template <typename T>
    T& insert(Id id, T value) {
        auto& slot = values_[id];
        slot = std::move(value);
        return *std::any_cast<T>(&slot);
    }

    // The value under `id`, inserting `initial` when it is missing or of another type.
    template <typename T>
    T& get_or_insert(Id id, T initial) {
        if (T* found = get<T>(id)) return *found;
        return insert(id, std::move(initial));
    }

    bool contains(Id id) const { return values_.contains(id); }
    void remove(Id id) { values_.erase(id); }
    void clear() { values_.clear(); }
    std::size_t size() const { return values_.size(); }

private:
    std::unordered_map<Id, std::any> values_;
};

}  // namespace kivo::shell
