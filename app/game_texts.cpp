/*
 * Holds the game's wording in Chinese and English and picks which of the two to use. The rows of
 * kTexts are made into one TextTable per language, keyed by the source text, and textTable hands
 * out the one asked for. The language comes from a requested name when that is known, otherwise
 * from the system's preferred locales, and failing that it is English.
 */
#include "app/game_texts.h"

#include <SDL.h>

#include <array>

namespace app {

namespace {

// The columns are source, Chinese and English. The source is the key, so changing its wording,
// even a line break, makes it a different key. It is not English in every row: "已满" is a source
// whose English is "Full", so the third column cannot be dropped in favour of the first. Different
// keys may share a translation: "Level complete" and "Finish" are both "过关".
constexpr GameText kTexts[] = {
    // start and login
    {"Velnor", "Velnor", "Velnor"},
    {"Tap anywhere", "点击任意处开始", "Tap anywhere"},
    {"Please read the User Agreement and the Privacy Policy before you play.",
     "开始游戏前，请阅读《用户协议》和《隐私政策》。",
     "Please read the User Agreement and the Privacy Policy before you play."},
    {"User Agreement", "用户协议", "User Agreement"},
    {"Privacy Policy", "隐私政策", "Privacy Policy"},
    {"Agree", "同意", "Agree"},
    {"Decline", "拒绝", "Decline"},
    {"Accept", "接受", "Accept"},
    {"User Agreement and Privacy Policy", "用户协议与隐私政策", "User Agreement and Privacy Policy"},
    {"Before you log in, please read and accept the User Agreement and the Privacy Policy.",
     "登录前，请阅读并接受《用户协议》和《隐私政策》。",
     "Before you log in, please read and accept the User Agreement and the Privacy Policy."},
    {"Log in", "登录", "Log in"},
    // level select, lives and the add-life dialog
    {"Levels", "关卡", "Levels"},
    {"More games", "更多游戏", "More games"},
    {"已满", "已满", "Full"},
    {"没有体力了", "没有体力了", "Out of lives"},
    {"免费体力", "免费体力", "Free lives"},
    {"Two lives for a video", "看视频得两点体力", "Two lives for a video"},
    {"Later", "以后再说", "Later"},
    // play: the interface
    {"Tap to jump", "点击跳跃", "Tap to jump"},
    {"Tap before the box touches a wall", "在方块碰到墙壁之前点击", "Tap before the box touches a wall"},
    {"best", "最佳", "best"},
    {"dart hits left", "剩余可中镖数", "dart hits left"},
    {"seconds", "秒", "seconds"},
    {"The end needs 50 coins", "终点需要50枚金币", "The end needs 50 coins"},
    {"Game over", "游戏结束", "Game over"},
    {"Level complete", "过关", "Level complete"},
    {"Retry", "重试", "Retry"},
    {"Next", "下一关", "Next"},
    {"Watch a video to go on?", "看视频复活继续？", "Watch a video to go on?"},
    {"Revive", "复活", "Revive"},
    {"No thanks", "不用了", "No thanks"},
    // play: what each level and each star asks
    {"Level 1", "第1关", "Level 1"},
    {"Level 2", "第2关", "Level 2"},
    {"Level 3", "第3关", "Level 3"},
    {"Level 4", "第4关", "Level 4"},
    {"Level 5", "第5关", "Level 5"},
    {"Level 6", "第6关", "Level 6"},
    {"Level 7", "第7关", "Level 7"},
    {"Level 8", "第8关", "Level 8"},
    {"Level 9", "第9关", "Level 9"},
    {"Level 10", "第10关", "Level 10"},
    {"Climb to the top", "爬到顶端", "Climb to the top"},
    {"Fall to the bottom", "落到底部", "Fall to the bottom"},
    {"Darts: nine hits are survived", "飞镖：可以承受九次击中", "Darts: nine hits are survived"},
    {"To the top within 100 s for a star", "100秒内到达顶端得一颗星", "To the top within 100 s for a star"},
    {"Doors send you back to the start", "门会把你送回起点", "Doors send you back to the start"},
    {"Darts, doors and blocks", "飞镖、门和障碍", "Darts, doors and blocks"},
    {"Green lines catch and throw", "绿线会接住并弹起你", "Green lines catch and throw"},
    {"Ride the green bands up", "乘着绿带向上", "Ride the green bands up"},
    {"The last shaft", "最后的竖井", "The last shaft"},
    {"Finish", "过关", "Finish"},
    {"100 coins", "100枚金币", "100 coins"},
    {"110 coins", "110枚金币", "110 coins"},
    {"5 hits left", "剩余5次", "5 hits left"},
    {"No dart hit", "不被飞镖击中", "No dart hit"},
    {"1 bubble", "1个气泡", "1 bubble"},
    {"2 bubbles", "2个气泡", "2 bubbles"},
    {"Within 100 s", "100秒内", "Within 100 s"},
    // the secret room and the credits
    {"A secret room", "秘密房间", "A secret room"},
    {"Few boxes find this door. One more shaft waits behind it.", "很少有方块能找到这扇门。门后还有一条竖井。",
     "Few boxes find this door. One more shaft waits behind it."},
    {"Enter", "进入", "Enter"},
    {"Back to levels", "返回关卡", "Back to levels"},
    {"Thanks for playing", "感谢游玩", "Thanks for playing"},
    {"Velnor\n\nDesign, code and levels: the Velnor team\n\nYou reached the end of the shaft.",
     "Velnor\n\n设计、程序与关卡：Velnor 团队\n\n你到达了竖井的尽头。",
     "Velnor\n\nDesign, code and levels: the Velnor team\n\nYou reached the end of the shaft."},
    // what covers the game: the window, the advert, the exit question
    {"Paused", "已暂停", "Paused"},
    {"Advert", "广告", "Advert"},
    {"s", "秒", "s"},
    {"Quit the game?\nY: quit    N: stay", "退出游戏？\nY：退出    N：继续", "Quit the game?\nY: quit    N: stay"},
};

platform::TextTable makeTable(Language language) {
    platform::TextTable table;
    // Both tables get the same keys and differ in the value column alone, so a row added to kTexts
    // reaches both languages.
    for (const GameText& t : kTexts) table.add(t.source, language == Language::Chinese ? t.zh : t.en);
    return table;
}

}  // namespace

// The span looks into a static array, so it stays valid for the whole program.
std::span<const GameText> gameTexts() { return kTexts; }

const platform::TextTable& textTable(Language language) {
    // Both tables are built on the first call, whichever language it asks for, and then kept.
    // References handed out earlier therefore stay valid when another language is asked for.
    static const std::array<platform::TextTable, 2> tables{makeTable(Language::Chinese), makeTable(Language::English)};
    // The index follows the order in which the array above is filled, Chinese first; the two lines
    // must change together.
    return tables[language == Language::Chinese ? 0 : 1];
}

std::optional<Language> languageByName(std::string_view name) {
    // The match is exact: "ZH" or "zh-CN" gives nullopt, not Chinese.
    if (name == "zh") return Language::Chinese;
    if (name == "en") return Language::English;
    return std::nullopt;
}

Language preferredLanguage() {
    // SDL returns the locales in order of preference, or null when it has none to give. Null skips
    // the loop and leaves English.
    SDL_Locale* locales = SDL_GetPreferredLocales();
    Language chosen = Language::English;
    // The array ends at an entry whose language is null. SDL keeps the country in a separate
    // field, so a zh_CN system gives plain "zh" here. With French first and Chinese second, "fr"
    // is passed over and Chinese is chosen.
    for (const SDL_Locale* l = locales; l && l->language; ++l) {
        if (const auto language = languageByName(l->language)) {
            chosen = *language;
            break;
        }
    }
    // The caller owns the array, which is freed in one call, entries included. SDL_free accepts
    // null, so the failed case needs no check.
    SDL_free(locales);
    return chosen;
}

Language chooseLanguage(std::string_view requested) {
    // An unknown name such as "fr" is not an error; the system's preference decides instead.
    if (const auto language = languageByName(requested)) return *language;
    return preferredLanguage();
}

}  // namespace app
