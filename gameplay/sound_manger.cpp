/*
 * Plays the play scene's effects by putting a clip name on the shared source and starting it.
 */
#include "gameplay/sound_manger.h"

namespace gameplay {

void SoundManger::playClip(const std::string& clip) {
    platform::AudioSource& source = ColliderSound.require();
    source.clip = clip;
    source.play();
}

void SoundManger::PlayColliderSound() {
    playClip(colliderClip);
    // playClip leaves the volume alone, so a coin taken after this sounds at 0.7, and one after
    // jumpcollider at 0.8.
    ColliderSound->volume = 0.7f;
}

void SoundManger::PlayerDeadSound() { playClip(deadsound); }

void SoundManger::PlayerDeadSound2() { invoke("playerdead", 0.3f); }

void SoundManger::playerdead() { playClip(deadsound2); }

void SoundManger::jumpcollider() {
    playClip(jumpsound);
    ColliderSound->volume = 0.8f;
}

void SoundManger::coincollider() { playClip(coinsound); }

}  // namespace gameplay
