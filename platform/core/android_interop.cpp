/*
 * Keeps the process-wide interop pointer, which it never deletes, and checks messages against a
 * receiver's names.
 */
#include "platform/core/android_interop.h"

#include <algorithm>

namespace platform {

namespace {
AndroidInterop* g_interop = nullptr;
}

bool MessageReceiver::accepts(const JavaMessage& m) const {
    // Both names must match exactly; an empty method list accepts nothing.
    return m.object == object && std::find(methods.begin(), methods.end(), m.method) != methods.end();
}

AndroidInterop* currentAndroidInterop() { return g_interop; }
void setCurrentAndroidInterop(AndroidInterop* interop) { g_interop = interop; }

}  // namespace platform
