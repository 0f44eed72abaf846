// CAdapterLink, the program's one connection to the adapter: the serial transport, the
// command framing and the three error reports, connection and identification, and one
// operation per adapter command. Every operation blocks the user-interface thread for at most
// the one-second transport time-outs, shows its own message box when it fails (a silent FALSE
// means a model or mode guard refused without sending anything), and changes a cached setting
// only after the adapter accepted it.
//
// Answers are judged only on bytes that arrived: an answer still short when the read time-out
// ends is reported as a time-out, a sample block is read on while bytes keep coming, within
// twice its time on the wire plus two seconds, and a notice is never completed with a byte
// that did not arrive.
//
// A line the adapter closed (a hang-up) is reported once, by the exchange that found it
// (IDS_LINE_CLOSED with its name); every later exchange fails at once and silently, since
// nothing crosses a closed line until the port is opened again. A transfer the program
// aborted (krv::AbortTransfers) fails silently too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/adapter_models.h"
#include "platform/core/types.h"

// The model's number in the model table (model/adapter_models.h), which says what it has.
using AdapterModel = std::int32_t;
inline constexpr AdapterModel ADAPTER_KRV_MX10 =
    static_cast<AdapterModel>(krv::model::Model::kMx10);
inline constexpr AdapterModel ADAPTER_KRV_AI10 =
    static_cast<AdapterModel>(krv::model::Model::kAi10);
inline constexpr AdapterModel ADAPTER_KRV_AO10 =
    static_cast<AdapterModel>(krv::model::Model::kAo10);

// What model number `model` has, from the model table; a number no model has has nothing.
inline bool ModelHasAnalogInput(AdapterModel model) {
  const krv::model::ModelTraits* traits = krv::model::FindModel(model);
  return traits && traits->adChannels > 0;
}
inline bool ModelHasAnalogOutput(AdapterModel model) {
  const krv::model::ModelTraits* traits = krv::model::FindModel(model);
  return traits && traits->daChannels > 0;
}
inline bool ModelHasAnalogPortA(AdapterModel model) {
  const krv::model::ModelTraits* traits = krv::model::FindModel(model);
  return traits && traits->portAAnalog;
}
inline unsigned int ModelGpioPorts(AdapterModel model) {
  const krv::model::ModelTraits* traits = krv::model::FindModel(model);
  return traits ? static_cast<unsigned int>(traits->gpioPorts) : 0;
}

// The mode of one GPIO port (0 to 3 = ports A to D).
using PortMode = std::int32_t;
inline constexpr PortMode PORT_MODE_INPUT = 0;  // on port B also the A/D trigger input
inline constexpr PortMode PORT_MODE_OPEN_DRAIN = 1;
inline constexpr PortMode PORT_MODE_PUSH_PULL = 2;
inline constexpr PortMode PORT_MODE_ANALOG = 3;  // 10-bit A/D input, port A only

// The model an identification answer names, searched as text up to its first zero byte for
// the model table's names ("KRV-MX10", "KRV-AI10", "KRV-AO10") in its order; -1 when it names
// none.
AdapterModel ModelNamedIn(std::string_view answer);

// An A/D sample code in volts: code x (1/65535) x 2.45, in that order. Inline, so the
// conversion of a whole block runs as one tight loop.
inline double AdRawToVolts(std::uint16_t code) {
  constexpr double kPerCode = 1.0 / 65535.0;
  return static_cast<double>(code) * kPerCode * 2.45;
}

class CAdapterLink {
 public:
  CAdapterLink();
  // The port is closed by Disconnect, never here.
  ~CAdapterLink() = default;
  CAdapterLink(const CAdapterLink&) = delete;
  CAdapterLink& operator=(const CAdapterLink&) = delete;

  // Transport. OpenPort refuses (FALSE, nothing changed) a name longer than m_portName holds.
  BOOL OpenPort(const wchar_t* name);
  void ClosePort();
  BOOL SendCommand(const char* bytes, int length);
  // The count of bytes received into `buffer`, 0 when nothing arrived; the rest of it stays.
  int ReceiveResponse(char* buffer, int length);
  // Two line-status boxes around a 500 ms RTS pulse; TRUE when CTS is not held afterwards.
  BOOL LogLineStatus();

