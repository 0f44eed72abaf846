/*
 * Checks what a message box request carries to a recorder (text, caption, type), what answer comes
 * back, and what happens with no recorder in place.
 */
#include "platform/framework/message_box.h"

#include <gtest/gtest.h>

#include "tests/support/message_boxes.h"

namespace {

TEST(MessageBox, FrameworkBoxCarriesTheApplicationNameAsCaption) {
  krv::test::MessageBoxRecorder recorder;
  krv::SetApplicationName(L"KRVMX10");
  EXPECT_EQ(AfxMessageBox(L"コマンド\r\nです", MB_OK), IDOK);
  ASSERT_EQ(recorder.boxes().size(), 1u);
  EXPECT_EQ(recorder.boxes()[0].text, L"コマンド\r\nです");
  EXPECT_EQ(recorder.boxes()[0].caption, L"KRVMX10");
  EXPECT_EQ(recorder.boxes()[0].type, MB_OK);
}

TEST(MessageBox, NarrowBoxIsReadAsUtf8) {
  // The constructor argument is the answer the recorder gives to the box, so the call below
  // returns IDCANCEL.
  krv::test::MessageBoxRecorder recorder(IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "インストール", "Setup", MB_ICONERROR | MB_SETFOREGROUND), IDCANCEL);
  ASSERT_EQ(recorder.boxes().size(), 1u);
  EXPECT_EQ(recorder.boxes()[0].text, L"インストール");
  EXPECT_EQ(recorder.boxes()[0].caption, L"Setup");
  EXPECT_EQ(recorder.boxes()[0].type, MB_ICONERROR | MB_SETFOREGROUND);
}

TEST(MessageBox, WithoutAPresenterTheBoxIsPrinted) {
  testing::internal::CaptureStderr();
  // No recorder is alive here, so the text goes to stderr and the call returns IDOK without
  // waiting for anyone.
  EXPECT_EQ(AfxMessageBox(L"ポート"), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "message box: ポート\n");
}

}  // namespace
