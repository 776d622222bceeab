// Parsing --text's variables once, and filling them for each photo.
#include "lumstamp/TextTemplate.h"

#include <string>

#include "lumstamp/Text.h"

namespace lumstamp {

// Indexed by TField, so the order must match the enum's. Parse finds names here and NameList lists
// them in error messages.
const std::array<TFieldInfo, FieldCount> Fields = {{
    {"name", "the input's file name without its extension"},
    {"filename", "the input's file name"},
    {"dir", "its directory as the input names it (. for none)"},
    {"index", "its position in the whole input list, from 1; {index:04} pads: 0001"},
    {"width", "the picture's width upright, in pixels"},
    {"height", "its height upright"},
    {"date", "the date taken (EXIF), as 2024-05-01"},
    {"time", "the time taken, as 14:03"},
    {"year", "the year taken"},
    {"artist", "the EXIF artist"},
    {"copyright", "the EXIF copyright"},
    {"camera", "the camera's make and model, as Canon EOS R5"},
    {"lens", "the lens model"},
    {"exposure", "the exposure time, as 1/250 s"},
    {"aperture", "the f-number, as f/5.6"},
    {"iso", "the sensitivity, as ISO 200"},
    {"focal", "the focal length, as 35 mm"},
}};

namespace {

std::string NameList() {
  std::string List;
  for (size_t I = 0; I < FieldCount; ++I)
    List += (I ? I + 1 == FieldCount ? " and {" : ", {" : "{") + std::string(Fields[I].Name) + "}";
  return List;
}

}  // namespace

// One left-to-right scan. Literal text gathers in Literal and is flushed as one part before each
// field and at the end, so Parts_ never holds an empty literal. Source_ is set before any check,
// so after a failure it holds the rejected text and Parts_ holds the parts read so far.
bool TTextTemplate::Parse(std::string_view Text, std::string& Error) {
  Parts_.clear();
  Source_ = Text;
  std::string Literal;
  const auto EndLiteral = [&] {
    if (!Literal.empty()) Parts_.push_back({std::move(Literal), std::nullopt, 0});
    // Clears Literal because std::move leaves it in an unspecified state.
    Literal.clear();
  };
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    // A doubled brace becomes one literal brace. This check comes before the lone "}" test so that
    // "}}" is not an error.
    if ((C == '{' || C == '}') && I + 1 < Text.size() && Text[I + 1] == C) {
      Literal += C;
      ++I;
      continue;
    }
    if (C == '}') {
      Error = "--text has a } that closes nothing (}} is a brace)";
      return false;
    }
    if (C != '{') {
      Literal += C;
      continue;
    }
    const size_t Close = Text.find('}', I + 1);
    const size_t Open = Text.find('{', I + 1);
    // A "{" before the next "}" means this brace is unclosed. Example: "{na{me}".
    if (Close == std::string_view::npos || Open < Close) {
      Error = "--text has a { that is not closed ({{ is a brace)";
      return false;
    }
    const std::string_view Inside = Text.substr(I + 1, Close - I - 1);
    const size_t Colon = Inside.find(':');
    // With no colon, substr(0, npos) takes the whole inside as the name.
    const std::string_view Name = Inside.substr(0, Colon);
    std::optional<TField> Field;
    for (size_t F = 0; F < FieldCount; ++F)
      if (Name == Fields[F].Name) Field = TField(F);
    if (!Field) {
      Error = "--text names an unknown variable {" + std::string(Inside) + "}; the variables are " + NameList() +
              " ({{ and }} are braces)";
      return false;
    }
    uint8_t Width = 0;
    if (Colon != std::string_view::npos) {
      const std::string_view Format = Inside.substr(Colon + 1);
      // Only index takes a width, written as "0" followed by one or two digits. "04" gives 4 and
      // "012" gives 12, while "4", "0" and "0004" fail.
      const bool Valid = *Field == TField::Index && Format.size() >= 2 && Format.size() <= 3 && Format[0] == '0' &&
                         IsDigits(Format.substr(1));
      if (Valid) Width = uint8_t(std::stoi(std::string(Format.substr(1))));
      // "00" passes the shape test but parses to width 0, so it is rejected here.
      if (!Valid || Width == 0) {
        Error = "--text: {" + std::string(Inside) +
                "}: only {index} takes a width, written as {index:04} (zeros to 4 digits)";
        return false;
      }
    }
    EndLiteral();
    Parts_.push_back({std::string(), Field, Width});
    I = Close;
  }
  EndLiteral();
  return true;
}

bool TTextTemplate::Uses(TField Field) const {
  for (const TPart& Part : Parts_)
    if (Part.Field == Field) return true;
  return false;
}

bool TTextTemplate::Fixed() const {
  for (const TPart& Part : Parts_)
    if (Part.Field) return false;
  return true;
}

std::string TTextTemplate::Fill(const TPhotoFacts& Facts, std::string_view Missing) const {
  std::string Text;
  for (const TPart& Part : Parts_) {
    if (!Part.Field) {
      Text += Part.Literal;
      continue;
    }
    const std::optional<std::string>& Value = Facts.Values[size_t(*Part.Field)];
    // A field with an empty value is treated like a missing one.
    if (!Value || Value->empty()) {
      Text += Missing;
      continue;
    }
    // Pads on the left with zeros, counting bytes. Example: value "7" with Digits 4 gives "0007",
    // and a longer value is kept whole.
    if (Value->size() < Part.Digits) Text.append(Part.Digits - Value->size(), '0');
    Text += *Value;
  }
  return Text;
}

}  // namespace lumstamp
