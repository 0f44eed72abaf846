#include "client/interrupt.h"

#include <atomic>

#include "platform/core/serial.h"

namespace krv::client {
namespace {

// Lock-free, so a signal handler may count.
std::atomic<std::uint64_t> g_interrupts{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace

void Interrupt() {
  // Aborted first: a call that sees the count and lets transfers run again to stop its run
  // must find the abort done already, not have it land on its "HL".
  AbortTransfers();
  g_interrupts.fetch_add(1);
}

std::uint64_t InterruptCount() { return g_interrupts.load(); }

}  // namespace krv::client
