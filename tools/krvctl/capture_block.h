// The block run of krvctl capture: its options checked and turned into the client's settings,
// and the run taken with its steps and progress line on the error stream.
#pragma once

#include "client/settings.h"
#include "tools/capture/record.h"
#include "tools/krvctl/capture.h"
#include "tools/krvctl/session.h"

namespace krv::krvctl {

// The client's settings of krvctl's options: 0, or the exit code of options that make no
// sense (said), before anything is sent.
int SettingsOf(Session& s, const CaptureOptions& o, client::CaptureSettings& settings);

// One block run with its progress line; a block that fell short comes back as the failure's
// partial record.
client::Outcome<capture::Record> TakeBlock(Session& s, const CaptureOptions& o,
                                           client::CaptureSettings settings);

}  // namespace krv::krvctl
