/*
 * Compares the three error reports of a link that was never opened with texts written out in full.
 * The helpers are held to the same literals, so a wording error they share with the link cannot
 * pass unnoticed in the other tests.
 */
#include "tests/support/link_fixture.h"

namespace krv::test {
namespace {

TEST(AdapterLinkReports, TextsAreTheStringTableWithTheName) {
  RegisterAppStrings();
  MessageBoxRecorder boxes;
  CAdapterLink link;
  link.ReportSendError(L"ADn");
  link.ReportResponseError(L"TSn");
  link.ReportTimeout(L"QU");
  const std::vector<std::wstring> expected = {
      L"コマンドの出力に失敗しました。ADn",
      L"通信コマンド\u3000応答エラー！\r\nコマンド名： TSn コマンド",
      L"通信コマンド\u3000タイムアウトエラー！\r\nコマンド名： QU コマンド",
  };
  EXPECT_EQ(boxes.texts(), expected);
  for (const auto& box : boxes.boxes()) EXPECT_EQ(box.type, MB_OK);
  // The helpers the other tests use say the same.
  EXPECT_EQ(expected[0], SendErrorText(L"ADn"));
  EXPECT_EQ(expected[1], ResponseErrorText(L"TSn"));
  EXPECT_EQ(expected[2], TimeoutText(L"QU"));
}

}  // namespace
}  // namespace krv::test
