/*
 * Synthesises the game's sounds as 16-bit samples. The clip functions open a ClipMix of a given
 * length in seconds, layer voices on it and return the finished samples. A voice glides from the
 * pitch `from` to the pitch `to`, so equal values hold a steady note. kClips ties the functions to
 * their names and gameClips makes a book of that table. In the effects, start plus seconds stays
 * within the clip's length; the music is the exception.
 */
#include "app/game_clips.h"

#include <array>

namespace app {

namespace {

using platform::ClipMix;
using platform::midiNote;
using platform::Wave;

std::vector<std::int16_t> jump() {
    ClipMix m(0.16);
    m.add({.seconds = 0.15, .from = 330, .to = 700, .wave = Wave::Square, .amp = 0.5, .decay = 1.5});
    // An octave above the main voice, 660 to 1400 against 330 to 700, and quieter, so it colours
    // the jump instead of sounding like a second note.
    m.add({.seconds = 0.12, .from = 660, .to = 1400, .amp = 0.2, .decay = 2});
    return m.finish(0.6);
}

std::vector<std::int16_t> bounce() {
    ClipMix m(0.24);
    // The 28 Hz vibrato gives the wobble: nearly seven swings fit into 0.24 s.
    m.add({.seconds = 0.24, .from = 170, .to = 380, .amp = 0.6, .decay = 1.8, .vibratoHz = 28, .vibratoDepth = 0.08});
    m.add({.seconds = 0.16, .from = 340, .to = 760, .wave = Wave::Triangle, .amp = 0.25, .decay = 2.5});
    return m.finish(0.6);
}

std::vector<std::int16_t> hit() {
    ClipMix m(0.3);
    // The noise is over after 0.16 s while the low tone sinks for the full 0.3 s, so a crack is
    // followed by a thud.
    m.add({.seconds = 0.16, .wave = Wave::Noise, .amp = 0.8, .attack = 0.002, .decay = 3, .lowpass = 0.35});
    m.add({.seconds = 0.3, .from = 120, .to = 50, .amp = 0.9, .attack = 0.002, .decay = 2});
    return m.finish(0.7);
}

std::vector<std::int16_t> fall() {
    ClipMix m(0.75);
    m.add({.seconds = 0.75,
           .from = 720,
           .to = 110,
           .wave = Wave::Triangle,
           .amp = 0.6,
           .decay = 1.4,
           .vibratoHz = 7,
           .vibratoDepth = 0.03});
    // Starts an octave below the triangle, 360 against 720, and stops 0.15 s earlier, leaving the
    // triangle alone for the tail.
    m.add({.seconds = 0.6, .from = 360, .to = 70, .wave = Wave::Square, .amp = 0.12, .decay = 1.8});
    return m.finish(0.55);
}

std::vector<std::int16_t> coin() {
    ClipMix m(0.4);
    m.add({.seconds = 0.09, .from = 988, .to = 988, .wave = Wave::Square, .amp = 0.35, .decay = 1});
    // Starts at 0.075 s, before the first note ends at 0.09 s, so no gap opens between the two. It
    // ends at 0.395 s, just inside the 0.4 s clip.
    m.add({.start = 0.075, .seconds = 0.32, .from = 1319, .to = 1319, .wave = Wave::Square, .amp = 0.35, .decay = 2.5});
    // 2638 is twice 1319: a faint octave over the second note.
    m.add({.start = 0.075, .seconds = 0.28, .from = 2638, .to = 2638, .amp = 0.1, .decay = 3});
    return m.finish(0.5);
}

std::vector<std::int16_t> click() {
    ClipMix m(0.04);
    m.add({.seconds = 0.035, .from = 1800, .to = 1200, .amp = 0.6, .attack = 0.001, .decay = 4});
    // 12 ms of noise put a tick on the front of the tone.
    m.add({.seconds = 0.012, .wave = Wave::Noise, .amp = 0.3, .attack = 0.001, .decay = 2, .lowpass = 0.6});
    return m.finish(0.5);
}

std::vector<std::int16_t> door() {
    ClipMix m(0.7);
    // The long attack lets the noise swell up instead of striking at once.
    m.add({.seconds = 0.7, .wave = Wave::Noise, .amp = 0.9, .attack = 0.25, .decay = 1.5, .lowpass = 0.06});
    // Both tones rise by a fifth, 220 to 330 and 330 to 495. They start 0.1 s apart but end
    // together at 0.65 s.
    m.add({.start = 0.05, .seconds = 0.6, .from = 220, .to = 330, .amp = 0.3, .attack = 0.1, .decay = 2});
    m.add({.start = 0.15, .seconds = 0.5, .from = 330, .to = 495, .amp = 0.2, .attack = 0.1, .decay = 2});
    return m.finish(0.55);
}

std::vector<std::int16_t> dart() {
    ClipMix m(0.14);
    m.add({.seconds = 0.08, .wave = Wave::Noise, .amp = 0.6, .attack = 0.001, .decay = 2.5, .lowpass = 0.5});
    m.add(
        {.seconds = 0.13, .from = 1500, .to = 480, .wave = Wave::Triangle, .amp = 0.6, .attack = 0.002, .decay = 1.8});
    return m.finish(0.55);
}

// Four bars at 120 beats a minute over C, A minor, F and G: a triangle bass,
// a plucked arpeggio in eighths, a soft pentatonic tune and a light hat.
std::vector<std::int16_t> music() {
    constexpr double kBeat = 0.5;
    constexpr int kBars = 4;
    // 4 bars of 4 beats at 0.5 s make 8 s. The last arpeggio note starts at 7.75 s and lasts 0.4
    // s, to 8.15 s, so it runs past that length. The voices here are added with a second argument
    // of true, which the effects leave out.
    ClipMix m(kBars * 4 * kBeat);
    constexpr std::array<int, kBars> roots = {48, 45, 41, 43};  // C3 A2 F2 G2
    // Semitones above the root: 0, 4, 7 is a major chord, and 0, 3, 7 the minor one of the second
    // bar.
    constexpr std::array<std::array<int, 3>, kBars> chords = {{{0, 4, 7}, {0, 3, 7}, {0, 4, 7}, {0, 4, 7}}};
    // One note a beat, 0 = rest; E G A G | A C' A E | A G E C | D E G D
    constexpr std::array<int, kBars* 4> tune = {76, 79, 81, 79, 81, 84, 81, 76, 81, 79, 76, 72, 74, 76, 79, 74};
    constexpr std::array<int, 8> arpeggio = {0, 1, 2, 1, 3, 2, 1, 2};  // indices into chord tones + octave
    for (int bar = 0; bar < kBars; ++bar) {
        const double barStart = bar * 4 * kBeat;
        const int root = roots[static_cast<std::size_t>(bar)];
        const auto& chord = chords[static_cast<std::size_t>(bar)];
        // Bass: root on 1 and 3, fifth on 2 and 4.
        for (int beat = 0; beat < 4; ++beat) {
            // The fifth, 7 semitones up, belongs to both chord shapes, so the bass needs no chord
            // lookup. The first bar plays 48, 55, 48, 55.
            const int note = root + (beat % 2 == 0 ? 0 : 7);
            const double f = midiNote(note);
            m.add({.start = barStart + beat * kBeat,
                   .seconds = kBeat * 0.95,
                   .from = f,
                   .to = f,
                   .wave = Wave::Triangle,
                   .amp = 0.32,
                   .attack = 0.01,
                   .decay = 1.2},
                  true);
        }
        for (int step = 0; step < 8; ++step) {
            const int index = arpeggio[static_cast<std::size_t>(step)];
            // Index 3 stands for the octave and has no entry in chord, so it is tested before the
            // lookup. In the A minor bar, with root 45, index 1 gives 45 + 24 + 3 = 72 and index 3
            // gives 45 + 24 + 12 = 81.
            const int note = root + 24 + (index == 3 ? 12 : chord[static_cast<std::size_t>(index)]);
            const double f = midiNote(note);
            const double at = barStart + step * kBeat / 2;
            m.add({.start = at, .seconds = 0.4, .from = f, .to = f, .amp = 0.11, .attack = 0.004, .decay = 3}, true);
            // A quiet octave that ends sooner than the note itself, which brightens the start of
            // the pluck.
            m.add({.start = at, .seconds = 0.25, .from = 2 * f, .to = 2 * f, .amp = 0.03, .attack = 0.004, .decay = 4},
                  true);
            // Odd steps fall between the beats: 0.25 s, 0.75 s and so on into the bar.
            if (step % 2 == 1)
                m.add({.start = at,
                       .seconds = 0.04,
                       .wave = Wave::Noise,
                       .amp = 0.05,
                       .attack = 0.001,
                       .decay = 3,
                       .lowpass = 0.8},
                      true);
        }
        for (int beat = 0; beat < 4; ++beat) {
            // The tune is one flat row of 16 notes: bar 2, beat 1, both counted from 0, reads
            // index 9, which is 79.
            const int note = tune[static_cast<std::size_t>(bar) * 4 + static_cast<std::size_t>(beat)];
            // 0 is itself a valid MIDI note number, so a rest has to be skipped before midiNote
            // would turn it into a pitch.
            if (note == 0) continue;
            const double f = midiNote(note);
            const double at = barStart + beat * kBeat;
            m.add({.start = at,
                   .seconds = kBeat * 0.9,
                   .from = f,
                   .to = f,
                   .amp = 0.16,
                   .attack = 0.015,
                   .decay = 1.6,
                   .vibratoHz = 5,
                   .vibratoDepth = 0.004},
                  true);
            // The same note as a square wave at a quarter of the amplitude, 0.04 against 0.16, for
            // a little edge.
            m.add({.start = at,
                   .seconds = kBeat * 0.8,
                   .from = f,
                   .to = f,
                   .wave = Wave::Square,
                   .amp = 0.04,
                   .attack = 0.015,
                   .decay = 2},
                  true);
        }
    }
    return m.finish(0.45);
}

// The count must match the rows: too low does not compile, and too high leaves an empty recipe at
// the end.
constexpr std::array<platform::ClipRecipe, 9> kClips = {{{"jump", jump},
                                                         {"hit", hit},
                                                         {"fall", fall},
                                                         {"bounce", bounce},
                                                         {"coin", coin},
                                                         {"click", click},
                                                         {"door", door},
                                                         {"dart", dart},
                                                         {"music", music}}};

}  // namespace

// kClips has static storage, so it outlives the book made from it.
platform::ClipBook gameClips() { return platform::ClipBook(kClips); }

}  // namespace app
