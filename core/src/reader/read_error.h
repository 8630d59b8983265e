#pragma once
// The one error of every binary parser: a read that did not fit (`Ende`), or a value that was
// read but breaks a parser's bound (`Unplausibel`).

#include <cstdint>
#include <iosfwd>
#include <string>

namespace bs {

struct ReadError {
  enum class Kind : std::uint8_t { Ende, Unplausibel };

  Kind kind = Kind::Ende;
  // Ende: where the failed read began, how many bytes it needed, how many were left from
  // `offset` to the end of the buffer (0 when `offset` lies at or beyond the end).
  std::uint64_t offset = 0;
  std::uint64_t brauche = 0;
  std::uint64_t habe = 0;
  // Unplausibel: the parser's text naming the field and the value.
  std::string text;

  static ReadError ende(std::uint64_t offset, std::uint64_t brauche, std::uint64_t habe) {
    return {Kind::Ende, offset, brauche, habe, {}};
  }
  static ReadError unplausibel(std::string text) { return {Kind::Unplausibel, 0, 0, 0, std::move(text)}; }

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// "Daten enden vorzeitig bei Offset {} (brauche {}, habe {})" or "Unplausibler Wert: {}".
std::string display_read_error(const ReadError& error);

// Ende { offset: 20, brauche: 4, habe: 0 } or Unplausibel("Namenslaenge 2000"); some messages
// embed this form as it stands.
std::string debug_read_error(const ReadError& error);

// GoogleTest prints errors in their debugging form.
void PrintTo(const ReadError& error, std::ostream* os);

}  // namespace bs
