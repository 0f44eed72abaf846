// Ports of 127.0.0.1 for the servers the tests and benchmarks start (ser2net):
// one that is free just now, and whether one takes connections yet.
#pragma once

namespace krv::test {

// A port of 127.0.0.1 that nothing listens on just now; 0 when none could be had.
int FreePort();

// Whether something accepts connections on 127.0.0.1:`port`, tried until `timeoutMs` passed.
bool Accepts(int port, int timeoutMs);

}  // namespace krv::test
