/*
 * Keeps the process-wide map from identifier to owning pointer. add replaces any entry with the
 * same identifier, and erase and clear take entries out of the map before their objects are
 * destroyed.
 */
#include "ObjectRegistry.h"

#include "ScriptableClassBase.h"

ObjectRegistry& ObjectRegistry::instance() {
    static ObjectRegistry registry;
    return registry;
}

void ObjectRegistry::add(std::shared_ptr<ScriptableClassBase> object) {
    const uint32_t id = object->id();
    objects_[id] = std::move(object);
}

ScriptableClassBase* ObjectRegistry::find(uint32_t id) const {
    const auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second.get();
}

std::shared_ptr<ScriptableClassBase> ObjectRegistry::hold(uint32_t id) const {
    const auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

void ObjectRegistry::erase(uint32_t id) {
    // The object dies after the map is consistent again: its destructor may
    // come back here.
    auto node = objects_.extract(id);
}

void ObjectRegistry::clear() {
    // The map is moved aside first, so destructors that call back into the registry find it empty;
    // the objects die when the local map goes.
    auto objects = std::move(objects_);
    objects_.clear();
}