  // Connection: finds the port with Krvmx10.dll, opens it, identifies the model, sends RM1.
  // Its fatal failures post the quit message.
  BOOL Connect(int* portNumberOut, AdapterModel* modelOut);
  // Connect after the port finder, on a port already chosen: opens `device`, resets and
  // identifies the adapter and sends RM1, with the same boxes and quit message. Between the
  // reset and "QU" it reads and drops what still arrives until the line is quiet for 20 ms.
  BOOL ConnectDevice(const wchar_t* device, AdapterModel* modelOut);
  void Disconnect();
  void ReportSendError(const wchar_t* name);
  void ReportResponseError(const wchar_t* name);
  void ReportTimeout(const wchar_t* name);
  void ReportLineClosed(const wchar_t* name);
  // The adapter closed the line: see above.
  BOOL LineClosed() const { return m_lineClosed ? TRUE : FALSE; }
  // The bytes the last identification brought, up to the first zero byte; empty before one.
  const std::string& Identification() const { return m_identification; }

  // Sampling configuration; refused on the KRV-AO10 and for arguments outside the command's
  // table.
  BOOL SetInputMode(int mode);
  BOOL SetPeriodMantissa(int mantissa);  // 0, 1, 2 send the digits 1, 2, 5
  BOOL SetPeriodDecade(int decade);
  BOOL SetPeriodUnit(int unit);
  BOOL SetMemoryLength(int length);
  BOOL SetTriggerSource(int source);

  // Acquisition; refused on the KRV-AO10.
  BOOL StartSampling();
  BOOL StopSampling();
  // An unsolicited two-byte notice; FALSE without a message when none came.
  BOOL ReadNotice(unsigned char* first, unsigned char* second);
  // One channel's sample memory in volts; `volts` holds `capacity` values. Refused for a
  // channel other than 0 or 1. A block that announces fewer samples than asked converts only
  // those, still with TRUE; `converted`, when given, receives how many.
  BOOL ReadSamples(int channel, double* volts, unsigned short capacity, int* converted = nullptr);
  BOOL ReadSingleSample(double* channel0, double* channel1);

  // D/A and GPIO. Ports are 0 to 3 (A to D); each operation refuses a port or mode it does
  // not fit, by the modes the adapter last accepted. WriteDaValue refuses on the KRV-AI10 and
  // for a channel other than 0 or 1, and sends the low 16 bits of `code` unchecked.
  BOOL WriteDaValue(int channel, unsigned int code);
  BOOL SetPortOutput(unsigned int port, int level);
  BOOL ReadPortVoltage(double* volts);
  BOOL ReadPortInput(unsigned int port, unsigned char* value);
  BOOL SetPortMode(unsigned int port, int mode);

  HANDLE m_hPort;
  wchar_t m_portName[MAX_PATH];
  std::int32_t m_portNumber;
  AdapterModel m_model;
  std::int32_t m_inputMode;
  std::int32_t m_periodMantissa;
  std::int32_t m_periodDecade;
  std::int32_t m_periodUnit;
  std::int32_t m_memoryLength;
  std::int32_t m_triggerSource;
  PortMode m_portMode[4];

 private:
  // Remembers why the transfer that just ended fell short, from its result.
  void NoteTransfer(BOOL ok);
  // True when a failed exchange needs no report of its own: the program aborted it, or the
  // line is closed (reported here with `name` the first time).
  bool Explained(const wchar_t* name);

  bool m_lineClosed = false;
  bool m_lineClosedReported = false;
  bool m_transferAborted = false;
  std::string m_identification;

  // Writes a command; ReportSendError(name) when not every byte went out.
  BOOL Send(const char* command, int length, const wchar_t* name);
  // Reads an answer of exactly `length` bytes into `answer`; ReportTimeout(name) when it is
  // still short at the end of the read time-out.
  BOOL Receive(char* answer, int length, const wchar_t* name);
  // Send, then a two-byte status that must be 00 00 (else ReportResponseError(name)).
  BOOL ExchangeStatus(const char* command, int length, const wchar_t* name);
  // One of the four-byte setting commands: `prefix`, the digit for `argument`, CR.
  BOOL SendSetting(const char* prefix, const char* digits, int argument, const wchar_t* name,
                   std::int32_t& cached);
};
