#pragma once
// Application-wide managed state, one value per type.
#include <any>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace kivo::framework {

class StateRegistry {
public:
    // False when a value of this type is already managed (the caller treats it as fatal).
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return values_.try_emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }
    template <class T, class... Args>
    bool emplace(Args&&... args) {
        return manage(std::make_shared<T>(std::forward<Args>(args)...));
    }
    // Nothing when the type is not managed.
    template <class T>
    T* try_get() const {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace kivo::framework
