// The CONFIG resource is copied, read and released again; only SkinConfig stays.
#include "shell/skin_config_win32.h"

#include <windows.h>

#include "base/date_time_text_win32.h"
#include "base/resource_text_win32.h"
#include "shell/interface_language_win32.h"

namespace velmora {

namespace {

SkinConfig& MutableSkinConfig() {
  static SkinConfig config;
  return config;
}

}  // namespace

const SkinConfig& SharedSkinConfig() { return MutableSkinConfig(); }

void LoadSkinConfig(HMODULE module) {
  const Utf16Text text = LoadTextResource(module, L"CONFIG", L"IDR_CONFIG");
  const LocaleDateTimeFormatter formatter(SharedInterfaceLanguage().uiLanguage);
  ReadSkinConfig(text.View(), formatter, MutableSkinConfig());
}

}  // namespace velmora
