// Acquisition: start and stop a block sampling run, the adapter's notices during a run, one
// channel's sample memory, and one immediate reading of both channels.
#include <algorithm>
#include <memory>

#include "app/link/adapter_link.h"
#include "platform/core/clock.h"

namespace {

// Samples in the adapter's memory for a memory-length code; 0 for a code it does not have.
int SampleCount(std::int32_t memoryLength) {
  switch (memoryLength) {
    case 0: return 1024;
    case 1: return 2048;
    case 2: return 4096;
    case 3: return 8192;
    case 4:
    case 5: return 16384;
    default: return 0;
  }
}

// How long a block of `bytes` may take: twice its time on the wire at 115200 baud 8N1
// (11,520 bytes a second) plus two seconds, so an adapter that drips bytes cannot hold the
// program for longer.
krv::Millis BlockReadLimit(int bytes) { return 2 * (bytes * 1000LL + 11519) / 11520 + 2000; }

std::uint16_t BigEndian(const unsigned char* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace

BOOL CAdapterLink::StartSampling() {
  if (!ModelHasAnalogInput(m_model)) return FALSE;
  const bool immediate = m_triggerSource == 0;
  const wchar_t* name = immediate ? L"TG" : L"TE";
  const char expected[2] = {immediate ? '\x02' : '\x01', immediate ? '\x01' : '\x02'};
  if (!Send(immediate ? "TG\r" : "TE\r", 3, name)) return FALSE;
  char answer[2] = {0, 0};
  if (!Receive(answer, 2, name)) return FALSE;
  if (answer[0] != expected[0] || answer[1] != expected[1]) {
    ReportResponseError(name);
    return FALSE;
  }
  return TRUE;
}

BOOL CAdapterLink::StopSampling() {
  if (!ModelHasAnalogInput(m_model)) return FALSE;
  if (!SendCommand("HL\r", 3)) {
    if (Explained(L"HL")) return FALSE;
    // A stop that cannot be written is the one failure worth a look at the line.
    LogLineStatus();
    ReportSendError(L"HL");
    return FALSE;
  }
  char answer[2] = {0, 0};
  if (!Receive(answer, 2, L"HL")) return FALSE;
  if (answer[0] != 0 || answer[1] != 0) {
    ReportResponseError(L"HL");
    return FALSE;
  }
  return TRUE;
}

BOOL CAdapterLink::ReadNotice(unsigned char* first, unsigned char* second) {
  if (!ModelHasAnalogInput(m_model)) return FALSE;
  char notice[2] = {0, 0};
  int received = ReceiveResponse(notice, 2);
  if (received == 0) {
    // Silence is the normal case while the adapter waits; a closed line is not silence.
    Explained(m_triggerSource == 0 ? L"TG" : L"TE");
    return FALSE;
  }
  // A notice split by the end of the time-out gets one more time-out for its second byte, so
  // the notices after it stay in step; when that byte never comes there is no notice.
  if (received == 1) received += ReceiveResponse(notice + 1, 1);
  if (received < 2) return FALSE;
  *first = static_cast<unsigned char>(notice[0]);
  *second = static_cast<unsigned char>(notice[1]);
  return TRUE;
}

BOOL CAdapterLink::ReadSamples(int channel, double* volts, unsigned short capacity,
                               int* converted) {
  if (!ModelHasAnalogInput(m_model)) return FALSE;
  const int samples = SampleCount(m_memoryLength);
  if (samples == 0 || (channel != 0 && channel != 1)) return FALSE;

  const int size = 2 * samples + 3;
  auto response = std::make_unique<unsigned char[]>(static_cast<std::size_t>(size));  // zeroed
  char* bytes = reinterpret_cast<char*>(response.get());
  if (!Send(channel == 0 ? "BB0\r" : "BB1\r", 4, L"BBn")) return FALSE;

  // A whole block takes longer than one read time-out at 115200 baud: read on while bytes
  // keep coming, first the header, then as much of the block as its length field announces.
  krv::Clock& clock = krv::CurrentClock();
  const krv::Millis deadline = clock.DeadlineAfter(BlockReadLimit(size));
  int wanted = 3;
  int received = 0;
  bool haveLength = false;
  while (received < wanted && clock.Now() < deadline) {
    const int got = ReceiveResponse(bytes + received, wanted - received);
    if (got <= 0) break;
    received += got;
    if (!haveLength && received >= 3) {
      haveLength = true;
      wanted = std::clamp<int>(BigEndian(response.get() + 1), 3, size);
    }
  }
  if (received < wanted) {
    if (!Explained(L"BBn")) ReportTimeout(L"BBn");
    return FALSE;
  }
  if (response[0] != (channel == 0 ? 0x20 : 0x21)) {
    ReportResponseError(channel == 0 ? L"BB0" : L"BB1");
    return FALSE;
  }

  const int length = BigEndian(response.get() + 1);
  const int inBlock = length < 3 ? 0 : (length - 3) / 2;
  const int count = volts ? std::min({inBlock, samples, static_cast<int>(capacity)}) : 0;
  const unsigned char* code = response.get() + 3;
  for (int k = 0; k < count; ++k, code += 2) volts[k] = AdRawToVolts(BigEndian(code));
  if (converted) *converted = count;
  return TRUE;
}

BOOL CAdapterLink::ReadSingleSample(double* channel0, double* channel1) {
  if (!ModelHasAnalogInput(m_model)) return FALSE;
  if (!Send("CB2\r", 4, L"CB2")) return FALSE;
  unsigned char answer[5] = {};
  if (!Receive(reinterpret_cast<char*>(answer), 5, L"CB2")) return FALSE;
  if (answer[0] != 0x12) {
    ReportResponseError(L"CB2");
    return FALSE;
  }
  if (channel0) *channel0 = AdRawToVolts(BigEndian(answer + 1));
  if (channel1) *channel1 = AdRawToVolts(BigEndian(answer + 3));
  return TRUE;
}
