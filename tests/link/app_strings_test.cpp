/*
 * Checks the string table against a full copy of the expected texts, then checks that registration
 * makes two of them available through both loading functions.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/res/resource.h"
#include "app/res/strings.h"

namespace krv {
namespace {

TEST(AppStrings, TheTableHoldsExactlyTheProgramsTexts) {
  const std::map<UINT, std::wstring> expected = {
      {128, L"KRVMX10\n\nKRVMX10\n\n\nKRVMX10.Document\nKRVMX10 Document"},
      {129, L"KRV-MX10"},
      {130, L"KRV-AI10"},
      {131, L"KRV-AO10"},
      {132, L"Krvmx10.dll のロードに失敗しました。\r\nアプリケーションを終了します。"},
      {133, L"ポートのオープンに失敗しました。\r\nアプリケーションを終了します。"},
      {134, L"コマンドの出力に失敗しました。"},
      {135, L"通信コマンド\u3000応答エラー！\r\nコマンド名： %s コマンド"},
      {136, L"通信コマンド\u3000タイムアウトエラー！\r\nコマンド名： %s コマンド"},
      {137, L"通信コマンド\u3000回線切断エラー！\r\nコマンド名： %s コマンド"},
      {32779, L"ファイル"},
  };
  std::map<UINT, std::wstring> table;
  for (const StringResource& entry : AppStrings()) {
    // A repeated id would leave the first text in the map and vanish from the comparison below, so
    // a failed insertion is reported here.
    EXPECT_TRUE(table.emplace(entry.id, entry.text).second) << "id " << entry.id << " twice";
  }
  EXPECT_EQ(table, expected);
  EXPECT_EQ(IDR_MAINFRAME, 128u);
  EXPECT_EQ(IDS_TIMEOUT_ERROR, 136u);
  EXPECT_EQ(IDS_MENU_FILE, 32779u);
}

TEST(AppStrings, RegisteringMakesThemLoadable) {
  RegisterAppStrings();
  wchar_t buffer[64];
  // The result counts characters without the terminating zero: "KRV-AO10" gives 8.
  EXPECT_EQ(LoadString(nullptr, IDS_MODEL_KRV_AO10, buffer, 64), 8);
  EXPECT_EQ(std::wstring(buffer), L"KRV-AO10");
  EXPECT_EQ(LoadStringResource(IDS_SEND_FAILED), L"コマンドの出力に失敗しました。");
}

}  // namespace
}  // namespace krv
