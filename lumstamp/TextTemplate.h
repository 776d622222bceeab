// The variables of --text: the text parsed once into literal parts and fields, then filled with
// each photo's values (PhotoFacts.h gathers them).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumstamp {

enum class TField : uint8_t {
  Name, FileName, Dir, Index, Width, Height, Date, Time, Year, Artist, Copyright, Camera, Lens, Exposure,
  Aperture, Iso, Focal,
};
inline constexpr size_t FieldCount = size_t(TField::Focal) + 1;

// Each field's name as --text writes it between braces, and what it holds, in TField's order.
struct TFieldInfo {
  const char* Name;
  const char* Help;
};
extern const std::array<TFieldInfo, FieldCount> Fields;

// One photo's values; a field it lacks has none.
struct TPhotoFacts {
  std::array<std::optional<std::string>, FieldCount> Values;
  void Set(TField Field, std::string Value) { Values[size_t(Field)] = std::move(Value); }
};

class TTextTemplate {
 public:
  // Reads Text (the --text escapes already resolved): {name} and the other fields, {index:0N}
  // padded with zeros to N digits, {{ and }} braces. False with Error naming the fault (an unknown
  // name, with the list of names; a brace left open or alone; a width on another field).
  bool Parse(std::string_view Text, std::string& Error);
  // The text as parsed, its variables and braces as written.
  const std::string& Source() const { return Source_; }

  bool Uses(TField Field) const;
  // Whether the text is the same for every photo.
  bool Fixed() const;

  // The text for one photo: a field it lacks (or that is empty) becomes Missing.
  std::string Fill(const TPhotoFacts& Facts, std::string_view Missing) const;

 private:
  struct TPart {
    std::string Literal;  // when not a field
    std::optional<TField> Field;
    uint8_t Digits = 0;  // {index:0N}'s N
  };
  std::vector<TPart> Parts_;
  std::string Source_;
};

}  // namespace lumstamp
