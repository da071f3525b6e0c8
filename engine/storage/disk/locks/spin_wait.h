// Busy waits bounded in milliseconds, for the few waits inside one lock
// attempt that must not sleep.
#pragma once

#include <cstdint>
#include <functional>

namespace qbx {

// Calls try_once without sleeping until it answers true or limit_ms have
// passed since the call began; answers its last answer. Tries at least once.
bool SpinUntil(std::int32_t limit_ms, const std::function<bool()>& try_once);

}  // namespace qbx
