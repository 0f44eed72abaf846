/* libKRVCom.so: one serial port per process, opened by its number, raw bytes written and read,
 * and the number of the port a KRV adapter is plugged into. Every function returns a 32-bit
 * integer. Calls are not locked: a program with several threads serialises its own use. */
#ifndef KRVCOM_KRVCOM_H
#define KRVCOM_KRVCOM_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define KRVCOM_API __attribute__((visibility("default")))
#else
#define KRVCOM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the line settings the next OpenPort applies: baud rate, data bits (5 to 8), parity
 * (0 none, 1 odd, 2 even, 3 mark, 4 space), stop bits (0 one, 1 one and a half, 2 two).
 * `reserved` is kept and not used. Opens and checks nothing; returns 1. */
KRVCOM_API int32_t Initialize(int32_t reserved, int32_t baudRate, int32_t byteSize, int32_t parity,
                              int32_t stopBits);

/* Returns 1 and does nothing else: a port still open stays open (only ClosePort closes it). */
KRVCOM_API int32_t Terminate(void);

/* Stores the read and the write time-out in milliseconds for the next OpenPort; 0 (the
 * default) waits until every byte has been moved. Returns 1. */
KRVCOM_API int32_t SetComTimeout(int32_t readTimeoutMs, int32_t writeTimeoutMs);

/* Opens COM<port>: (1 to 9) with the stored settings and time-outs: 1 when open and configured,
 * else 0. After a 0 for a port that opened but refused its settings the port is still held:
 * call ClosePort. A port already open is not closed but forgotten: call ClosePort first. */
KRVCOM_API int32_t OpenPort(int32_t port);

/* Closes the open port, if there is one. Returns 1. */
KRVCOM_API int32_t ClosePort(void);

/* Writes `count` bytes from `data`; returns the number written (0 without an open port, for a
 * null `data` or a negative `count`). */
KRVCOM_API int32_t SendSerialData(const void* data, int32_t count);

/* Reads up to `count` bytes into `buffer`, returning once all arrived or the read time-out ran
 * out since the call began; returns the number read (0 likewise for bad arguments). */
KRVCOM_API int32_t GetSerialData(void* buffer, int32_t count);

/* The COM port number of the plugged-in adapter, as the port finder libKrvmx10.so beside this
 * library reports it, or 0. `key` is a UTF-16 string that must begin with "KRV" in any letter
 * case; any other key (or a null one) gives 0. */
KRVCOM_API int32_t GetComPortNo(const char16_t* key);

#ifdef __cplusplus
}
#endif

#endif /* KRVCOM_KRVCOM_H */
