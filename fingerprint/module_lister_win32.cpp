// Writing, checking, running and removing the 64-bit module lister; reading its answer.
#include "fingerprint/module_lister_win32.h"

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/unique_handle_win32.h"

namespace velmora {

namespace {

constexpr DWORD kReadPiece = 64u << 10;

std::wstring RandomHex(std::size_t bytes) {
  std::uint8_t random[32] = {};
  if (bytes > sizeof random || BCryptGenRandom(nullptr, random, static_cast<ULONG>(bytes),
                                               BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return {};
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (std::size_t i = 0; i < bytes; ++i) {
    text += kDigits[random[i] >> 4];
    text += kDigits[random[i] & 15];
  }
  return text;
}

// Full control for this account and the administrators, nobody else, inherited by what is
// created inside; nothing inherited from the temporary folder above.
class PrivateFolderSecurity {
 public:
  bool Build() {
    UniqueKernelObject token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    user_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!user_ || !GetTokenInformation(token.Get(), TokenUser, user_.get(), size, &size))
      return false;
    const PSID userSid = reinterpret_cast<TOKEN_USER*>(user_.get())->User.Sid;
    DWORD adminsSize = sizeof admins_;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_, &adminsSize))
      return false;
    const DWORD aclSize = sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(userSid) +
                          GetLengthSid(admins_);
    acl_.reset(new (std::nothrow) std::uint8_t[aclSize]);
    if (!acl_) return false;
    PACL acl = reinterpret_cast<PACL>(acl_.get());
    constexpr DWORD kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, FILE_ALL_ACCESS, userSid) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, FILE_ALL_ACCESS, admins_) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return false;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
  }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

  // The folder as it now is on disk: a real folder, not a link, whose entries let nobody but
  // this account, the administrators and the system write into it. Some file systems (and
  // Wine) keep an access list of their own instead of the one given, so it is read back.
  bool Guards(const std::wstring& folder) {
    const UniqueFile handle(
        CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!handle || !GetFileInformationByHandle(handle.Get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
      return false;
    alignas(SID) std::uint8_t system[SECURITY_MAX_SID_SIZE] = {};
    DWORD systemSize = sizeof system;
    bool guarded =
        dacl != nullptr && CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize);
    constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    const PSID userSid = reinterpret_cast<TOKEN_USER*>(user_.get())->User.Sid;
    for (DWORD i = 0; guarded && i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace) || ace == nullptr) {
        guarded = false;
        break;
      }
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
      // Any other kind of entry that could grant something is not understood here.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
        guarded = false;
        break;
      }
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      if ((allowed->Mask & kWriting) == 0) continue;
      const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      if (!EqualSid(sid, userSid) && !EqualSid(sid, admins_) && !EqualSid(sid, system))
        guarded = false;
    }
    LocalFree(descriptor);
    return guarded;
  }

 private:
  std::unique_ptr<std::uint8_t[]> user_;
  std::unique_ptr<std::uint8_t[]> acl_;
  alignas(SID) std::uint8_t admins_[SECURITY_MAX_SID_SIZE] = {};
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD piece = left < kReadPiece ? static_cast<DWORD>(left) : kReadPiece;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

// The whole file, read through `file` from its start, is exactly `image`.
bool MatchesImage(HANDLE file, std::span<const std::uint8_t> image) {
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size) || static_cast<unsigned long long>(size.QuadPart) != image.size())
    return false;
  std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[kReadPiece]);
  if (!piece) return false;
  std::size_t done = 0;
  while (done < image.size()) {
    const std::size_t left = image.size() - done;
    const DWORD want = left < kReadPiece ? static_cast<DWORD>(left) : kReadPiece;
    DWORD read = 0;
    if (!ReadFile(file, piece.get(), want, &read, nullptr) || read == 0) return false;
    if (std::memcmp(piece.get(), image.data() + done, read) != 0) return false;
    done += read;
  }
  return true;
}

