/*
 * Puts six setters of the link through the same three tests: accepted, failed and refused. A table
 * of member pointers pairs each setter with the field that caches its value, so a new setting
 * needs just a new row. The cached field may change only after the device has accepted the
 * command.
 */
#include "tests/support/link_fixture.h"

namespace krv::test {
namespace {

// The argument is a position in digits, not the digit itself: mantissa 2 sends SC5 and caches 2.
// The length of digits is therefore the first argument that is too large.
struct Setting {
  const char* what;
  BOOL (CAdapterLink::*set)(int);
  std::int32_t CAdapterLink::*cached;
  std::string prefix;
  std::string digits;  // the digit sent for each argument 0, 1, ...
  std::wstring name;
};

const Setting kSettings[] = {
    {"input mode", &CAdapterLink::SetInputMode, &CAdapterLink::m_inputMode, "AD", "01", L"ADn"},
    {"mantissa", &CAdapterLink::SetPeriodMantissa, &CAdapterLink::m_periodMantissa, "SC", "125",
     L"SCn"},
    {"decade", &CAdapterLink::SetPeriodDecade, &CAdapterLink::m_periodDecade, "SK", "012",
     L"SKn"},
    {"unit", &CAdapterLink::SetPeriodUnit, &CAdapterLink::m_periodUnit, "SU", "01", L"SUn"},
    {"memory length", &CAdapterLink::SetMemoryLength, &CAdapterLink::m_memoryLength, "ML",
     "012345", L"MLn"},
    {"trigger source", &CAdapterLink::SetTriggerSource, &CAdapterLink::m_triggerSource, "TS",
     "0123456", L"TSn"},
};

// 77 is not a valid argument of any setting, so it shows both that an accepted value was stored
// and that a refused one was not.
constexpr std::int32_t kUntouched = 77;

using SamplingConfiguration = ScriptedLinkTest;

TEST_F(SamplingConfiguration, EveryArgumentSendsItsCommandAndIsCachedWhenAccepted) {
  for (AdapterModel model : {ADAPTER_KRV_MX10, ADAPTER_KRV_AI10}) {
    link.m_model = model;
    for (const Setting& s : kSettings) {
      for (std::size_t arg = 0; arg < s.digits.size(); ++arg) {
        const std::string command = s.prefix + s.digits[arg] + "\r";
        SCOPED_TRACE(command);
        Fresh();
        link.*s.cached = kUntouched;
        Script(command, Reply::kAnswer, "\x00\x00"s);
        EXPECT_TRUE((link.*s.set)(static_cast<int>(arg)));
        EXPECT_EQ(link.*s.cached, static_cast<std::int32_t>(arg));
        EXPECT_EQ(device->written(), command);
        EXPECT_TRUE(BoxTexts().empty());
      }
    }
  }
  EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
}

TEST_F(SamplingConfiguration, FailuresReportTheFamilyAndKeepTheCachedValue) {
  struct Outcome {
    const char* what;
    Reply reply;
    std::string answer;
    // Kept as a function, because the text depends on the setting as well as on the outcome.
    std::wstring (*text)(const std::wstring&);
  };
  const Outcome outcomes[] = {
      {"status 00 01", Reply::kAnswer, "\x00\x01"s, ResponseErrorText},
      {"status 01 00", Reply::kAnswer, "\x01\x00"s, ResponseErrorText},
      {"no answer", Reply::kSilent, "", TimeoutText},
      {"half an answer", Reply::kAnswer, "\x00"s, TimeoutText},
      {"write refused", Reply::kRefuseWrite, "", SendErrorText},
  };
  for (const Setting& s : kSettings) {
    // The last digit, so a name with the digit in it would show.
    const int arg = static_cast<int>(s.digits.size()) - 1;
    const std::string command = s.prefix + s.digits.back() + "\r";
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(command + " " + o.what);
      Fresh();
      link.*s.cached = kUntouched;
      Script(command, o.reply, o.answer);
      // This is virtual time: the 1000 ms that silence, half an answer or a refused write takes
      // costs the test no real wait.
      const Millis start = clock.Now();
      EXPECT_FALSE((link.*s.set)(arg));
      EXPECT_EQ(link.*s.cached, kUntouched);
      EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{o.text(s.name)});
      // A status is judged only once it is complete: a short one waits out the time-out.
      EXPECT_EQ(clock.Now() - start, o.reply == Reply::kAnswer && o.answer.size() == 2 ? 0 : 1000);
    }
  }
  EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
}

// A refusal here leaves no trace but the FALSE: no bytes, no box and no change to the cached
// value.
TEST_F(SamplingConfiguration, GuardsRefuseSilentlyWithoutSending) {
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.what);
    Fresh();
    link.*s.cached = kUntouched;
    link.m_model = ADAPTER_KRV_AO10;
    EXPECT_FALSE((link.*s.set)(0));  // a valid argument, but no A/D side
    // With the A/D side back, the range of the argument is the one thing left to refuse.
    link.m_model = ADAPTER_KRV_MX10;
    EXPECT_FALSE((link.*s.set)(-1));
    EXPECT_FALSE((link.*s.set)(static_cast<int>(s.digits.size())));  // e.g. ML6, TS7
    EXPECT_EQ(link.*s.cached, kUntouched);
    EXPECT_EQ(device->written(), "");
    EXPECT_TRUE(BoxTexts().empty());
  }
}

}  // namespace
}  // namespace krv::test
