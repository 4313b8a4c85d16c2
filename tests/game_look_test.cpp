// The game's theme as the renderer gets it: which picture each sprite name
// stands for is the game's data, not the renderer's.
#include "app/game_look.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using platform::Icon;

TEST(GameLook, EachSpriteNameOfTheGameMapsToItsIconAndOthersArePlain) {
    const platform::Theme& theme = app::gameTheme();
    // Names match exactly, with regard to case: "star" has an icon and "Star" has none. An unknown
    // or empty name gives None, not an error.
    const std::pair<const char*, Icon> cases[] = {{"star", Icon::Star},
                                                  {"heart", Icon::Heart},
                                                  {"lock", Icon::Lock},
                                                  {"music_on", Icon::Notes},
                                                  {"music_off", Icon::NotesStruck},
                                                  {"cloud", Icon::Cloud},
                                                  {"", Icon::None},
                                                  {"Star", Icon::None},
                                                  {"coin", Icon::Coin},
                                                  {"Coin", Icon::None}};
    for (const auto& [sprite, icon] : cases) EXPECT_EQ(theme.iconOf(sprite), icon) << '"' << sprite << '"';
}

TEST(GameLook, AThemeNamingAnIconThatIsNotOneIsRefused) {
    // Starts from the shipped theme, so the icon list is the only thing that differs and the only
    // possible cause of a refusal.
    nlohmann::json doc = nlohmann::json::parse(app::themeJson());
    platform::Theme theme;
    std::string error;
    // The inner pair begins with a string, so the JSON library builds an object with one key. It
    // replaces the whole list, which is why "star" is no longer a sprite name afterwards.
    doc["icons"] = {{"gem", "star"}};
    ASSERT_TRUE(app::readTheme(doc.dump(), theme, error)) << error;
    EXPECT_EQ(theme.iconOf("gem"), Icon::Star);
    EXPECT_EQ(theme.iconOf("star"), Icon::None) << "only the names the theme lists";

    doc["icons"] = {{"gem", "sparkle"}};
    // Reads into the theme filled above on purpose: its "gem" entry shows below whether the
    // refusal left it untouched.
    EXPECT_FALSE(app::readTheme(doc.dump(), theme, error));
    EXPECT_NE(error.find("sparkle"), std::string::npos) << error;
    EXPECT_EQ(theme.iconOf("gem"), Icon::Star) << "a refused theme leaves the last one as it was";
}

}  // namespace
