/*
 * Passes the start screen's actions straight to the engine: the links open web pages, yes starts a
 * black fade to "login", no quits.
 */
#include "frontend/start_manager.h"

#include "frontend/agreement_pages.h"
#include "platform/core/engine.h"

namespace frontend {

void StartManager::protocollink() { openAgreementPage(engine(), kUserProtocolPath); }

void StartManager::privatelink() { openAgreementPage(engine(), kUserConcealPath); }

void StartManager::yes() { engine().fade().start("login", platform::Color{0, 0, 0, 1}, 1.0f); }

void StartManager::no() { engine().app().quit(); }

}  // namespace frontend
