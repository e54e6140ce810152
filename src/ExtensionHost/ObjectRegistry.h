// Owner of every object the browser addresses by identifier. An object lives
// as long as its entry; everybody else holds plain references or looks the
// identifier up again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class ScriptableClassBase;

class ObjectRegistry {
public:
    static ObjectRegistry& instance();

    void add(std::shared_ptr<ScriptableClassBase> object);
    ScriptableClassBase* find(uint32_t id) const;
    // A strong reference for the length of one request, so an object that
    // releases itself while handling it is destroyed only afterwards.
    std::shared_ptr<ScriptableClassBase> hold(uint32_t id) const;
    // No entry: nothing happens.
    void erase(uint32_t id);
    void clear();

private:
    ObjectRegistry() = default;
    std::map<uint32_t, std::shared_ptr<ScriptableClassBase>> objects_;
};

// Builds an object and registers it under its fresh identifier. The entry is
// made once the object is complete, so a constructor that throws leaves
// nothing behind.
template <class T, class... Args>
T& makeObject(Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    T& made = *object;
    ObjectRegistry::instance().add(std::move(object));
    return made;
}
