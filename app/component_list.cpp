/*
 * Fills a fresh registry and prints its types, fields and methods as indented text, so the listing
 * needs neither an engine nor a scene. The printer works on whatever registry and stream it is
 * handed.
 */
#include "app/component_list.h"

#include "app/game_registry.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace app {

void printComponents(const platform::ComponentRegistry& registry, std::ostream& out) {
    std::vector<const platform::ComponentType*> types;
    for (const auto& type : registry.all()) types.push_back(type.get());
    // Sorts borrowed pointers, which leaves the registry's own order alone.
    std::sort(types.begin(), types.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    for (const platform::ComponentType* type : types) {
        out << type->name << "\n";
        for (const platform::FieldInfo& f : type->fields) {
            out << "  " << f.name << ": " << f.form;
            // A field whose `absent` is null shows its form alone; with a value of 5 the line ends
            // in " = 5".
            if (!f.absent.is_null()) out << " = " << f.absent.dump();
            out << "\n";
        }
        if (!type->methods.empty()) {
            out << "  methods:";
            for (const platform::MethodInfo& m : type->methods) out << " " << m.name;
            out << "\n";
        }
    }
}

int listComponents() {
    platform::ComponentRegistry registry;
    registerAllComponents(registry);
    printComponents(registry, std::cout);
    return 0;
}

}  // namespace app
