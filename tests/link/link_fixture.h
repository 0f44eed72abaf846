// A link opened on a scripted in-process device, on the virtual clock, with the program's
// strings registered and every message box recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/res/strings.h"
#include "platform/core/clock.h"
#include "platform/core/serial_device.h"
#include "tests/support/message_boxes.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_root.h"

namespace krv::test {

using namespace std::string_literals;

// What the device does with the next request.
enum class Reply { kAnswer, kSilent, kRefuseWrite };

class LinkTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterAppStrings();
    RegisterSerialDevice(L"COM4:", device);
    ASSERT_TRUE(link.OpenPort(L"COM4:"));
  }
  void TearDown() override {
    link.ClosePort();
    UnregisterSerialDevice(L"COM4:");
  }

  // Scripts one exchange: `request` expected, then `answer` (or silence, or a refused write).
  void Script(const std::string& request, Reply reply, const std::string& answer = "") {
    device->TakeAtMost(reply == Reply::kRefuseWrite ? std::optional<std::size_t>(0)
                                                     : std::nullopt);
    if (reply == Reply::kRefuseWrite) return;
    device->Expect(request);
    if (reply == Reply::kAnswer) device->Answer(answer);
  }

  // Forgets what the opening wrote and showed, so a test sees only its own traffic.
  void Fresh() {
    device->clear_written();
    boxes.clear();
  }

  std::vector<std::wstring> Texts() const { return boxes.texts(); }

  TempRoot root;
  ScopedVirtualClock clock{5000};
  MessageBoxRecorder boxes;
  std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
  CAdapterLink link;
};

}  // namespace krv::test
