// One language at a time: every text a player can see in a shipped scene is
// in both tables, the English table holds no Chinese, the texts the game's
// rules name stay letter for letter in Chinese, both tables draw with the
// shipped font without a missing glyph, and the drawn frame follows --lang.
#include "app/game_texts.h"
#include "app/headless_run.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/software_canvas.h"
#include "platform/render/text_drawer.h"
#include "support/headless_fixture.h"
#include "support/test_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using app::Language;

// A letter of either language: a text without one (a number, "10/10",
// "0%", "-") reads the same in both.
bool hasWords(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return true;
    }
    return false;
}

// Whether the UTF-8 text holds a code point of the CJK blocks or their punctuation.
bool hasChinese(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE3 && c <= 0xE9) return true;  // U+3000..U+9FFF
        if (c == 0xEF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC)
            return true;  // U+FF00..
    }
    return false;
}

void collectTexts(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        if (j.value("type", "") == "Text" && j.contains("text")) out.insert(j["text"].get<std::string>());
        for (const auto& [k, v] : j.items()) collectTexts(v, out);
    } else if (j.is_array()) {
        for (const auto& v : j) collectTexts(v, out);
    }
}

TEST(GameTexts, EveryTextOfEveryShippedSceneIsInBothTables) {
    std::set<std::string> texts;
    int scenes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELNOR_SCENE_DIR)) {
        if (entry.path().extension() != ".json" || entry.path().filename() == "index.json") continue;
        std::ifstream in(entry.path());
        collectTexts(nlohmann::json::parse(in), texts);
        ++scenes;
    }
    ASSERT_GT(scenes, 10);
    std::string missing;
    for (const std::string& t : texts)
        if (hasWords(t) && !app::textTable(Language::English).holds(t)) missing += "\n  \"" + t + "\"";
    EXPECT_EQ(missing, "") << "texts without a row in the tables";
    EXPECT_GT(texts.size(), 40u);
}

TEST(GameTexts, EachTableSpeaksOneLanguageAndKeepsTheRulesTextsLetterForLetter) {
    const platform::TextTable& zh = app::textTable(Language::Chinese);
    const platform::TextTable& en = app::textTable(Language::English);
    ASSERT_EQ(zh.size(), app::gameTexts().size()) << "a source text listed twice";
    ASSERT_EQ(en.size(), zh.size());
    for (const app::GameText& t : app::gameTexts()) {
        EXPECT_FALSE(hasChinese(t.en)) << t.en;
        EXPECT_TRUE(hasChinese(t.zh) || !hasWords(t.zh) || t.zh == "Velnor") << t.zh;
        EXPECT_EQ(zh(t.source), t.zh);
        EXPECT_EQ(en(t.source), t.en);
    }
    for (const char* rule : {"已满", "没有体力了", "免费体力"}) EXPECT_EQ(zh(rule), rule);
    EXPECT_EQ(en("已满"), "Full");
    EXPECT_EQ(zh("12:34"), "12:34") << "what the table does not hold is drawn as it is";
}

// Draws every text of both tables, and what the game writes itself (counts,
// timers with either separator, "+1", "10/10", "53%"), with the font.
void drawBothTables(platform::TextDrawer& drawer) {
    drawer.beginFrame(1);
    for (const Language language : {Language::Chinese, Language::English})
        for (const auto& [source, shown] : app::textTable(language))
            drawer.draw(shown, 28, {1, 1, 1, 1}, "center", 0, 0, 480, 200, 1, 1);
    drawer.draw("0123456789 .,:+-/% 12,3 +1 10/10 53%", 28, {1, 1, 1, 1}, "center", 0, 0, 480, 200, 1, 1);
    drawer.endFrame();
}

TEST(GameTexts, BothTablesDrawWithTheShippedFontWithoutAMissingGlyph) {
    std::string error;
    auto canvas = platform::SoftwareCanvas::create(error);
    ASSERT_TRUE(canvas) << error;
    platform::TextDrawer drawer(canvas->renderer(), platform::kDefaultFontPath);
    ASSERT_EQ(drawer.error(), "");
    drawBothTables(drawer);
    EXPECT_EQ(drawer.missingGlyphs(), 0u);
    EXPECT_GT(drawer.textRenders(), 2 * app::gameTexts().size() - 20) << "the texts were drawn";

    // The check sees a code point the font lacks.
    drawer.beginFrame(1);
    drawer.draw("\xF0\x9F\x9B\xB8 ufo", 28, {1, 1, 1, 1}, "center", 0, 0, 480, 200, 1, 1);
    drawer.endFrame();
    EXPECT_EQ(drawer.missingGlyphs(), 1u);
}

