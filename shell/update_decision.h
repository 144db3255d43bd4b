// Whether start-up offers an update: the lookup service's build stamp against the date of the
// built-in data (LastUpdate), and the download link the update prompt opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lookup/lookup_answer.h"
#include "shell/skin_config.h"

namespace velmora {

// Both times as the platform's file times would order them: a time that is no valid date
// (all 0 after a rejected answer, say) counts as the earliest. True only when the service's
// stamp is strictly later, so an invalid stamp never offers anything.
bool IsUpdateOffered(const ServiceVersionStamp& service, const LastUpdateStamp& lastUpdate);

// The redirect service's page link for the download of this scanner: `redirectAddress`, then
// "/?p=zephine&v=1.0&t=download_zephine&l=" and the link language (de-de for primary
// language 7, fr-fr for 12, otherwise en-us), then "&refer=" and `refer` when it is not empty.
std::u16string DownloadLink(std::u16string_view redirectAddress, std::uint16_t uiLanguage,
                            std::u16string_view refer);

}  // namespace velmora
