// `velnor components`: what a level designer reads about each component,
// taken from the lists the scene loader uses.
#include "app/component_list.h"
#include "platform/core/component_registry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// This is the element type of a list field. The expected text shows its field names and kinds but
// not its defaults 0.25 and 3, because the list that holds it starts empty.
struct Spawn {
    float every = 0.25f;
    int count = 3;
    template <class V>
    void fields(V& v) {
        v("every", every);
        v("count", count);
    }
};

class Sample : public platform::Component {
public:
    bool on = true;
    int hits = 10;
    // The expected text for this float is 0.8, so the default has to be printed in short float
    // form and not widened to a double with trailing digits.
    float speed = 0.8f;
    std::string label = "go";
    platform::Vec3 offset{1, 0.5f, 0};
    platform::Color tint{0.1f, 0.2f, 0.3f, 1};
    // The mask is printed as the positions of its set bits, not as a number: bits 8 and 9 give
    // [8,9].
    platform::LayerMask mask{(1u << 8) | (1u << 9)};
    platform::ObjectRef target;
    std::vector<Spawn> spawns;

    void fire() {}
    void aim(float) {}

    template <class V>
    void fields(V& v) {
        v("on", on);
        v("hits", hits);
        v("speed", speed);
        v("label", label);
        v("offset", offset);
        v("tint", tint);
        v("mask", mask);
        v("target", target);
        v("spawns", spawns);
    }
    template <class V>
    void methods(V& v) {
        v("fire", &Sample::fire);
        v("aim", &Sample::aim);
    }
};

class Bare : public platform::Component {};

// Sample is registered before Bare but expected after it, so types are sorted by name. Fields and
// methods keep the order in which fields() and methods() visit them: "fire" comes before "aim". A
// type that visits nothing prints its name alone.
TEST(ComponentList, EachTypeWithItsFieldsDefaultsAndMethodsInNameOrder) {
    platform::ComponentRegistry registry;
    registry.add<Sample>("Sample");
    registry.add<Bare>("Bare");
    std::ostringstream out;
    app::printComponents(registry, out);
    EXPECT_EQ(out.str(),
              "Bare\n"
              "Sample\n"
              "  on: true or false = true\n"
              "  hits: whole number = 10\n"
              "  speed: number = 0.8\n"
              "  label: text = \"go\"\n"
              "  offset: [x, y, z] = [1.0,0.5,0.0]\n"
              "  tint: [r, g, b, a] = [0.1,0.2,0.3,1.0]\n"
              "  mask: list of layers 0 to 31 = [8,9]\n"
              "  target: object path\n"
              "  spawns: list of {\"every\": number, \"count\": whole number} = []\n"
              "  methods: fire aim\n");
}

}  // namespace
