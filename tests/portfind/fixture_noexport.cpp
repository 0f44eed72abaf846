// A port finder library that lacks Krvmx10FindComPort, for tests of callers that must cope
// with one. Its only export differs from the real name in letter case alone, so a caller that
// matched names loosely would find it and get a port.
extern "C" __attribute__((visibility("default"))) int krvmx10findcomport() { return 5; }
