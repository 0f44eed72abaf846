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
  g_interrupts.fetch_add(1);
  AbortTransfers();
}

std::uint64_t InterruptCount() { return g_interrupts.load(); }

}  // namespace krv::client
