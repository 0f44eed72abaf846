// CAdapterLink opened on the in-process simulated adapter, on the virtual clock, with the
// program's strings registered and every message box recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/res/strings.h"
#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/message_boxes.h"
#include "tests/support/temp_root.h"

namespace krv::sim {

// The error texts as the user reads them (tests/support/message_boxes.h).
using krv::test::LineClosedText;
using krv::test::ResponseErrorText;
using krv::test::SendErrorText;
using krv::test::TimeoutText;

class LinkOnSimulator : public testing::Test {
 protected:
  void SetUp() override { RegisterAppStrings(); }
  void TearDown() override { link.ClosePort(); }

  // Plugs in an adapter and opens the link on it; the link believes it is `linkModel`
  // (by default the adapter's own model, as Connect would find).
  void Plug(InProcessOptions options = {}, std::optional<AdapterModel> linkModel = std::nullopt) {
    adapter = std::make_unique<InProcessAdapter>(options);
    ASSERT_TRUE(link.OpenPort(adapter->DeviceName().c_str()));
    link.m_model = linkModel.value_or(static_cast<AdapterModel>(options.model));
  }
  std::vector<std::wstring> Boxes() const { return boxes.texts(); }

  test::TempRoot root;
  ScopedVirtualClock clock{1000};
  test::MessageBoxRecorder boxes;
  std::unique_ptr<InProcessAdapter> adapter;
  CAdapterLink link;
};

}  // namespace krv::sim
