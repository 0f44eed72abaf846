// Connection: find the adapter's port with the port finder library, open it, reset the
// adapter (and drop what an earlier run left on its way), identify its model and switch it
// with RM1; and the disconnect at shut-down.
#include <cwchar>
#include <string>
#include <string_view>

#include "app/link/adapter_link.h"
#include "app/res/resource.h"
#include "platform/core/cause.h"
#include "platform/core/device_diagnosis.h"
#include "platform/core/loader.h"
#include "platform/core/resources.h"
#include "platform/core/serial.h"
#include "platform/framework/message_box.h"
#include "platform/ui/message_queue.h"

namespace {

using FindComPort = int (*)();

// A failed start-up ends the program with this status, so a script can tell.
constexpr int kStartUpFailed = 1;

// The failures that end the program: the cause on stderr, the box, then the quit message.
BOOL Fatal(UINT message, const std::string& cause) {
  krv::ReportCause(cause);
  AfxMessageBox(krv::LoadStringResource(message).c_str(), MB_OK);
  PostQuitMessage(kStartUpFailed);
  return FALSE;
}

std::string NotWritten(const char* command, const wchar_t* device) {
  return std::string("cannot write \"") + command + "\" to " + krv::DescribeDevice(device);
}

std::string NoAnswer(const char* command, const wchar_t* device) {
  return "the adapter on " + krv::DescribeDevice(device) + " does not answer \"" + command +
         "\" at " + krv::kAdapterLineText;
}

// After "RS" the adapter sends nothing, yet bytes of an answer it was giving when an earlier
// program was cut off (a block, say) may still be on their way, in a USB converter, a relay
// such as socat or the kernel's queue. Read and drop them until the line stays quiet, so they
// are not taken for the answer to "QU" or "RM1". Quiet is no byte for 20 ms: the line itself
// needs only two byte times (0.17 ms), but a USB converter hands bytes on in packets up to
// its latency timer apart (16 ms by default on FTDI chips). A line that never goes quiet is
// left after twice the longest block.
constexpr DWORD kQuietMs = 20;
constexpr DWORD kMostDiscarded = 2 * (2 * 16384 + 3);

void DiscardUntilQuiet(HANDLE port) {
  COMMTIMEOUTS saved{};
  if (!GetCommTimeouts(port, &saved)) return;
  // Each read returns as soon as a byte is there, or after the quiet time with none.
  COMMTIMEOUTS untilQuiet = saved;
  untilQuiet.ReadIntervalTimeout = MAXDWORD;
  untilQuiet.ReadTotalTimeoutMultiplier = MAXDWORD;
  untilQuiet.ReadTotalTimeoutConstant = kQuietMs;
  if (!SetCommTimeouts(port, &untilQuiet)) return;
  char dropped[512];
  for (DWORD total = 0; total < kMostDiscarded;) {
    DWORD received = 0;
    // A failed read (a hang-up, a signal) is left for "QU" to find and report.
    if (!ReadFile(port, dropped, sizeof dropped, &received, nullptr) || received == 0) break;
    total += received;
  }
  SetCommTimeouts(port, &saved);
}

}  // namespace

AdapterModel ModelNamedIn(std::string_view answer) {
  answer = answer.substr(0, answer.find('\0'));
  for (const krv::model::ModelTraits& traits : krv::model::kModels) {
    if (answer.find(traits.name) != std::string_view::npos) {
      return static_cast<AdapterModel>(traits.model);
    }
  }
  return -1;
}

BOOL CAdapterLink::Connect(int* portNumberOut, AdapterModel* modelOut) {
  HMODULE finder = LoadLibrary(L"Krvmx10.dll");
  FindComPort find =
      finder ? reinterpret_cast<FindComPort>(GetProcAddress(finder, L"Krvmx10FindComPort"))
             : nullptr;
  if (!find) {
    if (finder) FreeLibrary(finder);
    return Fatal(IDS_LOAD_FAILED, std::string("the port finder Krvmx10.dll (libKrvmx10.so) ") +
                                      (finder ? "lacks Krvmx10FindComPort"
                                              : "cannot be loaded from the program's library "
                                                "folder"));
  }
  const int portNumber = find();
  FreeLibrary(finder);
  if (portNumberOut) *portNumberOut = portNumber;
  m_portNumber = portNumber;

  wchar_t device[32];
  std::swprintf(device, sizeof device / sizeof device[0], L"COM%ld:",
                static_cast<long>(portNumber));
  return ConnectDevice(device, modelOut);
}

BOOL CAdapterLink::ConnectDevice(const wchar_t* device, AdapterModel* modelOut) {
  if (!OpenPort(device)) {
    // The port finder's 0 (no adapter) is tried as COM0:, which no driver serves.
    std::string cause = std::wstring_view(device) == L"COM0:"
                            ? krv::DescribeNoAdapter()
                            : krv::ErrorMessageOf(krv::CheckDeviceOpens(device));
    if (cause.empty()) {
      cause = krv::DescribeDevice(device) + " does not take " + krv::kAdapterLineText;
    }
    return Fatal(IDS_OPEN_FAILED, cause);
  }

  if (!SendCommand("RS\r", 3)) {
    const bool explained = Explained(L"RS");
    if (!explained) krv::ReportCause(NotWritten("RS", device));
    ClosePort();
    if (!explained) ReportSendError(L"RS");
    PostQuitMessage(kStartUpFailed);
    return FALSE;
  }
  DiscardUntilQuiet(m_hPort);

  if (!Send("QU\r", 3, L"QU")) {
    krv::ReportCause(NotWritten("QU", device));
    return FALSE;
  }
  char identification[40] = {};
  const int received = ReceiveResponse(identification, 40);
  if (received == 0) {
    if (!Explained(L"QU")) {
      krv::ReportCause(NoAnswer("QU", device));
      ReportTimeout(L"QU");
    }
    return FALSE;
  }
  const std::string_view answer(identification, static_cast<std::size_t>(received));
  m_identification = answer.substr(0, answer.find('\0'));
  const AdapterModel model = ModelNamedIn(answer);
  if (model < 0) {
    krv::ReportCause("the answer to \"QU\" on " + krv::DescribeDevice(device) +
                     " names no KRV adapter");
    ReportResponseError(L"QU");
    return FALSE;
  }
  m_model = model;
  if (modelOut) *modelOut = model;

  if (!Send("RM1\r", 4, L"RM1")) {
    krv::ReportCause(NotWritten("RM1", device));
    return FALSE;
  }
  char status[2] = {0, 0};
  if (!Receive(status, 2, L"RM1")) {
    krv::ReportCause(NoAnswer("RM1", device));
    return FALSE;
  }
  // A refused RM1 is shown but does not stop the start-up.
  if (status[0] != 0 || status[1] != 0) ReportResponseError(L"RM1");
  return TRUE;
}

void CAdapterLink::Disconnect() { ClosePort(); }
