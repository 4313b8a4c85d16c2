/*
 * Plays the SDK's side of the conversation: calls arrive by name in callVoid, and answers leave as
 * JSON messages through deliver, addressed to the listener registered last. Login, channel id and
 * a confirmed exit are answered inside the call, while an advert only sets state that tick counts
 * down and answerAdvert closes. SDK_SetListener has to come before the other calls, since deliver
 * drops an answer that has nobody to go to. The open id is settled once and then served from
 * memory.
 */
#include "platform/desktop/sdk_standin.h"

#include "platform/files/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace platform {

namespace {

constexpr JavaObject kActivity{1};
constexpr std::size_t kMaxOpenIdLength = 128;
// Real frame times do not add up to a round advert length exactly.
constexpr double kTimeSlack = 1e-9;

// The double braces make an object, so code(3) gives {"code":3}.
std::string code(int value) { return nlohmann::json{{"code", value}}.dump(); }

// The call's arguments as a log shows them: texts quoted, null, numbers.
std::string describe(std::span<const JavaArg> args) {
    std::string out = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        switch (args[i].kind) {
            case JavaArg::Kind::Text: out += nlohmann::json(args[i].text).dump(); break;
            case JavaArg::Kind::Null: out += "null"; break;
            case JavaArg::Kind::Int: out += std::to_string(args[i].number); break;
        }
    }
    return out + ")";
}

