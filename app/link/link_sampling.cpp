// The sampling configuration: six four-byte commands, each with a two-byte status, each
// remembered in its cached field once the adapter accepted it.
#include <cstring>

#include "app/link/adapter_link.h"

BOOL CAdapterLink::SendSetting(const char* prefix, const char* digits, int argument,
                               const wchar_t* name, std::int32_t& cached) {
  if (!ModelHasAnalogInput(m_model)) return FALSE;
  if (argument < 0 || static_cast<std::size_t>(argument) >= std::strlen(digits)) return FALSE;
  const char command[4] = {prefix[0], prefix[1], digits[argument], '\r'};
  if (!ExchangeStatus(command, 4, name)) return FALSE;
  cached = argument;
  return TRUE;
}

BOOL CAdapterLink::SetInputMode(int mode) {
  return SendSetting("AD", "01", mode, L"ADn", m_inputMode);
}

BOOL CAdapterLink::SetPeriodMantissa(int mantissa) {
  // The argument picks the mantissa 1.02, 2.04 or 5.1: the digit sent is its first figure.
  return SendSetting("SC", "125", mantissa, L"SCn", m_periodMantissa);
}

BOOL CAdapterLink::SetPeriodDecade(int decade) {
  return SendSetting("SK", "012", decade, L"SKn", m_periodDecade);
}

BOOL CAdapterLink::SetPeriodUnit(int unit) {
  return SendSetting("SU", "01", unit, L"SUn", m_periodUnit);
}

BOOL CAdapterLink::SetMemoryLength(int length) {
  return SendSetting("ML", "012345", length, L"MLn", m_memoryLength);
}

BOOL CAdapterLink::SetTriggerSource(int source) {
  return SendSetting("TS", "0123456", source, L"TSn", m_triggerSource);
}
