#include "setup/installer.h"

#include <cstdio>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/msgbox.h"
#include "platform/core/process.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"
#include "platform/ui/window.h"
#include "setup/resource.h"

namespace {

// The desktop writes a backslash between folders; Linux paths take this one.
constexpr char kSeparator[] = "/";

const char kServicesKey[] = "SOFTWARE\\Microsoft\\Windows CE Services";
const char kInstalledDir[] = "InstalledDir";
const char kCaption[] = "Setup";
const char kCannotCreateFolder[] = "Can not create folder.";
// Any folder or file path longer than the 259 characters a path buffer holds.
const char kPathTooLong[] = "Path is too long.";

void ShowError(HWND owner, const char* text) {
  MessageBox(owner, text, kCaption, MB_ICONERROR | MB_SETFOREGROUND);
}

void ShowError(HWND owner, UINT id) {
  char text[256];
  LoadString(nullptr, id, text, sizeof text);
  ShowError(owner, text);
}

bool EndsWithSeparator(const char* path) {
  std::size_t length = std::strlen(path);
  return length > 0 && path[length - 1] == kSeparator[0];
}

const char* SeparatorUnlessPresent(const char* path) {
  return EndsWithSeparator(path) ? "" : kSeparator;
}

// Fills `buffer` like snprintf; false when the result would not fit.
template <std::size_t N, class... Args>
bool Format(char (&buffer)[N], const char* format, Args... args) {
  int length = std::snprintf(buffer, N, format, args...);
  return length >= 0 && static_cast<std::size_t>(length) < N;
}

template <std::size_t N, class... Args>
bool FormatResource(char (&buffer)[N], UINT id, Args... args) {
  char format[MAX_PATH];
  LoadString(nullptr, id, format, sizeof format);
  return Format(buffer, format, args...);
}

enum class SoftwareFolder { kFound, kAbsent, kTooLong };

// The value "InstalledDir" (at most 259 bytes). A key without a readable, non-empty string
// there means the software is not installed, as a missing key does.
SoftwareFolder ReadSoftwareFolder(char (&folder)[MAX_PATH]) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return SoftwareFolder::kAbsent;
  }
  DWORD type = REG_NONE;
  DWORD size = MAX_PATH - 1;
  LONG result =
      RegQueryValueEx(key, kInstalledDir, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (type != REG_SZ) return SoftwareFolder::kAbsent;
  if (result == ERROR_MORE_DATA) return SoftwareFolder::kTooLong;
  if (result != ERROR_SUCCESS) return SoftwareFolder::kAbsent;
  folder[size] = '\0';
  return folder[0] ? SoftwareFolder::kFound : SoftwareFolder::kAbsent;
}

// True when `folder` (ending with a separator) holds the ini file.
bool HoldsIniFile(const char* folder) {
  char ini[MAX_PATH];
  return FormatResource(ini, IDS_INI_SOURCE, folder) && _access(ini, 0) == 0;
}

// The folder of the two files installed with the program (KRV_SETUP_FILES_FROM_OWN_DIR from
// the program's own folder), with a trailing separator; false when it holds no ini file.
bool InstalledFilesFolder(char (&folder)[MAX_PATH]) {
  char program[MAX_PATH];
  DWORD length = GetModuleFileName(nullptr, program, MAX_PATH);
  char* separator = length > 0 && length < MAX_PATH ? std::strrchr(program, kSeparator[0]) : nullptr;
  if (!separator) return false;
  *separator = '\0';
  return Format(folder, "%s%s%s%s", program, kSeparator, KRV_SETUP_FILES_FROM_OWN_DIR,
                kSeparator) &&
         HoldsIniFile(folder);
}

