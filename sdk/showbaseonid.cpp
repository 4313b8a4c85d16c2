/*
 * Decides once per component start whether uiobj is active: a delayed call by name rereads the
 * stored channel id, then looks for a listed channel inside it.
 */
#include "sdk/showbaseonid.h"

#include "platform/core/engine.h"
#include "progress/stored_keys.h"

#include <array>
#include <string_view>

namespace draviksdk {

namespace {
constexpr std::string_view kButtonChannel = "2031405701";
constexpr std::array<std::string_view, 3> kWideChannels{"2031405701", "2031400401", "2031401001"};

// Ids are matched anywhere inside the stored text, so a prefixed id counts.
bool mentions(const std::string& id, std::string_view channel) { return id.find(channel) != std::string::npos; }
}  // namespace

// The delayed call finds setstatus through methods(), so the two names must agree.
void showbaseonid::start() { invoke("setstatus", kDelaySeconds); }

void showbaseonid::setstatus() {
    id = progress::read(engine().store(), progress::kChannelId);
    engine().log().debug("从存储中读取渠道ID" + id);
    bool visible = false;
    if (isforbutton) {
        visible = mentions(id, kButtonChannel);
    } else {
        // An id containing 2031400401 passes here but fails the button test.
        for (const std::string_view channel : kWideChannels) visible = visible || mentions(id, channel);
    }
    uiobj->setActive(visible);
}

}  // namespace draviksdk
