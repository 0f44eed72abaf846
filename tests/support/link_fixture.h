// CAdapterLink under a test, on the virtual clock, with the program's strings registered and
// every message box recorded: LinkTest opens it on the in-process simulated adapter (Plug),
// ScriptedLinkTest on a scripted device that expects each request and answers as told.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/res/strings.h"
#include "platform/core/clock.h"
#include "platform/core/serial_device.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/message_boxes.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_root.h"

namespace krv::test {

using namespace std::string_literals;

class LinkTest : public testing::Test {
 protected:
  void SetUp() override { RegisterAppStrings(); }
  void TearDown() override { link.ClosePort(); }

  // Plugs in a simulated adapter and opens the link on it; the link believes it is
  // `linkModel` (by default the adapter's own model, as Connect would find).
  void Plug(sim::InProcessOptions options = {},
            std::optional<AdapterModel> linkModel = std::nullopt) {
    // The adapter plugged before goes first: its end takes the device name away with it.
    link.ClosePort();
    adapter.reset();
    adapter = std::make_unique<sim::InProcessAdapter>(options);
    ASSERT_TRUE(link.OpenPort(adapter->DeviceName().c_str()));
    link.m_model = linkModel.value_or(static_cast<AdapterModel>(options.model));
  }
  // The texts of every message box shown so far.
  std::vector<std::wstring> BoxTexts() const { return boxes.texts(); }

  TempRoot root;
  ScopedVirtualClock clock{1000};
  MessageBoxRecorder boxes;
  std::unique_ptr<sim::InProcessAdapter> adapter;
  CAdapterLink link;
};

// What the scripted device does with the next request.
enum class Reply { kAnswer, kSilent, kRefuseWrite };

class ScriptedLinkTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    RegisterSerialDevice(L"COM4:", device);
    ASSERT_TRUE(link.OpenPort(L"COM4:"));
  }
  void TearDown() override {
    LinkTest::TearDown();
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

  std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
};

}  // namespace krv::test
