// Every text a player reads, in Chinese and in English, keyed by the text
// the scenes and the components hold. The Chinese texts the game's rules
// name ("已满", "没有体力了", "免费体力") are kept letter for letter.
#pragma once

#include "platform/render/text_table.h"

#include <optional>
#include <span>
#include <string_view>

namespace app {

enum class Language { Chinese, English };

struct GameText {
    std::string_view source;  // as a scene or a component holds it
    std::string_view zh, en;
};

std::span<const GameText> gameTexts();

// The table of one language, made once.
const platform::TextTable& textTable(Language language);

// "zh" or "en"; nothing for any other name.
std::optional<Language> languageByName(std::string_view name);
// The first of the system's preferred locales (SDL_GetPreferredLocales)
// whose language the game speaks; English when none does.
Language preferredLanguage();
// `requested` ("zh", "en") or, when it is empty, the preferred one.
Language chooseLanguage(std::string_view requested);

}  // namespace app
