#include "platform/core/android_interop.h"

namespace platform {

namespace {
AndroidInterop* g_interop = nullptr;
}

AndroidInterop* currentAndroidInterop() { return g_interop; }
void setCurrentAndroidInterop(AndroidInterop* interop) { g_interop = interop; }

}  // namespace platform
