// Interrupting the adapter clients, from a signal handler: every wait on a line ends at once
// (krv::AbortTransfers), and each client call under way then stops what it started and fails
// with Failure::Kind::kInterrupted. The calls count interrupts rather than look at the aborted
// transfers, so a call on another thread that lets transfers run again cannot hide one.
#pragma once

#include <cstdint>

namespace krv::client {

// Async-signal-safe.
void Interrupt();
// How many interrupts came so far; a call compares it with the count at its start.
std::uint64_t InterruptCount();

}  // namespace krv::client
