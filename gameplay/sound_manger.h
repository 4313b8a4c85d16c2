// The play scene's sound effects, all through one audio source: a new effect
// cuts off the one playing, and a volume set by one effect stays for the next.
#pragma once

#include "gameplay/singleton.h"
#include "platform/core/ui_components.h"

#include <string>

namespace gameplay {

class SoundManger : public Singleton<SoundManger> {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::CompRef<platform::AudioSource> ColliderSound;
    std::string colliderClip, deadsound, deadsound2, jumpsound, coinsound;

    void PlayColliderSound();  // the jump, at 0.7
    void PlayerDeadSound();
    void PlayerDeadSound2();  // schedules playerdead 0.3 s later
    void playerdead();
    void jumpcollider();  // at 0.8
    void coincollider();

    template <class V>
    void fields(V& v) {
        v("ColliderSound", ColliderSound);
        v("colliderClip", colliderClip);
        v("deadsound", deadsound);
        v("deadsound2", deadsound2);
        v("jumpsound", jumpsound);
        v("coinsound", coinsound);
    }
    template <class V>
    void methods(V& v) {
        v("PlayColliderSound", &SoundManger::PlayColliderSound);
        v("PlayerDeadSound", &SoundManger::PlayerDeadSound);
        v("PlayerDeadSound2", &SoundManger::PlayerDeadSound2);
        v("playerdead", &SoundManger::playerdead);
        v("jumpcollider", &SoundManger::jumpcollider);
        v("coincollider", &SoundManger::coincollider);
    }

private:
    void playClip(const std::string& clip);
};

}  // namespace gameplay
