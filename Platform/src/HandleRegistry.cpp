#include "HandleRegistry.h"

namespace gantry::platform {

uintptr_t NextHandleToken() {
    // Spaced like aligned addresses so handles print and sort like pointers;
    // 2^60 tokens cannot run out.
    static std::atomic<uintptr_t> next{0x10000};
    return next.fetch_add(16, std::memory_order_relaxed);
}

} // namespace gantry::platform