// Starts `path` with two pipes: its standard input (the request) and output (the answer). The
// two inherited pipe ends are the only handles it gets.
bool StartWithPipes(const std::wstring& path, const std::wstring& arguments,
                    UniqueKernelObject& process, UniqueKernelObject& requestWrite,
                    UniqueKernelObject& answerRead) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  UniqueKernelObject requestRead;
  UniqueKernelObject answerWrite;
  // Room for the largest request, so that sending it never waits for the lister.
  if (!CreatePipe(requestRead.Receive(), requestWrite.Receive(), &inheritable,
                  static_cast<DWORD>(kMaxModuleListRequestSize)) ||
      !SetHandleInformation(requestWrite.Get(), HANDLE_FLAG_INHERIT, 0) ||
      !CreatePipe(answerRead.Receive(), answerWrite.Receive(), &inheritable, 0) ||
      !SetHandleInformation(answerRead.Get(), HANDLE_FLAG_INHERIT, 0))
    return false;
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::unique_ptr<std::uint8_t[]> listBytes(new (std::nothrow) std::uint8_t[listSize]);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.get());
  if (!listBytes || !InitializeProcThreadAttributeList(list, 1, 0, &listSize)) return false;
  HANDLE inherited[] = {requestRead.Get(), answerWrite.Get()};
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = requestRead.Get();
  startup.StartupInfo.hStdOutput = answerWrite.Get();
  startup.lpAttributeList = list;
  std::wstring command = L"\"" + path + L"\"" + arguments;
  PROCESS_INFORMATION started = {};
  const bool created = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                 inherited, sizeof inherited, nullptr, nullptr) &&
                       CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                      nullptr, &startup.StartupInfo, &started);
  DeleteProcThreadAttributeList(list);
  if (!created) return false;
  process.Reset(started.hProcess);
  CloseHandle(started.hThread);
  return true;
}

}  // namespace

std::span<const std::uint8_t> EmbeddedModuleLister() {
  HRSRC found = FindResourceW(nullptr, L"IDR_MODULE_LISTER", L"MODULE_LISTER");
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const DWORD size = SizeofResource(nullptr, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  return {static_cast<const std::uint8_t*>(bytes), size};
}

std::u16string ListerOutcomeText(ListerOutcome outcome) {
  switch (outcome) {
    case ListerOutcome::kListed:
      return u"64-bit modules: listed";
    case ListerOutcome::kNoImage:
      return u"64-bit modules: not listed, no lister in the program";
    case ListerOutcome::kNoFolder:
      return u"64-bit modules: not listed, no private folder for the lister";
    case ListerOutcome::kNoFile:
      return u"64-bit modules: not listed, the lister could not be written";
    case ListerOutcome::kChanged:
      return u"64-bit modules: not listed, the lister on disk is not the embedded one";
    case ListerOutcome::kNotStarted:
      return u"64-bit modules: not listed, the lister did not start";
    case ListerOutcome::kTimedOut:
      return u"64-bit modules: not listed, the lister did not answer in time";
    case ListerOutcome::kOversized:
      return u"64-bit modules: not listed, the lister's answer was too large";
    case ListerOutcome::kMalformed:
      return u"64-bit modules: not listed, the lister's answer was malformed";
  }
  return u"64-bit modules: not listed";
}

StartedModuleLister::StartedModuleLister(std::span<const std::uint8_t> image,
                                         const ListerTestHooks* hooks) {
  if (hooks != nullptr && hooks->deadlineMs != 0) deadlineMs_ = hooks->deadlineMs;
  startOutcome_ = Start(image, hooks);
  if (startOutcome_ != ListerOutcome::kListed) Remove();
}

StartedModuleLister::~StartedModuleLister() { Remove(); }

ListerOutcome StartedModuleLister::Start(std::span<const std::uint8_t> image,
                                         const ListerTestHooks* hooks) {
  if (image.empty()) return ListerOutcome::kNoImage;

  // A new folder: one that exists already, whoever made it, is not used.
  std::wstring folder;
  if (hooks != nullptr && !hooks->folder.empty()) {
    folder = hooks->folder;
  } else {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring name = RandomHex(16);
    if (length == 0 || length > MAX_PATH || name.empty()) return ListerOutcome::kNoFolder;
    folder = std::wstring(temp, length) + L"velmora-" + name;
  }
  PrivateFolderSecurity security;
  if (!security.Build() || !CreateDirectoryW(folder.c_str(), security.Attributes()))
    return ListerOutcome::kNoFolder;
  folder_ = folder;
  if (!security.Guards(folder)) return ListerOutcome::kNoFolder;
  if (hooks != nullptr && hooks->afterFolderCreated != nullptr) hooks->afterFolderCreated(folder);

  const std::wstring fileName = hooks != nullptr && !hooks->fileName.empty()
                                    ? hooks->fileName
                                    : L"lister-" + RandomHex(16) + L".exe";
  if (fileName.size() <= 4) return ListerOutcome::kNoFile;
  const std::wstring path = folder + L"\\" + fileName;
  {
    // Nobody may write or delete it while it is written; a name that exists is not used.
    UniqueFile written(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!written) return ListerOutcome::kNoFile;
    file_ = path;
    if (!WriteAll(written.Get(), image)) return ListerOutcome::kNoFile;
    if (hooks != nullptr && hooks->afterWrite != nullptr) hooks->afterWrite(written.Get());
  }
  // The image cannot be mapped while a handle with write access is open, so the file is
  // opened again for reading only, still sharing nothing but reading, and checked through that
  // handle: whatever happened in between is either seen here or blocked from here on, until
  // the process exists and its mapped image keeps the file from being changed.
  const UniqueFile held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held || !MatchesImage(held.Get(), image)) return ListerOutcome::kChanged;
  if (hooks != nullptr && hooks->beforeStart != nullptr) hooks->beforeStart();
  const std::wstring arguments =
      hooks != nullptr && !hooks->arguments.empty() ? L" " + hooks->arguments : L"";
  if (!StartWithPipes(path, arguments, process_, requestWrite_, answerRead_))
    return ListerOutcome::kNotStarted;
  return ListerOutcome::kListed;
}

