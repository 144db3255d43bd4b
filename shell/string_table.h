// The interface texts: one text per section/key pair, filled once at start from the
// US-English STRING_DATA table and then overlaid, key by key, with the table of the
// interface language. The tables use the configuration format (shell/config_reader.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config_reader.h"

namespace velmora {

// The texts in the order they are read, section by section. Named section, then key.
enum class Text : std::size_t {
  // [update]
  kUpdateTitle,
  kUpdateLine1,
  kUpdateLine2,
  kUpdateYes,
  kUpdateNo,
  // [connection]
  kConnectionTitle,
  kConnectionLine1,
  kConnectionLine2,
  kConnectionOk,
  // [scanner]
  kScannerWindowTitle,
  kScannerCopyrightText,
  kScannerCopyrightUrl,
  kScannerWebsiteUrl,
  kScannerHelp,
  kScannerAttention1,
  kScannerAttention2,
  kScannerProcessesScanned,
  kScannerTracesScanned,
  kScannerObjectsDetected,
  kScannerScanning,
  kScannerFinished,
  kScannerSaveLog,
  kScannerDiagnosis,
  kScannerDetails,
  kScannerViewDetails,
  kScannerFile1,
  kScannerFile2,
  kScannerTrace1,
  kScannerTrace2,
  kScannerRiskHigh,
  kScannerRiskMedium,
  kScannerRiskLow,
  kScannerRiskUnknown,
  kScannerInfoInfected,
  kScannerInfoInfectedNoCleaning,
  kScannerInfoClean,
  kScannerNext,
  kScannerPrevious,
  kScannerOnlineLookup,
  kScannerStart,
  kScannerLicenseAgreement,
  kScannerBuyNow,
  kScannerCleanInfections,
  kScannerBusyElsewhere,  // message box: another copy scans or cleans, so this one may not
  kScannerExcluded,       // the results list's note after a location an exclusion rule covers
  // [exit]
  kExitBuy,
  kExitBuyDetails,
  kExitContinue,
  kExitContinueDetails,
  kExitRescan,
  kExitRescanDetails,
  kExitExit,
  kExitExitDetails,
  kExitNext,
  // [cleaningDialog]
  kCleaningDialogCleanedAll,
  kCleaningDialogCleanedAllTitle,
  kCleaningDialogQuarantineSaved,  // %s the quarantine folder, %s the run id
  // [systemRestore]
  kSystemRestoreTitle,
  kSystemRestoreQuestion,  // key SystemRestore
  kSystemRestoreDisabledTitle,
  kSystemRestoreDisabled,
  kSystemRestoreErrorTitle,
  kSystemRestoreError,
  kSystemRestorePointName,
  kSystemRestoreInProgress,
  // [log]
  kLogTitle,
  kLogLastUpdate,
  kLogScanSettings,
  kLogScanType,
  kLogObjects,
  kLogCleaning,
  kLogScanStart,
  kLogDetected,
  kLogScanned,
  kLogFiles,
  kLogTraces,
  kLogCookies,
  kLogProcesses,
  kLogFound,
  kLogRegistryKeys,
  kLogScanEnd,
  kLogScanTime,
  kLogProtected,   // after a location the cleaning may not touch
  kLogSaveFailed,  // message box: the chosen target could not be written
  kLogFileType,    // the save dialog's filter of log files, "Log File (*.log)"
  kLogAllFiles,    // and of every file, "All Files (*.*)"
  kLogCleaningOn,  // the settings line after a cleaning run
  kLogRemoved,     // notes after a location: what the cleaning made of it
  kLogScheduled,
  kLogLeft,
  kLogExcludedHeading,  // over the locations the exclusion rules cover
  kLogExcludedNote,     // after each of them, with the rule
  kCount
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::kCount);

struct TextKey {
  std::u16string_view section;
  std::u16string_view key;
};

// The section and key of every text, indexed by Text.
extern const std::array<TextKey, kTextCount> kTextKeys;

class StringTable {
 public:
  const std::u16string& operator[](Text id) const { return texts_[static_cast<std::size_t>(id)]; }
  std::u16string& operator[](Text id) { return texts_[static_cast<std::size_t>(id)]; }

 private:
  std::array<std::u16string, kTextCount> texts_;
};

// Reads one value of a table: the first line at or after the section's header whose key
// matches (sections and keys compare with A-Z folded), with the escapes of the format and no
// length limit. Returns the number of units stored in `out`; 0 with `out` untouched when the
// key is not found; a found empty value clears `out` and returns 0.
std::size_t ReadTableString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view text, std::u16string& out);

// Reads every text of the table that the text holds; the others keep their value.
void ReadStringTable(std::u16string_view text, StringTable& table);

// A STRING_DATA resource: its name and the last language reported for it.
struct LanguageTable {
  std::u16string name;
  std::uint16_t language = 0;
};

// The platform's STRING_DATA resources.
class StringTableResources {
 public:
  virtual ~StringTableResources() = default;
  // Every table in enumeration order.
  virtual std::vector<LanguageTable> ListTables() = 0;
  // The table's text; empty when it cannot be loaded.
  virtual Utf16Text LoadTable(std::u16string_view name) = 0;
};

inline constexpr std::u16string_view kEnglishTableName = u"IDR_EN_US_STRINGS";

inline std::uint16_t PrimaryLanguage(std::uint16_t language) { return language & 0x3FF; }

// The table for a language: the first whose language equals it, else the first whose primary
// language (low 10 bits) equals its primary language. Null when there is none.
const LanguageTable* ChooseLanguageTable(const std::vector<LanguageTable>& tables,
                                         std::uint16_t language);

// Copies the chosen table's name into `name` (left untouched on failure); true when found.
bool FindLanguageTable(StringTableResources& resources, std::uint16_t language,
                       std::u16string& name);

// The US-English table first, then, unless the language is an English one, the table of the
// language over it: a key the second table lacks keeps its English text.
void LoadStringTables(StringTableResources& resources, std::uint16_t uiLanguage,
                      StringTable& table);

}  // namespace velmora
