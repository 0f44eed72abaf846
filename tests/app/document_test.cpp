// The document: what a new one holds and the memory lengths in samples.
#include <gtest/gtest.h>

#include "app/shell/krvmx10.h"
#include "app/shell/krvmx10_doc.h"

namespace {

// Checks how a memory length index becomes a sample count, where 4 and 5 both give 16384 while 6
// and -1 give 0, and how OnNewDocument() resets a used document.
TEST(Document, SampleCountsOfTheMemoryLengths) {
  const std::pair<int, int> cases[] = {{0, 1024},  {1, 2048},  {2, 4096}, {3, 8192},
                                       {4, 16384}, {5, 16384}, {6, 0},    {-1, 0}};
  CKRVMX10Doc doc;
  for (auto [index, samples] : cases) {
    doc.SetMemoryLength(index);
    EXPECT_EQ(doc.GetSampleCount(), samples) << "index " << index;
  }
}

TEST(Document, ANewDocumentTakesTheApplicationsModelAndPortAndClearsTheRest) {
  CKRVMX10Doc doc;
  EXPECT_EQ(doc.m_model, ADAPTER_KRV_AO10);
  EXPECT_EQ(doc.m_portNumber, 1);

  // These values all differ from the cleared ones, so a field that the reset passed over would
  // fail below.
  doc.SetSampling(1);
  doc.SetChannel(1);
  doc.SetPeriodIndex(8);
  doc.SetDaVolts(2.43);
  doc.SetDaOutputOn(1);
  doc.SetGpioModeD(2);
  doc.SetGpioInputs(0x0F);
  doc.SetGpioOutputs(0x0A);
  // Changed after the document was built, so the checks pass only if OnNewDocument() reads the
  // application object again.
  theApp.m_model = ADAPTER_KRV_AI10;
  theApp.m_portNumber = 7;
  ASSERT_TRUE(doc.OnNewDocument());

  EXPECT_EQ(doc.m_model, ADAPTER_KRV_AI10);
  EXPECT_EQ(doc.m_portNumber, 7);
  EXPECT_EQ(doc.m_sampling, 0);
  EXPECT_EQ(doc.m_channel, 0);
  EXPECT_EQ(doc.m_periodIndex, 0);
  EXPECT_EQ(doc.m_daVolts, 0.0);
  EXPECT_EQ(doc.m_daOutputOn, 0);
  EXPECT_EQ(doc.m_gpioMode[3], 0);
  EXPECT_EQ(doc.m_gpioInputs, 0);
  EXPECT_EQ(doc.m_gpioOutputs, 0);
}

}  // namespace
