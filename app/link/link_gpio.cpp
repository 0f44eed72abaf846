// D/A output and the four GPIO ports. Each operation first checks the request against the
// port modes the adapter last accepted and refuses silently what does not fit.
#include "app/link/adapter_link.h"

#include <algorithm>

namespace {

struct FixedCommand {
  const char* bytes;  // four bytes, the last CR
  const wchar_t* name;
};

constexpr FixedCommand kOutput[4][2] = {
    {{"PA0\r", L"PA0"}, {"PA1\r", L"PA1"}},
    {{"PB0\r", L"PB0"}, {"PB1\r", L"PB1"}},
    {{"PC0\r", L"PC0"}, {"PC1\r", L"PC1"}},
    {{"PD0\r", L"PD0"}, {"PD1\r", L"PD1"}},
};

constexpr FixedCommand kInput[4] = {
    {"QP0\r", L"QP0"}, {"QP1\r", L"QP1"}, {"QP2\r", L"QP2"}, {"QP3\r", L"QP3"}};

// Port A has the A/D mode 3 as well; ports B to D have the modes 0 to 2.
constexpr FixedCommand kModeA[4] = {
    {"GA0\r", L"GA0"}, {"GA1\r", L"GA1"}, {"GA2\r", L"GA2"}, {"GA3\r", L"GA3"}};
constexpr FixedCommand kModeOther[3][3] = {
    {{"GB0\r", L"GB0"}, {"GB1\r", L"GB1"}, {"GB2\r", L"GB2"}},
    {{"GC0\r", L"GC0"}, {"GC1\r", L"GC1"}, {"GC2\r", L"GC2"}},
    {{"GD0\r", L"GD0"}, {"GD1\r", L"GD1"}, {"GD2\r", L"GD2"}},
};

// The commands above reach ports A to D, as far as any model's ports go.
static_assert(std::all_of(krv::model::kModels.begin(), krv::model::kModels.end(),
                          [](const krv::model::ModelTraits& traits) {
                            return traits.gpioPorts <= 4;
                          }));

}  // namespace

BOOL CAdapterLink::WriteDaValue(int channel, unsigned int code) {
  if (!ModelHasAnalogOutput(m_model) || (channel != 0 && channel != 1)) return FALSE;
  // "DB", the channel digit, a space, the code's high and low byte raw (0x0D included), CR.
  const char command[7] = {'D', 'B', static_cast<char>('0' + channel), ' ',
                           static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF),
                           '\r'};
  return ExchangeStatus(command, 7, L"DB");
}

BOOL CAdapterLink::SetPortOutput(unsigned int port, int level) {
  if (port >= ModelGpioPorts(m_model)) return FALSE;
  const PortMode mode = m_portMode[port];
  if (mode == PORT_MODE_INPUT || (port == 0 && mode == PORT_MODE_ANALOG)) return FALSE;
  const FixedCommand& command = kOutput[port][level != 0 ? 1 : 0];
  return ExchangeStatus(command.bytes, 4, command.name);
}

BOOL CAdapterLink::ReadPortVoltage(double* volts) {
  if (m_portMode[0] != PORT_MODE_ANALOG) return FALSE;
  if (!Send("CB3\r", 4, L"CB3")) return FALSE;
  unsigned char answer[3] = {};
  if (!Receive(reinterpret_cast<char*>(answer), 3, L"CB3")) return FALSE;
  if (answer[0] != 0x13) {
    ReportResponseError(L"CB3");
    return FALSE;
  }
  // Not masked to 10 bits: the reading is taken as the adapter sent it.
  const unsigned int raw = answer[1] * 256u + answer[2];
  constexpr double kPerCode = 1.0 / 1023.0;
  if (volts) *volts = static_cast<double>(raw) * kPerCode * 2.43;
  return TRUE;
}

BOOL CAdapterLink::ReadPortInput(unsigned int port, unsigned char* value) {
  if (port >= ModelGpioPorts(m_model) || m_portMode[port] != PORT_MODE_INPUT) return FALSE;
  const FixedCommand& command = kInput[port];
  if (!Send(command.bytes, 4, command.name)) return FALSE;
  char answer[1] = {0};
  if (!Receive(answer, 1, command.name)) return FALSE;
  // Any byte is an answer: bit 0 is the pin level.
  if (value) *value = static_cast<unsigned char>(answer[0]);
  return TRUE;
}

BOOL CAdapterLink::SetPortMode(unsigned int port, int mode) {
  if (port >= ModelGpioPorts(m_model) || mode < 0) return FALSE;
  const FixedCommand* command = nullptr;
  if (port == 0 && mode <= PORT_MODE_ANALOG) command = &kModeA[mode];
  if (port != 0 && mode <= PORT_MODE_PUSH_PULL) command = &kModeOther[port - 1][mode];
  if (!command) return FALSE;
  if (!ExchangeStatus(command->bytes, 4, command->name)) return FALSE;
  m_portMode[port] = mode;
  return TRUE;
}
