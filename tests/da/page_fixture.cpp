/*
 * Runs the real application object against a simulated adapter and gives page tests ways to tap
 * links, collect adapter commands, read message boxes and compare pictures. StartProgram has to
 * come before any helper that reaches through `program`, `adapter` or the main window, since it
 * creates them.
 */
#include "tests/da/page_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "app/shell/krvmx10.h"
#include "platform/gfx/gdi.h"
#include "tests/support/screen_checks.h"

namespace krv::test {

void PageTest::StartProgram(sim::Model model) {
  adapter = std::make_unique<sim::InProcessAdapter>(
      sim::InProcessOptions{.model = model, .pacing = sim::Pacing::kInstant});
  // The application object outlives a run; each test starts it as a fresh program would.
  theApp.m_portNumber = 0;
  theApp.m_model = ADAPTER_KRV_MX10;
  theApp.m_link.m_model = ADAPTER_KRV_MX10;
  std::fill(std::begin(theApp.m_link.m_portMode), std::end(theApp.m_link.m_portMode),
            PORT_MODE_INPUT);
  program = std::make_unique<ProgramDriver>(WinMainEntry());
  // The initialising box drains the queue before the connection starts: the program gives
  // the test its turn there too.
  for (int turn = 0; turn < 10 && theApp.m_portNumber == 0 && !program->Finished(); ++turn) {
    // Ten turns at most: a program that never finds a port ends up in the assertions below instead
    // of looping for good.
    program->RunUntilIdle();
  }
  // A failed ASSERT leaves only StartProgram; the calling test goes on unless it checks for a
  // fatal failure itself.
  ASSERT_FALSE(program->Finished());
  ASSERT_EQ(theApp.m_portNumber, adapter->port()) << "the program found the adapter";
  ASSERT_TRUE(BoxTexts().empty());
  adapter->ClearReceived();
}

bool PageTest::OpenPage(int link) {
  HWND form = program->ActiveWindow();
  // A tap that lands but opens no window also gives false, because the form is then still the
  // active window.
  return program->Tap(link) && program->ActiveWindow() != form;
}

std::vector<std::string> PageTest::TakeCommands() {
  std::vector<std::string> commands = adapter->Commands();
  adapter->ClearReceived();
  return commands;
}

std::vector<std::wstring> PageTest::BoxTexts() const {
  std::vector<std::wstring> texts;
  for (const MessageBoxRequest& box : program->MessageBoxes()) texts.push_back(box.text);
  return texts;
}

CKRVMX10Doc& PageTest::Doc() const {
  auto* frame = static_cast<CFrameWnd*>(theApp.m_pMainWnd);
  return *static_cast<CKRVMX10Doc*>(frame->GetActiveDocument());
}

CAdapterLink& PageTest::Link() const { return theApp.m_link; }

RECT PageTest::ScreenRect(int id) const {
  RECT rect{};
  GetWindowRect(program->Control(id), &rect);
  return rect;
}

bool PageTest::ShowsBitmap(int id, UINT bitmap) const {
  return ShowsBitmapAt(*program, ScreenRect(id), bitmap);
}

void PageTest::Shot(const std::string& name) const {
  const char* folder = std::getenv("KRV_PAGE_SHOTS");
  // Unset and empty both mean no picture, so an ordinary run writes no files.
  if (!folder || !*folder) return;
  std::filesystem::create_directories(folder);
  const std::string error =
      ErrorMessageOf(program->WriteScreenshot(std::filesystem::path(folder) / (name + ".png")));
  EXPECT_TRUE(error.empty()) << error;
}

}  // namespace krv::test