void StartedModuleLister::Remove() {
  if (process_) {
    requestWrite_.Reset();
    answerRead_.Reset();
    TerminateProcess(process_.Get(), 1);
    // Its image must be unmapped before the file can be deleted.
    WaitForSingleObject(process_.Get(), 2000);
    process_.Reset();
  }
  if (!file_.empty() && !DeleteFileW(file_.c_str()))
    MoveFileExW(file_.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  if (!folder_.empty() && !RemoveDirectoryW(folder_.c_str()))
    MoveFileExW(folder_.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  file_.clear();
  folder_.clear();
}

ListerResult StartedModuleLister::List(std::span<const std::uint32_t> processIds) {
  ListerResult result;
  result.outcome = startOutcome_;
  if (!process_) {
    if (result.outcome == ListerOutcome::kListed) result.outcome = ListerOutcome::kNotStarted;
    return result;
  }
  // The lister itself is no process of the machine's: its modules are the scanner's own
  // doing, and its file is gone once it ends.
  const DWORD listerId = GetProcessId(process_.Get());
  std::vector<std::uint32_t> asked;
  for (const std::uint32_t id : processIds) {
    if (id != listerId && asked.size() < kMaxListedProcesses) asked.push_back(id);
  }
  const std::vector<std::uint8_t> request = ModuleListRequest(asked);
  // The pipe has room for the whole request, so this does not wait for the lister.
  const bool sent = WriteAll(requestWrite_.Get(), request);
  requestWrite_.Reset();

  std::vector<std::uint8_t> answer;
  const ULONGLONG deadline = GetTickCount64() + deadlineMs_;
  std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[kReadPiece]);
  bool ended = false;
  result.outcome = sent ? ListerOutcome::kTimedOut : ListerOutcome::kMalformed;
  while (sent && piece && GetTickCount64() < deadline) {
    DWORD available = 0;
    if (!PeekNamedPipe(answerRead_.Get(), nullptr, 0, nullptr, &available, nullptr)) {
      // Broken pipe: the lister (and anything that inherited its end) has gone.
      ended = true;
      break;
    }
    if (available == 0) {
      WaitForSingleObject(process_.Get(), 1);
      continue;
    }
    if (answer.size() + available > kMaxModuleListAnswerSize) {
      result.outcome = ListerOutcome::kOversized;
      break;
    }
    DWORD read = 0;
    if (!ReadFile(answerRead_.Get(), piece.get(), available < kReadPiece ? available : kReadPiece,
                  &read, nullptr))
      break;
    answer.insert(answer.end(), piece.get(), piece.get() + read);
  }
  if (ended) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    DWORD exitCode = 1;
    result.outcome = ListerOutcome::kMalformed;
    if (WaitForSingleObject(process_.Get(), left) != WAIT_OBJECT_0) {
      result.outcome = ListerOutcome::kTimedOut;
    } else if (GetExitCodeProcess(process_.Get(), &exitCode) && exitCode == 0) {
      if (auto lists = ReadModuleListAnswer(answer, asked)) {
        result.outcome = ListerOutcome::kListed;
        result.lists = std::move(*lists);
      }
    }
  }
  Remove();
  return result;
}

ListerResult RunModuleLister(std::span<const std::uint8_t> image,
                             std::span<const std::uint32_t> processIds,
                             const ListerTestHooks* hooks) {
  StartedModuleLister lister(image, hooks);
  return lister.List(processIds);
}

}  // namespace velmora
