#include "clean/restore_point_win32.h"

#include <windows.h>

#include <aclapi.h>
#include <objbase.h>
#include <srrestoreptapi.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/wide_text_win32.h"

namespace velmora {

namespace {

constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND;
constexpr UINT kPromptStyle = MB_OKCANCEL | MB_ICONERROR | MB_SETFOREGROUND;

// Owned by a window, a box keeps that window disabled while it is open; without one, all the
// windows of the asking thread.
int Show(HWND owner, std::u16string_view text, std::u16string_view title, UINT style) {
  return MessageBoxW(owner, ToWide(text).c_str(), ToWide(title).c_str(),
                     owner != nullptr ? style : style | MB_TASKMODAL);
}

class WindowsRestorePointPlatform final : public RestorePointPlatform {
 public:
  // `firstAnswer`: the question was asked before, and this is what the user said.
  WindowsRestorePointPlatform(const RestorePointTexts& texts, std::optional<bool> firstAnswer,
                              HWND owner)
      : texts_(texts), firstAnswer_(firstAnswer), owner_(owner) {}

  bool LoadClient() override {
    client_ = LoadLibraryW(L"srclient.dll");
    return client_ != nullptr;
  }
  void FreeClient() override {
    if (client_ != nullptr) FreeLibrary(client_);
    client_ = nullptr;
    setRestorePoint_ = nullptr;
  }
  bool HasSetRestorePoint() override {
    setRestorePoint_ = reinterpret_cast<SetRestorePointFunction>(
        reinterpret_cast<void*>(GetProcAddress(client_, "SRSetRestorePointW")));
    return setRestorePoint_ != nullptr;
  }
  bool Ask(RestorePrompt prompt) override {
    switch (prompt) {
      case RestorePrompt::kQuestion:
        if (firstAnswer_) {
          const bool answer = *firstAnswer_;
          firstAnswer_.reset();
          return answer;
        }
        return Show(owner_, texts_.question, texts_.questionTitle, kQuestionStyle) == IDYES;
      case RestorePrompt::kDisabled:
        return Show(owner_, texts_.disabled, texts_.disabledTitle, kPromptStyle) == IDOK;
      case RestorePrompt::kError:
        return Show(owner_, texts_.error, texts_.errorTitle, kPromptStyle) == IDOK;
    }
    return false;
  }
  bool BeginRestorePoint(std::u16string_view description, std::uint32_t& status,
                         std::int64_t& sequence) override {
    RESTOREPOINTINFOW request = {};
    request.dwEventType = BEGIN_SYSTEM_CHANGE;
    request.dwRestorePtType = APPLICATION_INSTALL;
    request.llSequenceNumber = 0;
    const std::size_t units = std::min<std::size_t>(description.size(), MAX_DESC_W - 1);
    std::memcpy(request.szDescription, description.data(), units * sizeof(wchar_t));
    STATEMGRSTATUS answer = {};
    const bool made = setRestorePoint_(&request, &answer) != FALSE;
    status = answer.nStatus;
    sequence = answer.llSequenceNumber;
    if (made) description_ = std::wstring(request.szDescription);
    return made;
  }
  void EndRestorePoint(std::int64_t sequence) override {
    RESTOREPOINTINFOW request = {};
    request.dwEventType = END_SYSTEM_CHANGE;
    request.dwRestorePtType = APPLICATION_INSTALL;
    request.llSequenceNumber = sequence;
    const std::size_t units = std::min<std::size_t>(description_.size(), MAX_DESC_W - 1);
    std::memcpy(request.szDescription, description_.data(), units * sizeof(wchar_t));
    STATEMGRSTATUS answer = {};
    setRestorePoint_(&request, &answer);
  }

 private:
  using SetRestorePointFunction = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);

