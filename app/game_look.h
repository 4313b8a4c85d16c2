// The game's look for the renderer: data/theme.json, built into the program,
// read into the renderer's Theme (the physics layers by their names in
// gameplay/layers.h).
#pragma once

#include "platform/render/theme.h"

#include <string>
#include <string_view>

namespace app {

// The built-in theme, read once.
const platform::Theme& gameTheme();
// A theme from JSON text; false, with `error` set, when the text is not one.
bool readTheme(std::string_view json, platform::Theme& out, std::string& error);
// The built-in theme's JSON text.
std::string_view themeJson();

}  // namespace app
