/*
 * Checks the message queue without windows: the order of posted messages, filters, the quit
 * message, and the source that supplies messages when none are posted. The fixture takes out
 * whatever source is installed, empties the queue for each test, and puts the source back
 * afterwards. Most tests post first and then compare what a full drain takes out. The last test
 * installs a counting source of its own to see when the queue asks it for a message, waits on it
 * or wakes it.
 */
#include "platform/ui/message_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MessageQueueTest : public ::testing::Test {
 protected:
  // The queue on its own: the runtime's source, if another test installed it, steps aside.
  void SetUp() override {
    m_runtimeSource = krv::InstallMessageSource(nullptr);
    krv::ResetMessageQueue();
  }
  void TearDown() override {
    // The source goes back before the reset, and the reset leaves neither messages nor a pending
    // quit for the next test.
    krv::InstallMessageSource(m_runtimeSource);
    krv::ResetMessageQueue();
  }

  // What one drain (PeekMessage with removal until it returns FALSE) takes out.
  static std::vector<UINT> Drain() {
    std::vector<UINT> seen;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) seen.push_back(msg.message);
    return seen;
  }

 private:
  krv::MessageSource* m_runtimeSource = nullptr;
};

TEST_F(MessageQueueTest, PostedMessagesComeOutInOrderThenTheQueueIsEmpty) {
  PostMessage(nullptr, WM_USER + 1, 7, -3);
  PostMessage(nullptr, WM_USER + 2, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(msg.lParam, -3);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_USER + 2});
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, FiltersByWindowAndRange) {
  auto* a = reinterpret_cast<HWND>(0x10);
  auto* b = reinterpret_cast<HWND>(0x20);
  PostMessage(a, WM_USER + 1, 0, 0);
  PostMessage(b, WM_USER + 5, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  // The message still queued is WM_USER + 1, just below this range. The next call finds it,
  // because the upper bound of a range is included.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
}

TEST_F(MessageQueueTest, QuitSurvivesDrainsAndComesAfterPostedMessages) {
  PostMessage(nullptr, WM_USER, 0, 0);
  PostQuitMessage(3);
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER, WM_QUIT}));
  // A second drain in the same handler sees it once more, and never loops on it.
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_QUIT});
  MSG msg;
  // GetMessage returns FALSE for WM_QUIT but still fills in the message, which is how a loop gets
  // the exit code from wParam.
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_TRUE(krv::QuitPosted());
  EXPECT_EQ(krv::QuitExitCode(), 3);
}

class CountingSource : public krv::MessageSource {
 public:
  bool Generate(MSG& msg, HWND, UINT, UINT, bool remove) override {
    if (pending == 0) return false;
    msg = MSG{};
    msg.message = WM_USER + 100;
    // Only a removing call uses up a message, so a peek with PM_NOREMOVE can be repeated.
    if (remove) --pending;
    return true;
  }
  void Wait() override {
    ++waits;
    // Each wait brings one message, so a GetMessage that waited has something to return.
    pending = 1;
  }
  void Wake() override { ++wakes; }
  int pending = 0;
  int waits = 0;
  int wakes = 0;
};

TEST_F(MessageQueueTest, TheSourceFillsInOnlyWhenNothingIsPosted) {
  CountingSource source;
  krv::InstallMessageSource(&source);
  source.pending = 1;
  PostMessage(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(source.wakes, 1);
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER, WM_USER + 100}));
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));  // waits once, then takes what the wait brought
  EXPECT_EQ(msg.message, WM_USER + 100u);
  EXPECT_EQ(source.waits, 1);
  source.pending = 5;
  PostQuitMessage(0);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_QUIT});  // no paint or timer once the program ends
}

}  // namespace
