/*
 * Chooses the pictures of the GPIO pages' buttons. Two are fixed by identifier alone, while a port
 * indicator is worked out from the document's mode and level bits, which is why CGpioDlg stores a
 * new level before it calls Redraw.
 */
#include "app/gpio/gpio_buttons.h"

#include "app/gpio/gpio_resource.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10_doc.h"

namespace {

constexpr int kGpioHeaders[] = {IDC_GPIO_HEADER, IDC_GPIO_PORT_A_HEADER, IDC_GPIO_PORT_B_HEADER,
                                IDC_GPIO_PORT_C_HEADER, IDC_GPIO_PORT_D_HEADER};

// A port's indicator: its mode picks the pictures, the level bit the one of the two.
UINT PortImage(const CKRVMX10Doc& doc, int port) {
  // Port 2 tests the bit of value 4, in m_gpioInputs for an input and in m_gpioOutputs for either
  // output mode.
  const unsigned bit = 1u << port;
  switch (doc.m_gpioMode[port]) {
    case PORT_MODE_INPUT:
      return (doc.m_gpioInputs & bit) ? IDB_LAMP_HIGH : IDB_LAMP_LOW;
    case PORT_MODE_OPEN_DRAIN:
      return (doc.m_gpioOutputs & bit) ? IDB_OPEN_DRAIN_RELEASED : IDB_OPEN_DRAIN_LOW;
    case PORT_MODE_PUSH_PULL:
      return (doc.m_gpioOutputs & bit) ? IDB_PUSH_PULL_HIGH : IDB_PUSH_PULL_LOW;
    default:  // the analogue input shows its voltage instead
      return 0;
  }
}

UINT GpioImage(const CKRVMX10Doc* doc, int id) {
  if (id == IDC_GPIO_SETTINGS) return IDB_SETTINGS;
  if (id == IDC_GPIO_READ_VOLTAGE) return IDB_START;
  // The subtraction gives a port index of 0 to 3 only while the four port identifiers stay
  // consecutive, A to D.
  if (id >= IDC_GPIO_PORT_A && id <= IDC_GPIO_PORT_D && doc) {
    return PortImage(*doc, id - IDC_GPIO_PORT_A);
  }
  return 0;
}

constexpr krv::ImageButtonTable kGpioTable{kGpioHeaders, {}, true, &GpioImage};

constexpr int kSettingsHeaders[] = {IDC_GPIO_SET_HEADER};
constexpr krv::ImageButtonTable kSettingsTable{kSettingsHeaders, {}, false, nullptr};

}  // namespace

CGpioButton::CGpioButton() : CImageButton(kGpioTable) {}
CGpioSetButton::CGpioSetButton() : CImageButton(kSettingsTable) {}
