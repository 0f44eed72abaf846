/* krvcom-client: a small program on libKRVCom.so. It finds the port of the plugged-in KRV
 * adapter, opens it at 115200 baud 8N1, asks the adapter who it is ("QU\r", 40 bytes back)
 * and prints the port and the answer's text, e.g. "COM5: VELMOR DEVICES KRV-MX10 V1.02".
 * Exit code 0 on success, 1 with a message on stderr otherwise. */
#include <krvcom/krvcom.h>
#include <stdio.h>

int main(void) {
  int32_t port = GetComPortNo(u"KRV");
  if (port == 0) {
    fprintf(stderr, "krvcom-client: no KRV adapter found\n");
    return 1;
  }
  Initialize(0, 115200, 8, 0 /* no parity */, 0 /* one stop bit */);
  SetComTimeout(1000, 1000);
  if (!OpenPort(port)) {
    ClosePort(); /* a port that refused its settings is still held */
    fprintf(stderr, "krvcom-client: cannot open COM%d:\n", (int)port);
    return 1;
  }
  char answer[40];
  int32_t received = 0;
  if (SendSerialData("QU\r", 3) == 3) received = GetSerialData(answer, sizeof answer);
  ClosePort();
  Terminate();
  if (received == 0) {
    fprintf(stderr, "krvcom-client: COM%d: did not answer\n", (int)port);
    return 1;
  }
  /* The text ends at the first zero byte, or with the bytes received. */
  printf("COM%d: %.*s\n", (int)port, (int)received, answer);
  return 0;
}