  const RestorePointTexts& texts_;
  std::optional<bool> firstAnswer_;
  HWND owner_;
  HMODULE client_ = nullptr;
  SetRestorePointFunction setRestorePoint_ = nullptr;
  std::wstring description_;
};

// The Windows calls without the prompts: every prompt is answered the way that goes on with
// the cleaning, and "disabled" is answered Cancel, which goes on without asking again.
class UnattendedRestorePointPlatform final : public RestorePointPlatform {
 public:
  UnattendedRestorePointPlatform() : windows_(kNoTexts, std::nullopt, nullptr) {}
  bool LoadClient() override { return windows_.LoadClient(); }
  void FreeClient() override { windows_.FreeClient(); }
  bool HasSetRestorePoint() override { return windows_.HasSetRestorePoint(); }
  bool Ask(RestorePrompt prompt) override { return prompt != RestorePrompt::kDisabled; }
  bool BeginRestorePoint(std::u16string_view description, std::uint32_t& status,
                         std::int64_t& sequence) override {
    made_ = windows_.BeginRestorePoint(description, status, sequence);
    return made_;
  }
  void EndRestorePoint(std::int64_t sequence) override { windows_.EndRestorePoint(sequence); }
  bool Made() const { return made_; }

 private:
  static inline const RestorePointTexts kNoTexts{};
  WindowsRestorePointPlatform windows_;
  bool made_ = false;
};

}  // namespace

bool InitializeRestoreComSecurity() {
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;

  // Administrators, Local Service, Network Service, Self, Local System.
  const WELL_KNOWN_SID_TYPE kinds[] = {WinBuiltinAdministratorsSid, WinLocalServiceSid,
                                       WinNetworkServiceSid, WinSelfSid, WinLocalSystemSid};
  constexpr DWORD kSidBytes = 72;
  alignas(void*) BYTE sids[5][kSidBytes];
  EXPLICIT_ACCESSW entries[5] = {};
  for (int i = 0; i < 5; ++i) {
    DWORD size = kSidBytes;
    if (!CreateWellKnownSid(kinds[i], nullptr, sids[i], &size)) return false;
    entries[i].grfAccessPermissions = COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL;
    entries[i].grfAccessMode = SET_ACCESS;
    entries[i].grfInheritance = NO_INHERITANCE;
    entries[i].Trustee.pMultipleTrustee = nullptr;
    entries[i].Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[i].Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    entries[i].Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids[i]);
  }
  PACL list = nullptr;
  if (SetEntriesInAclW(5, entries, nullptr, &list) != ERROR_SUCCESS) {
    if (list != nullptr) LocalFree(list);
    return false;
  }
  SetSecurityDescriptorOwner(&descriptor, sids[0], FALSE);
  SetSecurityDescriptorGroup(&descriptor, sids[0], FALSE);
  SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE);
  const HRESULT result = CoInitializeSecurity(
      &descriptor, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
      nullptr, EOAC_DISABLE_AAA | EOAC_NO_CUSTOM_MARSHAL, nullptr);
  LocalFree(list);
  return SUCCEEDED(result);
}

bool AskForRestorePoint(HWND owner, const RestorePointTexts& texts) {
  // The step asks only where there is a client to make the restore point with.
  const HMODULE client = LoadLibraryW(L"srclient.dll");
  if (client == nullptr) return false;
  FreeLibrary(client);
  return Show(owner, texts.question, texts.questionTitle, kQuestionStyle) == IDYES;
}

bool RunSystemRestorePoint(const RestorePointTexts& texts, bool firstAnswer, HWND owner) {
  OutputDebugStringW(L"SetSystemRestorePoint - pre sleep");
  OutputDebugStringW(L"SetSystemRestorePoint - post sleep");
  // The cleaning thread stays in the multithreaded apartment for the rest of its life.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  InitializeRestoreComSecurity();
  WindowsRestorePointPlatform platform(texts, firstAnswer, owner);
  return SystemRestorePoint(platform, texts.pointName);
}

bool RunUnattendedRestorePoint(std::u16string_view pointName) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  InitializeRestoreComSecurity();
  UnattendedRestorePointPlatform platform;
  SystemRestorePoint(platform, pointName);
  return platform.Made();
}

}  // namespace velmora
