// Whether start-up offers an update: the lookup service's build stamp against the date of the
// built-in data (LastUpdate).
#pragma once

#include <cstdint>

#include "lookup/lookup_answer.h"
#include "shell/skin_config.h"

namespace velmora {

// Both times as the platform's file times would order them: a time that is no valid date
// (all 0 after a rejected answer, say) counts as the earliest. True only when the service's
// stamp is strictly later, so an invalid stamp never offers anything.
bool IsUpdateOffered(const ServiceVersionStamp& service, const LastUpdateStamp& lastUpdate);

}  // namespace velmora