// The browser build's font is the shipped one cut down to the characters of
// the sources: it must still hold every glyph both tables draw, and be far
// smaller than the whole font.
TEST(GameTexts, TheBrowsersCutDownFontDrawsBothTablesWithoutAMissingGlyph) {
    const std::string python = VELNOR_FONT_PYTHON;
    if (python.empty() || std::system((python + " -c 'import fontTools' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no python3 with fontTools (the package python3-fonttools)";
    const testsupport::TestFolder folder("velnor-font");
    const std::filesystem::path cut = folder.path() / "game.ttf";
    const std::string command = python + " " + VELNOR_FONT_SUBSET + " --font " + platform::kDefaultFontPath +
                                " --out " + cut.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_LT(std::filesystem::file_size(cut) * 20, std::filesystem::file_size(platform::kDefaultFontPath));

    std::string error;
    auto canvas = platform::SoftwareCanvas::create(error);
    ASSERT_TRUE(canvas) << error;
    platform::TextDrawer drawer(canvas->renderer(), cut.string());
    ASSERT_EQ(drawer.error(), "");
    drawBothTables(drawer);
    EXPECT_EQ(drawer.missingGlyphs(), 0u);
    EXPECT_GT(drawer.textRenders(), 2 * app::gameTexts().size() - 20) << "the texts were drawn";

    // A character no source holds is cut.
    drawer.beginFrame(1);
    drawer.draw("\xE9\xBE\x98", 28, {1, 1, 1, 1}, "center", 0, 0, 480, 200, 1, 1);  // U+9F98, in the whole font
    drawer.endFrame();
    EXPECT_EQ(drawer.missingGlyphs(), 1u);
}

// The system's preferred locales, as SDL reads them on this platform (LANG,
// then the list in LANGUAGE): the first whose language the game speaks.
TEST(GameTexts, ThePreferredLanguageIsTheFirstSpokenOfTheSystemsLocales) {
    struct Env {
        const char* lang;
        const char* language;  // nullptr: unset
        Language expected;
    };
    const char* const savedLang = std::getenv("LANG");
    const char* const savedLanguage = std::getenv("LANGUAGE");
    const std::string lang = savedLang ? savedLang : "", language = savedLanguage ? savedLanguage : "";
    for (const Env e :
         {Env{"zh_CN.UTF-8", nullptr, Language::Chinese}, Env{"en_US.UTF-8", nullptr, Language::English},
          Env{"fr_FR.UTF-8", "fr_FR:zh_TW", Language::Chinese}, Env{"en_GB.UTF-8", "zh_CN", Language::English},
          Env{"fr_FR.UTF-8", nullptr, Language::English}, Env{"C", nullptr, Language::English}}) {
        ::setenv("LANG", e.lang, 1);
        if (e.language) ::setenv("LANGUAGE", e.language, 1);
        else ::unsetenv("LANGUAGE");
        EXPECT_EQ(app::preferredLanguage(), e.expected) << e.lang << " " << (e.language ? e.language : "");
        EXPECT_EQ(app::chooseLanguage(""), e.expected);
        EXPECT_EQ(app::chooseLanguage("en"), Language::English) << "the option wins";
    }
    if (savedLang) ::setenv("LANG", lang.c_str(), 1);
    else ::unsetenv("LANG");
    if (savedLanguage) ::setenv("LANGUAGE", language.c_str(), 1);
    else ::unsetenv("LANGUAGE");
}

TEST(GameTexts, TheLanguageOptionPicksTheTableAndAnythingElseTheSystemsChoice) {
    EXPECT_EQ(app::chooseLanguage("zh"), Language::Chinese);
    EXPECT_EQ(app::chooseLanguage("en"), Language::English);
    EXPECT_EQ(app::chooseLanguage(""), app::preferredLanguage());
    EXPECT_FALSE(app::languageByName("fr"));
}

class DrawnLanguage : public enginetest::HeadlessScriptTest {
protected:
    std::vector<std::uint32_t> frameIn(const char* language) {
        app::RunOptions o = options("levelselect", "");
        o.language = language;
        app::HeadlessRun& run = open(o);
        run.runUntil(1);
        const platform::SoftwareCanvas* canvas = run.drawNow();
        EXPECT_NE(canvas, nullptr);
        if (!canvas) return {};
        const SDL_Surface* s = canvas->surface();
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(s->w) * s->h);
        for (int y = 0; y < s->h; ++y)
            std::memcpy(&pixels[static_cast<std::size_t>(y) * s->w], static_cast<const char*>(s->pixels) + y * s->pitch,
                        static_cast<std::size_t>(s->w) * 4);
        run_.reset();
        return pixels;
    }
};

// The same frame of level select in each language: the title and the lives'
// "full" differ, the rest (the tiles' numbers) is the same.
TEST_F(DrawnLanguage, TheDrawnTextsFollowTheLanguageAndNothingElseDoes) {
    const auto zh = frameIn("zh"), en = frameIn("en"), zhAgain = frameIn("zh");
    ASSERT_EQ(zh.size(), en.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < zh.size(); ++i) differ += zh[i] != en[i];
    EXPECT_GT(differ, 500u);
    EXPECT_LT(differ, zh.size() / 4);
    EXPECT_TRUE(zh == zhAgain);
}

}  // namespace
