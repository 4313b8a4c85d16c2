/*
 * Clones a text object, strips the clone down to its rect and text, fits it to the source, and
 * last replaces its string with the underscores that underscoresFor() makes of the source's.
 */
#include "level_objects/underline.h"

#include "platform/core/ui_components.h"
#include "platform/core/world.h"

namespace level_objects {

std::string underscoresFor(std::string_view text) {
    std::string out;
    // Two per byte is the upper bound, so the string never regrows; multi-byte characters use
    // less.
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // "é" is the bytes C3 A9: C3 & C0 is C0 and adds "__", A9 & C0 is 80 and adds nothing.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') out.push_back('\n');
        else if ((byte & 0xC0) != 0x80) out.append("__");  // continuation bytes belong to the character before
    }
    return out;
}

void Underline::start() {
    platform::GameObject& source = gameObject();
    const auto* text = source.getComponent<platform::Text>();
    if (!text) return;
    platform::GameObject& copy = world().instantiate(source, transform().position(), transform().rotation());
    for (const auto& c : copy.components()) {
        if (dynamic_cast<platform::Text*>(c.get()) || dynamic_cast<platform::RectTransform*>(c.get())) continue;
        if (world().component(c->id())) world().destroy(*c);
    }
    copy.setParent(source.parent(), true);
    // Set after setParent(), so the source's local scale stands whatever the reparenting did.
    copy.transform().localScale = transform().localScale;
    auto* sourceRect = source.getComponent<platform::RectTransform>();
    auto* copyRect = copy.getComponent<platform::RectTransform>();
    if (sourceRect && copyRect) {
        copyRect->width = sourceRect->width;
        copyRect->height = sourceRect->height;
    }
    auto* copyText = copy.getComponent<platform::Text>();
    copyText->text = underscoresFor(text->text);
    // Drawn over the source: it must not take the taps meant for it (a link).
    copyText->raycastTarget = false;
}

}  // namespace level_objects
