// The hand-made text conversions at the game's edges, on any bytes:
// UTF-8 to Java's UTF-16 and back (platform/jni), and the role JSON the SDK
// is given (sdk/ad_manager).
//
// Both are checked against a reference decoder written from the table of
// well-formed UTF-8 byte sequences (one U+FFFD per byte that starts no such
// sequence): the UTF-16 of any input is exactly the reference's; valid UTF-8
// goes there and back unchanged; any UTF-16 comes back as the reference's
// UTF-8 (a lone surrogate as U+FFFD). The role JSON is printable ASCII with
// upper-case escapes, and a JSON reader finds the nine members in order, each
// holding the reference's reading of the field. The input's lines are the
// fields (the whole input is also tried as one field).
#include "fuzz/fuzz_support.h"
#include "platform/jni/jni_interop.h"
#include "sdk/ad_manager.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at text[i], 0 if none starts there.
std::size_t wellFormedLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t left = text.size() - i;
    const auto tail = [&](std::size_t k) { return k < left && at(k) >= 0x80 && at(k) <= 0xBF; };
    const auto in = [&](std::size_t k, unsigned lo, unsigned hi) { return k < left && at(k) >= lo && at(k) <= hi; };
    const unsigned b = at(0);
    if (b <= 0x7F) return 1;
    if (b >= 0xC2 && b <= 0xDF) return tail(1) ? 2 : 0;
    if (b == 0xE0) return in(1, 0xA0, 0xBF) && tail(2) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return tail(1) && tail(2) ? 3 : 0;
    if (b == 0xED) return in(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
    if (b == 0xF0) return in(1, 0x90, 0xBF) && tail(2) && tail(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
    if (b == 0xF4) return in(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

std::u32string decode(std::string_view text, bool& valid) {
    std::u32string out;
    valid = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = wellFormedLength(text, i);
        if (n == 0) {
            out.push_back(kReplacement);
            valid = false;
            ++i;
            continue;
        }
        static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t cp = static_cast<unsigned char>(text[i]) & kLeadMask[n];
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::u16string toUtf16(const std::u32string& cps) {
    std::u16string out;
    for (char32_t cp : cps) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string toUtf8(const std::u32string& cps) {
    std::string out;
    for (char32_t cp : cps) {
        const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6)), put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18)), put(0x80 | ((cp >> 12) & 0x3F)), put(0x80 | ((cp >> 6) & 0x3F)),
                put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u32string decodeUtf16(std::u16string_view units) {
    std::u32string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
        }
    }
    return out;
}

void checkConversions(std::string_view bytes) {
    bool valid = false;
    const std::u32string cps = decode(bytes, valid);
    const std::u16string units = platform::utf8ToUtf16(bytes);
    fuzz::check(units == toUtf16(cps), "UTF-8 to UTF-16 reads the bytes as the reference does");
    const std::string back = platform::utf16ToUtf8(units);
    fuzz::check(back == toUtf8(cps), "UTF-16 to UTF-8 writes what the reference reads");
    if (valid) fuzz::check(back == bytes, "valid UTF-8 goes there and back unchanged");

    // The same bytes as UTF-16 units, as Java may hand over any of them.
    std::u16string raw(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    const std::u32string fromRaw = decodeUtf16(raw);
    const std::string rawUtf8 = platform::utf16ToUtf8(raw);
    fuzz::check(rawUtf8 == toUtf8(fromRaw), "any UTF-16 becomes the reference's UTF-8");
    fuzz::check(platform::utf8ToUtf16(rawUtf8) == toUtf16(fromRaw), "and comes back as well-formed UTF-16");
}

void checkRoleJson(const std::vector<std::string_view>& fields) {
    draviksdk::GameRoleInfo role;
    std::string* members[] = {&role.roleId,    &role.roleName,     &role.userLevel,
                              &role.roleCTime, &role.gameServerId, &role.gameServerName,
                              &role.vipLevel,  &role.balance,      &role.partyName};
    static constexpr const char* kNames[] = {"roleId",         "roleName", "userLevel", "roleCTime", "gameServerId",
                                             "gameServerName", "vipLevel", "balance",   "partyName"};
    for (std::size_t i = 0; i < fields.size() && i < 9; ++i) *members[i] = fields[i];

    const std::string out = draviksdk::toJson(role);
    for (std::size_t i = 0; i < out.size(); ++i) {
        fuzz::check(out[i] >= 0x20 && out[i] <= 0x7E, "the role JSON is printable ASCII");
        if (out[i] == '\\' && out[i + 1] == 'u')
            for (std::size_t k = i + 2; k < i + 6; ++k)
                fuzz::check((out[k] >= '0' && out[k] <= '9') || (out[k] >= 'A' && out[k] <= 'F'),
                            "escapes are four upper-case hex digits");
        if (out[i] == '\\') ++i;
    }
    const auto doc = nlohmann::ordered_json::parse(out, nullptr, false);
    fuzz::check(doc.is_object() && doc.size() == 9, "the role JSON is an object of nine members: " + out);
    std::size_t i = 0;
    for (const auto& [name, value] : doc.items()) {
        fuzz::check(name == kNames[i], "the members come in order");
        bool valid = false;
        fuzz::check(value.is_string() && value.get<std::string>() == toUtf8(decode(*members[i], valid)),
                    std::string("member ") + kNames[i] + " reads back as the reference reads the field");
        ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    checkConversions(input);

    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos <= input.size();) {
        std::size_t end = input.find('\n', pos);
        if (end == std::string_view::npos) end = input.size();
        lines.push_back(input.substr(pos, end - pos));
        pos = end + 1;
    }
    checkRoleJson(lines);
    checkRoleJson({input});
    return 0;
}