// Copies one file with overwriting; a read-only target is made writable and the copy tried
// once more, and the copy itself never stays read-only. False when both attempts failed.
bool CopyInstallFile(const char* source, const char* target) {
  if (!CopyFile(source, target, FALSE)) {
    DWORD attributes = GetFileAttributes(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributes(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!CopyFile(source, target, FALSE)) return false;
  }
  DWORD attributes = GetFileAttributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributes(target, attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return true;
}

// Copies the file named by `sourceId` in the source folder to `targetId` in the target folder;
// `failureId` is the message when that fails.
bool CopyOne(HWND owner, UINT sourceId, UINT targetId, UINT failureId, const char* sourceFolder,
             const char* targetFolder) {
  char source[MAX_PATH];
  char target[MAX_PATH];
  if (!FormatResource(source, sourceId, sourceFolder) ||
      !FormatResource(target, targetId, targetFolder)) {
    ShowError(owner, kPathTooLong);
    return false;
  }
  if (!CopyInstallFile(source, target)) {
    ShowError(owner, failureId);
    return false;
  }
  return true;
}

// Starts the manager on the copied ini file and waits until it has exited. A double quote in
// the folder could not be told apart from the quotes around the arguments, so such a manager
// cannot be started, and that ends the installation quietly, as any manager that cannot start.
void RunApplicationManager(const char* softwareFolder, const char* targetFolder) {
  char iniFile[MAX_PATH];
  // Both paths fit their buffers, so the line fits this one.
  char commandLine[3 * MAX_PATH];
  if (std::strchr(softwareFolder, '"') || !FormatResource(iniFile, IDS_INI_TARGET, targetFolder) ||
      !FormatResource(commandLine, IDS_APPMGR_COMMAND, softwareFolder,
                      SeparatorUnlessPresent(softwareFolder), iniFile)) {
    return;
  }
  STARTUPINFO startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcess(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    return;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
}

}  // namespace

bool Install(HWND owner) {
  // The synchronisation software's folder.
  char softwareFolder[MAX_PATH] = "";
  switch (ReadSoftwareFolder(softwareFolder)) {
    case SoftwareFolder::kAbsent:
      return true;
    case SoftwareFolder::kTooLong:
      ShowError(owner, kPathTooLong);
      return false;
    case SoftwareFolder::kFound:
      break;
  }

  // Its subfolder, which must still fit once it gets its trailing separator below.
  char subfolder[MAX_PATH];
  LoadString(nullptr, IDS_TARGET_FOLDER, subfolder, sizeof subfolder);
  char targetFolder[MAX_PATH];
  if (!Format(targetFolder, "%s%s%s", softwareFolder, SeparatorUnlessPresent(softwareFolder),
              subfolder) ||
      std::strlen(targetFolder) + 2 > sizeof targetFolder) {
    ShowError(owner, kPathTooLong);
    return false;
  }

  // Only this last level is created.
  if (_access(targetFolder, 0) != 0 && _mkdir(targetFolder) != 0) {
    ShowError(owner, kCannotCreateFolder);
    return false;
  }

  // Both folders end with a separator from here on.
  if (!EndsWithSeparator(targetFolder)) std::strcat(targetFolder, kSeparator);
  char sourceFolder[MAX_PATH];
  DWORD length = GetCurrentDirectory(MAX_PATH, sourceFolder);
  if (length == 0) {
    ShowError(owner, IDS_INI_FAILED);
    return false;
  }
  if (length + 2 > MAX_PATH) {
    ShowError(owner, kPathTooLong);
    return false;
  }
  if (!EndsWithSeparator(sourceFolder)) std::strcat(sourceFolder, kSeparator);
  // Started anywhere but in the folder of its files, an installed setup takes the ones installed
  // with it; without those it goes on with the current folder and reports the missing ini file.
  if (char installed[MAX_PATH]; !HoldsIniFile(sourceFolder) && InstalledFilesFolder(installed)) {
    std::strcpy(sourceFolder, installed);
  }

  // The ini file first: without it the cabinet is not copied.
  if (!CopyOne(owner, IDS_INI_SOURCE, IDS_INI_TARGET, IDS_INI_FAILED, sourceFolder, targetFolder) ||
      !CopyOne(owner, IDS_CAB_SOURCE, IDS_CAB_TARGET, IDS_CAB_FAILED, sourceFolder, targetFolder)) {
    return false;
  }

  RunApplicationManager(softwareFolder, targetFolder);
  return true;
}
