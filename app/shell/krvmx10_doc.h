// CKRVMX10Doc: the settings and states every page shares, for the length of one run. It is
// never saved: closing and reopening a page finds the same settings, restarting resets them.
// A new document reads the application object's start-up results through CAdapterApp.
#pragma once

#include <cstdint>

#include "app/link/adapter_link.h"
#include "platform/framework/framework.h"

class CKRVMX10Doc : public CDocument {
  DECLARE_DYNCREATE(CKRVMX10Doc)

 public:
  // Model 2 and port 1 until OnNewDocument copies the application's values.
  CKRVMX10Doc();

  BOOL OnNewDocument() override;
  void Serialize(CArchive& archive) override;

  // Each stores its argument as it is.
  void SetModel(int model) { m_model = model; }
  void SetPortNumber(int portNumber) { m_portNumber = portNumber; }
  void SetGpioModeA(int mode) { m_gpioMode[0] = mode; }
  void SetGpioModeB(int mode) { m_gpioMode[1] = mode; }
  void SetGpioModeC(int mode) { m_gpioMode[2] = mode; }
  void SetGpioModeD(int mode) { m_gpioMode[3] = mode; }
  void SetSampling(int sampling) { m_sampling = sampling; }
  void SetChannel(int channel) { m_channel = channel; }
  void SetInputMode(int mode) { m_inputMode = mode; }
  void SetPeriodIndex(int index) { m_periodIndex = index; }
  void SetPeriodUnit(int unit) { m_periodUnit = unit; }
  void SetMemoryLength(int length) { m_memoryLength = length; }
  void SetTriggerSource(int source) { m_triggerSource = source; }
  void SetDaChannel(int channel) { m_daChannel = channel; }
  void SetDaStep(int step) { m_daStep = step; }
  void SetDaVolts(double volts) { m_daVolts = volts; }
  void SetDaOutputOn(int on) { m_daOutputOn = on; }
  void SetGpioInputs(std::uint8_t levels) { m_gpioInputs = levels; }
  void SetGpioOutputs(std::uint8_t levels) { m_gpioOutputs = levels; }

  // The samples of the memory-length index: 0 to 4 give 1024 to 16384, 5 gives 16384 too, any
  // other index 0.
  int GetSampleCount() const;

  AdapterModel m_model;
  std::int32_t m_portNumber;
  PortMode m_gpioMode[4];   // ports A to D as the GPIO pages show them
  std::int32_t m_sampling;  // nonzero while block sampling runs
  std::int32_t m_channel;
  std::int32_t m_inputMode;
  std::int32_t m_periodIndex;
  std::int32_t m_periodUnit;
  std::int32_t m_memoryLength;
  std::int32_t m_triggerSource;
  std::int32_t m_daChannel;
  std::int32_t m_daStep;
  double m_daVolts;
  std::int32_t m_daOutputOn;
  std::uint8_t m_gpioInputs;   // bit n: port n polled high
  std::uint8_t m_gpioOutputs;  // bit n: port n driven high (open drain: released)

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Every field but the model and the port back to 0.
  void ClearSettings();
};
