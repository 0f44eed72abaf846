// The application and the simulator read one model table: what the simulated adapter of a
// model says and refuses is what the application expects of that model number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/res/resource.h"
#include "app/res/strings.h"
#include "model/adapter_models.h"
#include "platform/core/resources.h"
#include "sim/engine.h"
#include "sim/model.h"

namespace krv {
namespace {

// Checks that the application's link code and the simulator agree on the adapter models, by
// walking the shared table and asking both sides. AnswerTo feeds one command straight into a
// simulator engine, with no link or port between, and joins the output pieces into one string,
// from which the application's own lookup then has to find the model number. A parameterized test
// compares the capability questions, also for numbers that belong to no model.
std::string AnswerTo(sim::Engine& engine, std::string_view command) {
  std::vector<sim::Output> out;
  const std::vector<std::uint8_t> bytes(command.begin(), command.end());
  engine.Receive(bytes, 0, out);
  std::string answer;
  for (const sim::Output& o : out) answer.append(o.answer.begin(), o.answer.end());
  return answer;
}

TEST(ModelTable, TheLinkNamesTheSimulatedAdapterByItsNumberAndLoadsItsName) {
  // The display names are loaded as string resources in the loop, so the strings have to be
  // registered first.
  RegisterAppStrings();
  for (const model::ModelTraits& traits : model::kModels) {
    sim::Engine engine(traits.model);
    const AdapterModel number = static_cast<AdapterModel>(traits.model);
    EXPECT_EQ(ModelNamedIn(AnswerTo(engine, "QU\r")), number) << traits.name;
    EXPECT_EQ(LoadStringResource(traits.displayName),
              std::wstring(traits.name.begin(), traits.name.end()));
    // rfind with position 0 can match only at the start, so a result of 0 means the simulator's id
    // begins with the table's prefix.
    EXPECT_EQ(sim::PnpId(traits.model).rfind(traits.pnpId, 0), 0u) << "the port finder's prefix";
    EXPECT_EQ(sim::ParseModel(traits.name), traits.model);
  }
}

TEST(ModelTable, KrvsimOffersEveryModelByName) {
  EXPECT_EQ(sim::ModelChoices(), "KRV-MX10, KRV-AI10 or KRV-AO10");
}

struct HasCase {
  std::string name;
  AdapterModel model;
  bool analogInput;
  bool analogOutput;
  bool analogPortA;
};

void PrintTo(const HasCase& c, std::ostream* os) { *os << c.name; }

class ModelHas : public testing::TestWithParam<HasCase> {};

// The application's questions and the simulator's get the same answers for every model.
TEST_P(ModelHas, WhatTheTableSays) {
  const HasCase& c = GetParam();
  EXPECT_EQ(ModelHasAnalogInput(c.model), c.analogInput);
  EXPECT_EQ(ModelHasAnalogOutput(c.model), c.analogOutput);
  EXPECT_EQ(ModelHasAnalogPortA(c.model), c.analogPortA);
  // A number outside the table has no traits, so for -1 and 3 only the application is asked, and
  // it has to answer no each time.
  if (const model::ModelTraits* traits = model::FindModel(c.model)) {
    EXPECT_EQ(sim::HasAnalogInput(traits->model), c.analogInput);
    EXPECT_EQ(sim::HasAnalogOutput(traits->model), c.analogOutput);
  }
}

// Analog port A goes with analog input in each row, not with analog output.
INSTANTIATE_TEST_SUITE_P(Models, ModelHas,
                         testing::Values(HasCase{"mx10", ADAPTER_KRV_MX10, true, true, true},
                                         HasCase{"ai10", ADAPTER_KRV_AI10, true, false, true},
                                         HasCase{"ao10", ADAPTER_KRV_AO10, false, true, false},
                                         HasCase{"below", -1, false, false, false},
                                         HasCase{"above", 3, false, false, false}));

}  // namespace
}  // namespace krv
