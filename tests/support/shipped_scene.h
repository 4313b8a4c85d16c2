// The text of a scene file as the game ships it, from scenes/.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace enginetest {

inline std::string shippedScene(const std::string& name) {
    std::ifstream in(std::string(VELNOR_SCENE_DIR) + "/" + name + ".json");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace enginetest
