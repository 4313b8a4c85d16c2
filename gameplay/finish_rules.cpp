/*
 * Decides whether a star task is earned by reading the stored counter it names and comparing that
 * with its threshold.
 */
#include "gameplay/finish_rules.h"

#include "progress/stored_keys.h"

namespace gameplay {

namespace {

// Both arguments must deduce the same T, which is why the threshold for the level time is cast to
// float below.
template <class T>
bool compared(T value, Compare compare, T threshold) {
    switch (compare) {
        case Compare::AtLeast: return value >= threshold;
        case Compare::Exactly: return value == threshold;
        case Compare::AtMost: return value <= threshold;
    }
    return false;
}

}  // namespace

bool taskEarned(const Task& task, const platform::SettingsStore& store) {
    using progress::read;
    switch (task.counter) {
        case Counter::None: return false;
        case Counter::Coins: return compared(read(store, progress::kCurrentcoins), task.compare, task.threshold);
        case Counter::DartHitsLeft: return compared(read(store, progress::kDarthit), task.compare, task.threshold);
        case Counter::Bubbles: return compared(read(store, progress::kBubblehitcount), task.compare, task.threshold);
        case Counter::LevelSeconds:
            // The time is compared unrounded: against at most 100, 100.0 passes and 100.4 fails.
            return compared(read(store, progress::kTimecount), task.compare, static_cast<float>(task.threshold));
    }
    return false;
}

}  // namespace gameplay
