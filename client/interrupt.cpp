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
  // Aborted first: a call that sees the count then finds the abort in effect, and its
  // ResumeTransfers cannot come before it.
  AbortTransfers();
  g_interrupts.fetch_add(1);
}

std::uint64_t InterruptCount() { return g_interrupts.load(); }

}  // namespace krv::client
