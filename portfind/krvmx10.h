// libKrvmx10.so, the port finder: the one function it exports. Callers load the library at run
// time ("Krvmx10.dll") and look the function up by name; none links against it.
#pragma once

// The COM port number of the first plugged-in adapter listed among the active drivers
// (HKEY_LOCAL_MACHINE "Drivers\Active"), 0 when there is none or the registry fails.
extern "C" __attribute__((visibility("default"))) int Krvmx10FindComPort();
