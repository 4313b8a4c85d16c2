// The component registry: every component type the scenes may name, with
// what the engine needs to create, configure, copy and call it by name.
//
// Registration is explicit (one function per folder, called at start-up),
// never done by static initialisers, which static libraries silently drop.
#pragma once

#include "platform/core/component.h"
#include "platform/core/field_describe.h"
#include "platform/core/field_io.h"
#include "platform/core/float_chars.h"
#include "platform/core/scene_error.h"

#include <charconv>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform {

// What a call by name carries: an optional text (from a script, a scene
// binding or an SDK message) and the interface element that sent it.
struct MethodArgs {
    std::string_view text;
    bool hasText = false;
    Component* sender = nullptr;
};

using MethodInvoker = std::function<void(Component&, const MethodArgs&)>;

struct MethodInfo {
    std::string name;
    MethodInvoker invoke;
};

enum CallbackBits : std::uint32_t { kHasUpdate = 1u, kHasLateUpdate = 2u, kHasGui = 4u };

struct ComponentType {
    std::string name;
    std::type_index cppType = typeid(void);
    std::unique_ptr<Component> (*create)() = nullptr;
    void (*loadFields)(Component&, FieldLoader&) = nullptr;
    void (*copyFields)(const Component& from, Component& to, const RefRemap&) = nullptr;
    std::vector<MethodInfo> methods;
    std::vector<FieldInfo> fields;  // what a scene may set, for tools and designers
    std::uint32_t callbacks = 0;
    CastCache casts;  // what its components are a kind of (getComponent)

    // Index into methods, or -1.
    int methodIndex(std::string_view method) const;
};

namespace detail {

template <class A>
std::decay_t<A> convertArg(const MethodArgs& args) {
    using D = std::decay_t<A>;
    if constexpr (std::is_pointer_v<D>) {
        return dynamic_cast<D>(args.sender);
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        return D(args.text);
    } else if constexpr (std::is_same_v<D, int> || std::is_same_v<D, float>) {
        D value{};
        const char* end = args.text.data() + args.text.size();
        const auto [ptr, ec] = [&] {
            if constexpr (std::is_same_v<D, float>) return fromChars(args.text.data(), end, value);
            else return std::from_chars(args.text.data(), end, value);
        }();
        if (!args.hasText || ec != std::errc{} || ptr != end)
            throwSceneError("the method needs a number argument, got \"" + std::string(args.text) + "\"");
        return value;
    } else {
        static_assert(sizeof(D) == 0, "unsupported argument type for a method called by name");
    }
}

template <class C, class R>
MethodInvoker makeInvoker(R (C::*pm)()) {
    return [pm](Component& c, const MethodArgs&) { (static_cast<C&>(c).*pm)(); };
}
template <class C, class R, class A>
MethodInvoker makeInvoker(R (C::*pm)(A)) {
    return [pm](Component& c, const MethodArgs& args) { (static_cast<C&>(c).*pm)(convertArg<A>(args)); };
}

struct MethodCollector {
    std::vector<MethodInfo>& out;
    template <class M>
    void operator()(const char* name, M pm) {
        out.push_back({name, makeInvoker(pm)});
    }
};

template <class T>
constexpr std::uint32_t callbackMask() {
    std::uint32_t mask = 0;
    if (!std::is_same_v<decltype(&T::update), void (Component::*)()>) mask |= kHasUpdate;
    if (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) mask |= kHasLateUpdate;
    if (!std::is_same_v<decltype(&T::onGUI), void (Component::*)()>) mask |= kHasGui;
    return mask;
}

}  // namespace detail

class ComponentRegistry {
public:
    template <class T>
    void add(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        auto type = std::make_unique<ComponentType>();
        type->name = std::move(name);
        type->cppType = typeid(T);
        type->create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        type->loadFields = [](Component& c, FieldLoader& loader) { static_cast<T&>(c).fields(loader); };
        type->copyFields = [](const Component& from, Component& to, const RefRemap& remap) {
            auto& dst = static_cast<T&>(to);
            FieldCopier copier{reinterpret_cast<const char*>(&static_cast<const T&>(from)),
                               reinterpret_cast<char*>(&dst), remap};
            dst.fields(copier);
        };
        detail::MethodCollector collector{type->methods};
        T probe;
        probe.methods(collector);
        FieldDescriber describer;
        probe.fields(describer);
        type->fields = describer.take();
        type->callbacks = detail::callbackMask<T>();
        byType_[typeid(T)] = type.get();
        byName_[type->name] = type.get();
        types_.push_back(std::move(type));
    }

    const ComponentType* find(std::string_view name) const;
    template <class T>
    const ComponentType* of() const {
        const auto it = byType_.find(typeid(T));
        return it == byType_.end() ? nullptr : it->second;
    }
    const ComponentType* of(std::type_index type) const;
    const std::vector<std::unique_ptr<ComponentType>>& all() const { return types_; }

private:
    std::vector<std::unique_ptr<ComponentType>> types_;
    std::unordered_map<std::type_index, const ComponentType*> byType_;
    std::unordered_map<std::string, const ComponentType*> byName_;
};

// The engine's own components (physics, interface, media).
void registerCoreComponents(ComponentRegistry& registry);

}  // namespace platform