// Printable ASCII without blanks: what this stand-in writes, so anything
// else in the file was not written by it.
bool isOpenId(const std::string& text) {
    if (text.empty() || text.size() > kMaxOpenIdLength) return false;
    // Bytes from 0x80 up fail whether char is signed or not: negative they fall under the first
    // test, positive under the second. A trailing carriage return fails too.
    for (const char c : text)
        if (c <= 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

SdkStandIn::SdkStandIn(Log& log, std::filesystem::path dataDir, SdkStandInSettings settings)
    : log_(log), dataDir_(std::move(dataDir)), settings_(std::move(settings)) {
    // Written as a negation so that NaN, for which every comparison is false, also becomes 0. An
    // advert of 0 seconds ends at the next tick.
    if (!(settings_.advertSeconds >= 0) || !std::isfinite(settings_.advertSeconds)) settings_.advertSeconds = 0;
}

std::optional<JavaObject> SdkStandIn::getStaticObjectField(std::string_view className, std::string_view field) {
    if (className == kPlayerClass && field == kActivityField) return kActivity;
    return std::nullopt;
}

void SdkStandIn::callVoid(JavaObject target, std::string_view method, std::span<const JavaArg> args) {
    const std::string call = logValue(std::string(method) + describe(args));
    if (target != kActivity) {
        log_.error("sdk stand-in: " + call + " on an unknown object ignored");
        return;
    }
    if (method == "SDK_SetListener") {
        if (args.size() != 1 || args[0].kind != JavaArg::Kind::Text) {
            log_.error("sdk stand-in: " + call + " needs the listener's object name");
            return;
        }
        listener_ = args[0].text;
        log_.debug("sdk stand-in: answers go to \"" + logValue(listener_) + "\"");
    } else if (method == "SDK_Login") {
        if (!settings_.automatic) return log_.debug("sdk stand-in: " + call + " left to the script");
        // The inner double braces matter: with single ones the list would become an array of two
        // texts instead of an object.
        const nlohmann::json answer{{"code", 0}, {"data", {{"dvOpenId", openId()}}}};
        deliver("loginCb", answer.dump());
    } else if (method == "getChannelId") {
        if (!settings_.automatic) return log_.debug("sdk stand-in: " + call + " left to the script");
        // This object is dumped to text first and that text is then put in the answer as a string,
        // so the receiver has to parse twice, unlike the login answer.
        const nlohmann::json data{{"channelId", settings_.channelId}};
        deliver("getChannelIdCb", nlohmann::json{{"code", 0}, {"data", data.dump()}}.dump());
    } else if (method == "showAd") {
        if (!settings_.automatic) return log_.debug("sdk stand-in: " + call + " left to the script");
        // Checked before any state is touched, so a second request neither restarts the clock nor
        // moves the close button.
        if (advertPlaying_) return log_.debug("sdk stand-in: " + call + " ignored: an advert is playing");
        advertPlaying_ = true;
        advertLeft_ = settings_.advertSeconds;
        advertShown_ = 0;
        closeLeft_ = false;
        // A negative x means no press yet; presses from an earlier advert must not decide this
        // one's close button.
        lastPressX_ = lastPressY_ = -1;
        log_.debug("sdk stand-in: " + call + ": the advert plays for " + std::to_string(advertLeft_) + " s");
    } else if (method == "SDK_Exit") {
        // Both settings are needed: in manual mode the question waits even with autoConfirmExit
        // on.
        if (settings_.automatic && settings_.autoConfirmExit) {
            // An older question still waiting is settled by this answer too, so answerExit cannot
            // answer it again.
            exitPending_ = false;
            deliver("exitCb", code(0));
        } else {
            exitPending_ = true;
            log_.debug("sdk stand-in: " + call + ": the exit question waits for an answer");
        }
    } else if (method == "SDK_GameRoleLogin") {
        log_.debug("sdk stand-in: role reported " + call);
    } else if (method == "jumpLeisureSubject") {
        log_.debug("sdk stand-in: the publisher's more-games page would open now");
    } else {
        log_.debug("sdk stand-in: " + call + " ignored");
    }
}

// Zero, negative or NaN time leaves the clocks alone, but the end is still checked, so an advert
// of no length finishes even on a tick of 0.
void SdkStandIn::tick(double realSeconds) {
    if (!advertPlaying_) return;
    if (realSeconds > 0) {
        const bool hidden = !closeButtonShown();
        advertLeft_ -= realSeconds;
        advertShown_ += realSeconds;
        // True only on the tick that crosses kCloseButtonSeconds, so the corner is chosen once and
        // the button never moves while shown.
        if (hidden && closeButtonShown()) {
            const ScreenRect& r = kCloseRight;
            // Distance from the press to the button's rectangle on each axis, 0 when within its
            // span. A press at (420, 50) gives dx 36 and dy 0, both under 60, so the button goes
            // left; one at (300, 50) gives dx 156 and it stays right.
            const float dx = std::max({r.x - lastPressX_, 0.f, lastPressX_ - (r.x + r.w)});
            const float dy = std::max({r.y - lastPressY_, 0.f, lastPressY_ - (r.y + r.h)});
            closeLeft_ = lastPressX_ >= 0 && dx < kCloseClearance && dy < kCloseClearance;
        }
    }
    if (advertLeft_ <= kTimeSlack) answerAdvert(true);
}

// The state is cleared before anything is posted. The reward, code 0, has to go ahead of code 3,
// which ends the advert in both cases.
void SdkStandIn::answerAdvert(bool rewarded) {
    advertPlaying_ = false;
    advertLeft_ = 0;
    if (rewarded) deliver("showAdCb", code(0));
    deliver("showAdCb", code(3));
}

// Ten ticks of 0.1 add up to slightly less than 1.0; the slack lets the button appear on the
// tenth, not the eleventh.
bool SdkStandIn::closeButtonShown() const { return advertPlaying_ && advertShown_ + kTimeSlack >= kCloseButtonSeconds; }

bool SdkStandIn::closeAdvertEarly() {
    if (!closeButtonShown()) return false;
    answerAdvert(false);
    return true;
}

// Presses are remembered only while the button is hidden, since they serve only to choose its
// corner.
bool SdkStandIn::pressAdvert(float x, float y) {
    if (!advertPlaying_) return false;
    if (closeButtonShown()) return closeButton().contains(x, y) && closeAdvertEarly();
    lastPressX_ = x;
    lastPressY_ = y;
    return false;
}

// An exit question survives the switch in either direction, and turning automatic on does not
// answer requests left to the script.
void SdkStandIn::setAutomatic(bool automatic) {
    settings_.automatic = automatic;
    if (!automatic && advertPlaying_) {
        advertPlaying_ = false;
        advertLeft_ = 0;
        log_.debug("sdk stand-in: manual mode; the advert in play is dropped unanswered");
    }
}

bool SdkStandIn::answerExit(bool confirm) {
    if (!exitPending_) return false;
    // Cleared first, so each question gets one answer and a repeated call returns false.
    exitPending_ = false;
    deliver("exitCb", code(confirm ? 0 : 1));
    return true;
}

bool SdkStandIn::deliver(std::string method, std::string json) {
    if (listener_.empty()) {
        log_.error("sdk stand-in: no listener registered; " + logValue(method) + " " + logValue(json) + " dropped");
        return false;
    }
    // Logged before the post, because the texts are moved away there.
    log_.debug("sdk stand-in: " + logValue(method) + " " + logValue(json) + " to \"" + logValue(listener_) + "\"");
    inbox().post({listener_, std::move(method), std::move(json)});
    return true;
}

// Tries memory, then the file, then makes a new id. Once set the id does not change, so the
// returned reference stays good as long as this object lives.
const std::string& SdkStandIn::openId() {
    if (!openId_.empty()) return openId_;
    const std::filesystem::path file = dataDir_ / kOpenIdFile;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        std::getline(in, text);
        if (isOpenId(text)) return openId_ = text;
        log_.error("sdk stand-in: " + file.string() + " holds no open id; a new one replaces it");
    }
    // Kept in memory before the write, so a failed write still leaves one id for the whole run.
    openId_ = makeOpenId();
    // replaceFileAtomically needs the folder to exist. This call also resets ec, so an error from
    // the exists check above is not reported as its own.
    std::filesystem::create_directories(dataDir_, ec);
    // Replaced whole: a crash half-way must not leave the player a new identity.
    const std::string error = ec ? "could not create " + dataDir_.string() + " (" + ec.message() + ")"
                                 : replaceFileAtomically(file, openId_ + '\n');
    if (!error.empty())
        log_.error("sdk stand-in: cannot write " + file.string() + ": " + error +
                   "; the open id lasts for this run only");
    return openId_;
}

std::string SdkStandIn::makeOpenId() {
    std::uint64_t bits = 0;
    if (settings_.openIdSeed) {
        // The same seed gives the same id on each new folder, which makes runs repeatable; a valid
        // id already in the file still wins over the seed.
        std::mt19937_64 engine(*settings_.openIdSeed);
        bits = engine();
    } else {
        std::random_device device;
        // Each draw gives 32 bits: the first fills the upper half, the second the lower.
        bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    char hex[17];
    // Padded with zeros to 16 digits, so 255 becomes 00000000000000ff; with the terminator that
    // fills the 17 bytes exactly.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return std::string("desktop-") + hex;
}

}  // namespace platform
