/*
 * Sends the game's requests to the DravikSDK facade and handles the JSON answers that arrive later
 * in the Cb methods. awake registers the listener before start asks for the channel id, so the
 * answer has a receiver. loginCb fills roleInfo and its JSON text, which logout later passes
 * along. showAD and showAdCb share isgotreward, which carries the reward from one advert message
 * to the next. The parsing helpers return an empty result instead of throwing, and each handler
 * stops at the first one.
 */
#include "sdk/ad_manager.h"

#include "platform/core/engine.h"
#include "progress/stored_keys.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

namespace draviksdk {

platform::CompRef<ADManager> ADManager::instance_;

namespace {

using nlohmann::json;

constexpr const char* kRewardAdvert = "rewardAD";
// kSuccess and kRewardEarned are both 0 but belong to different messages: the first to login, exit
// and channel answers, the second to advert answers.
constexpr int kSuccess = 0;
constexpr int kRewardEarned = 0;
constexpr int kAdvertClosed = 3;

// `unit` must fit in 16 bits: the backslash, the u, four digits and the terminator then take 7 of
// the 8 bytes.
void appendUnicodeEscape(std::string& out, std::uint32_t unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
    out += buffer;
}

// One code point from UTF-8 at text[i]; a malformed sequence counts as one
// byte of U+FFFD, so any text gives valid JSON.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& i) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    // char may be signed, so without the cast a byte from 0x80 up could turn negative and fail the
    // mask tests.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    // `minimum` is the smallest code point that needs this length. It exposes overlong forms: C0
    // 80 decodes to 0, which is below 0x80.
    std::uint32_t cp = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: C3
        // followed by "A" gives U+FFFD and then "A".
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each further byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Surrogates are refused as well. ED A0 80 decodes to 0xD800 and ends up as three U+FFFD,
    // because A0 and 80 are then read as bad lead bytes.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // The loop has no step of its own: decodeUtf8 moves `i` forward by at least one byte on each
    // path.
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t cp = decodeUtf8(text, i);
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xFFFF) {
            appendUnicodeEscape(out, cp);
        } else {
            // U+1F600 leaves v = 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            const std::uint32_t v = cp - 0x10000;
            appendUnicodeEscape(out, 0xD800 + (v >> 10));
            appendUnicodeEscape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
}

// The message as a JSON object, or nothing; never throws.
std::optional<json> parseObject(std::string_view text) {
    // With exceptions off, a syntax error yields a discarded value. Valid JSON that is not an
    // object, such as an array, is refused too.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// "code" as a JSON integer; anything else (a float, a text, out of range)
// is no code at all.
std::optional<std::int64_t> readCode(const json& message) {
    const auto it = message.find("code");
    if (it == message.end() || !it->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned. One above the signed maximum is
    // refused, since the cast could not keep its value.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return it->get<std::int64_t>();
}

// The result points into `object`, so the parsed message must outlive its use. Null stands for
// both a missing member and one that is not a string.
const std::string* readText(const json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

}  // namespace

std::string toJson(const GameRoleInfo& role) {
    const std::pair<const char*, const std::string*> members[] = {
        {"roleId", &role.roleId},       {"roleName", &role.roleName},         {"userLevel", &role.userLevel},
        {"roleCTime", &role.roleCTime}, {"gameServerId", &role.gameServerId}, {"gameServerName", &role.gameServerName},
        {"vipLevel", &role.vipLevel},   {"balance", &role.balance},           {"partyName", &role.partyName},
    };
    std::string out = "{";
    for (const auto& [name, value] : members) {
        // Only before the first member does `out` hold just the brace, so no comma is written
        // there.
        if (out.size() > 1) out += ',';
        appendJsonString(out, name);
        out += ':';
        appendJsonString(out, *value);
    }
    out += '}';
    return out;
}

// 1.5 seconds and 2.5 seconds both give "2".
std::string secondsSince1970(platform::LocalTime localTime) {
    // std::chrono::round takes an exact half to the even neighbour.
    const auto seconds = std::chrono::round<std::chrono::seconds>(localTime.time_since_epoch());
    return std::to_string(seconds.count());
}

// --- lifecycle ----------------------------------------------------------------

void ADManager::awake() {
    if (!Instance()) {
        instance_ = platform::CompRef<ADManager>(this);
        world().dontDestroyOnLoad(gameObject());
    }
    // A later copy (its scene loaded again) registers too and lives with its
    // scene; the first one stays the Instance.
    DravikSDK::getInstance().setListener(this);
}

void ADManager::start() {
    engine().log().debug("发送渠道ID请求");
    DravikSDK::getInstance().getChannelId();
}

void ADManager::update() {
    if (engine().input().getKeyDown(platform::KeyCode::Escape)) logout();
}

void ADManager::onDestroy() {
    // A later copy that is destroyed leaves the handle alone. Once the Instance itself goes, the
    // next awake can take its place.
    if (instance_.id() == id()) instance_ = {};
}

// --- requests -----------------------------------------------------------------

void ADManager::login() { DravikSDK::getInstance().login(); }

// Calls the SDK's exit, not its logout. The text is absent before the first successful login, and
// the game quits only when exitCb receives code 0.
void ADManager::logout() { DravikSDK::getInstance().exit(roleInfoJson); }

void ADManager::showAD(std::string posstring) {
    // Cleared before the request, so a reward left from an earlier advert cannot count for this
    // one.
    isgotreward = false;
    DravikSDK::getInstance().showAd(std::string(kRewardAdvert), posstring);
}

void ADManager::moregames() { DravikSDK::getInstance().jumpLeisureSubject(); }

// --- answers ------------------------------------------------------------------

void ADManager::initCb(std::string) {}
// These answers change nothing; their messages are not even parsed.
void ADManager::logoutCb(std::string) {}
void ADManager::floatLogoutCb(std::string) {}
void ADManager::floatAccountChangeCb(std::string) {}
void ADManager::payCb(std::string) {}
void ADManager::serverListCb(std::string) {}
void ADManager::checkSingleOrderCb(std::string) {}

// All checks come before the first write, so a refused message leaves the earlier role and its
// JSON text as they were.
void ADManager::loginCb(std::string message) {
    const auto parsed = parseObject(message);
    if (!parsed) return;
    const auto code = readCode(*parsed);
    if (!code || *code != kSuccess) return;
    const auto data = parsed->find("data");
    if (data == parsed->end() || !data->is_object()) return;
    const std::string* openId = readText(*data, "dvOpenId");
    if (!openId) return;

    roleInfo.roleId = *openId;
    roleInfo.roleName = *openId;
    roleInfo.gameServerId = "0";
    roleInfo.gameServerName = "0";
    roleInfo.vipLevel = "0";
    roleInfo.balance = "0";
    roleInfo.roleCTime = secondsSince1970(engine().clock().now());
    roleInfo.userLevel = "1";
    roleInfo.partyName = "无";
    // The text is a snapshot: it must be built after the fields are set, and a later change to
    // roleInfo does not reach it.
    roleInfoJson = toJson(roleInfo);
    DravikSDK::getInstance().gameRoleLogin(roleInfoJson);
    engine().fade().start("levelselect", platform::Color{0, 0, 0, 1}, 1.0f);
}

void ADManager::exitCb(std::string message) {
    const auto parsed = parseObject(message);
    if (!parsed) return;
    // An absent code compares unequal to 0, so a message without one never quits the game.
    if (readCode(*parsed) == kSuccess) engine().app().quit();
}

// The reward and the closing arrive as separate messages. Code 0 then 3 calls "addlife"; 3 alone
// calls "addlifefail". Code 0 by itself only sets the flag, and other codes are ignored.
void ADManager::showAdCb(std::string message) {
    const auto parsed = parseObject(message);
    if (!parsed) return;
    const auto code = readCode(*parsed);
    if (!code) return;
    if (*code == kRewardEarned) {
        isgotreward = true;
    } else if (*code == kAdvertClosed) {
        if (isgotreward) {
            tellLifeManager("addlife");
            isgotreward = false;  // also when no LifeManager took it: the reward is dropped
        } else {
            tellLifeManager("addlifefail");
        }
    }
}

void ADManager::getChannelIdCb(std::string message) {
    const auto parsed = parseObject(message);
    if (!parsed) return;
    const auto code = readCode(*parsed);
    if (!code) return;
    // Logged before the success test, so that failure codes show up as well.
    engine().log().debug("渠道ID请求返回code " + std::to_string(*code));
    if (*code != kSuccess) return;
    // "data" is a JSON string whose content is itself a JSON object.
    const std::string* data = readText(*parsed, "data");
    if (!data) return;
    const auto inner = parseObject(*data);
    if (!inner) return;
    const std::string* channelId = readText(*inner, "channelId");
    // Only the type is checked, so an empty id is stored too and replaces the earlier one.
    if (!channelId) return;
    engine().log().debug("渠道ID" + platform::logValue(*channelId));
    progress::write(engine().store(), progress::kChannelId, *channelId);
}

// Looked up at each use: the listener outlives the scenes that hold LifeManager.
void ADManager::tellLifeManager(const char* method) {
    // Without such an object the call is dropped silently. `method` is a plain name, so the
    // compiler does not catch a misspelling.
    if (platform::GameObject* lives = world().find("LifeManager").get()) engine().callMethod(*lives, method);
}

}  // namespace draviksdk
