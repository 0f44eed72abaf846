// The library's one serial port: the line settings and time-outs the next Open applies, and
// the handle of the port it opened.
#pragma once

#include "platform/core/types.h"

class CComPort {
 public:
  // Kept for the next Open; an open port is not touched.
  void SetLine(DWORD baudRate, LONG byteSize, LONG parity, LONG stopBits);
  void SetTimeouts(LONG readMs, LONG writeMs);

  // Opens COM<number>: (1 to 9) and configures it. The handle is kept whatever the outcome:
  // a port that opened but refused its settings stays open until Close. A port already open
  // is forgotten, not closed; callers close first.
  BOOL Open(LONG number);
  // Closes an open port; a closed or failed one is left as it is.
  void Close();
  // One transfer each; the count moved, 0 for a null pointer or a negative count.
  LONG Send(const void* data, LONG count);
  LONG Receive(void* buffer, LONG count);

 private:
  HANDLE m_hPort = nullptr;  // nullptr: closed; INVALID_HANDLE_VALUE: the last open failed
  DWORD m_baudRate = 0;
  LONG m_byteSize = 0;  // the low bytes of these three are the line's codes
  LONG m_parity = 0;
  LONG m_stopBits = 0;
  LONG m_readTimeout = 0;  // milliseconds; 0 waits until every byte arrived
  LONG m_writeTimeout = 0;
};
