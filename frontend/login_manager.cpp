/*
 * Shows either the agreement panel or the login button, depending on the stored answer. start
 * hides both first, so the scene's own active flags don't matter, then shows one of them; yes
 * swaps the panel for the button.
 */
#include "frontend/login_manager.h"

#include "frontend/agreement_pages.h"
#include "platform/core/engine.h"
#include "progress/stored_keys.h"

namespace frontend {

void LoginManager::start() {
    loginbutton->setActive(false);
    firstpanel->setActive(false);
    useragree = progress::read(engine().store(), progress::kUseragree);
    if (useragree != 0) {
        loginbutton->setActive(true);
        return;
    }
    platform::GameObject& panel = *firstpanel;
    // Shrunk before it is activated, so the panel never shows at full size before growing.
    panel.transform().localScale = {kPanelStartScale, kPanelStartScale, kPanelStartScale};
    panel.setActive(true);
    engine().tweens().scaleTo(world(), panel.id(), {1, 1, 1}, kPanelSeconds, platform::Ease::EaseOutExpo, true);
}

void LoginManager::protocollink() { openAgreementPage(engine(), kUserProtocolPath); }

void LoginManager::privatelink() { openAgreementPage(engine(), kUserConcealPath); }

// The useragree member keeps the value read by start; only the store changes.
void LoginManager::yes() {
    // Flushed at once: the acceptance must survive the app being killed right after.
    progress::write(engine().store(), progress::kUseragree, 1);
    engine().store().flush();
    firstpanel->setActive(false);
    loginbutton->setActive(true);
}

void LoginManager::no() { engine().app().quit(); }

}  // namespace frontend
