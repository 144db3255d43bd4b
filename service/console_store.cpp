// What both engines' console queries say the same way.
#include "service/console_store.h"

namespace velmora::service {

// ChangeVerdict accepts these same words, so a client can send back what it was shown.
std::string_view VerdictText(Verdict::Kind kind) {
  switch (kind) {
    case Verdict::kBad:
      return "bad";
    case Verdict::kAllowed:
      return "allowed";
    // Leaves the switch without a default, so compilers can warn about a kind added later.
    case Verdict::kNone:
      break;
  }
  return "none";
}

std::string AuditText(const Verdict& verdict) {
  return verdict.kind == Verdict::kBad ? "bad:" + verdict.name
                                       : std::string(VerdictText(verdict.kind));
}

// Returns one of three literals, never text from a request.
std::string_view UnknownOrderColumn(UnknownOrder order) {
  switch (order) {
    case UnknownOrder::kFirstSeen:
      return "first_seen";
    case UnknownOrder::kLastSeen:
      return "last_seen";
    case UnknownOrder::kTimesSeen:
      break;
  }
  return "times_seen";
}

}  // namespace velmora::service
