// The installer's string table. The paths are filled in with sprintf; the folders they are
// given end with a separator already.
#include "setup/strings.h"

#include "setup/resource.h"

namespace {

const StringResource kStrings[] = {
    {IDS_APP_TITLE, L"Setup"},
    {IDC_SETUP, L"SETUP"},
    // The manager's folder, a separator unless the folder ends with one, and the ini file.
    {IDS_APPMGR_COMMAND, L"\"%s%sCEAppMgr.exe\" \"%s\""},
    {IDS_INI_SOURCE, L"%sSetupMX.ini"},
    {IDS_CAB_SOURCE, L"%sKRVMX10.CAB"},
    {IDS_INI_TARGET, L"%sSetupMX.ini"},
    {IDS_CAB_TARGET, L"%sKRVMX10.CAB"},
    {IDS_INI_FAILED, L"インストールに失敗しました。（iniファイル）"},
    {IDS_CAB_FAILED, L"インストールに失敗しました。（CABファイル）"},
    {IDS_TARGET_FOLDER, L"Velmor"},
};

}  // namespace

void RegisterSetupStrings() { krv::RegisterStringTable(kStrings); }
