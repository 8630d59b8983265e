/*
 * Formats a ReadError for messages and for debugging, choosing the form by its kind, so the fields
 * of the other kind are not shown.
 */
#include "reader/read_error.h"

#include <fmt/format.h>

#include <ostream>

#include "text/debug_text.h"

namespace bs {

std::string display_read_error(const ReadError& error) {
  if (error.kind == ReadError::Kind::Unplausibel) return fmt::format("Unplausibler Wert: {}", error.text);
  return fmt::format("Daten enden vorzeitig bei Offset {} (brauche {}, habe {})", error.offset, error.brauche,
                     error.habe);
}

std::string debug_read_error(const ReadError& error) {
  if (error.kind == ReadError::Kind::Unplausibel) return fmt::format("Unplausibel({})", debug_quoted(error.text));
  return fmt::format("Ende {{ offset: {}, brauche: {}, habe: {} }}", error.offset, error.brauche, error.habe);
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ReadError.
void PrintTo(const ReadError& error, std::ostream* os) { *os << debug_read_error(error); }

}  // namespace bs
