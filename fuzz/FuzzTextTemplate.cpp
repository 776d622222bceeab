// Fuzzes --text's way to the text drawn: the value checked and unescaped as the option parser does,
// parsed as a template (TTextTemplate: fields, {index:0N}, doubled braces), filled with one photo's
// facts (its name, and the fields of an EXIF block, both from the input too), and cut to the length
// the drawing takes. The input is the text, then after a NUL byte the photo's name, then after another
// the EXIF block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "imagefile/ExifFields.h"
#include "lumstamp/Options.h"
#include "lumstamp/PhotoFacts.h"
#include "lumstamp/Text.h"
#include "lumstamp/TextTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const fuzz::TInput Input(Data, Size);
  std::string_view Rest(reinterpret_cast<const char*>(Input.Data()), Input.Size());
  const auto Take = [&Rest] {
    const size_t End = Rest.find('\0');
    const std::string_view Part = Rest.substr(0, End);
    Rest.remove_prefix(End == std::string_view::npos ? Rest.size() : End + 1);
    return Part;
  };
  const std::string_view Value = Take(), Name = Take();

  // What the option parser takes: UTF-8, not empty, the escapes resolved.
  lumstamp::TText16 Wide;
  if (Value.empty() || !lumstamp::Utf8ToUtf16(Value, Wide)) return 0;
  const std::string Text = lumstamp::UnescapeText(Value);
  lumstamp::CharacterCount(Text);
  lumstamp::TTextTemplate Template;
  std::string Error;
  if (!Template.Parse(Text, Error)) {
    fuzz::Require(!Error.empty(), "a refused text says why");
    return 0;
  }
  lumstamp::TTextTemplate Again;
  fuzz::Require(Again.Parse(Template.Source(), Error), "the text as parsed parses again");

  // One photo's facts, filled in as StampFile does.
  lumstamp::TPhotoFacts Facts;
  if (!Template.Fixed()) {
    lumstamp::AddInputFacts(Name, 41, 4000, 3000, Facts);
    lumstamp::AddExifFacts(imagefile::ReadExifFields(reinterpret_cast<const uint8_t*>(Rest.data()), Rest.size()),
                           Facts);
  }
  const std::string Filled = Template.Fill(Facts, "?");
  fuzz::Require(Filled == Again.Fill(Facts, "?"), "the text as parsed fills alike");
  const size_t Length = lumstamp::CharacterCount(Filled);
  const size_t Limit = size_t(lumstamp::MaxTextLength);
  const std::string_view Drawn = lumstamp::FirstCharacters(Filled, Limit);
  fuzz::Require(lumstamp::CharacterCount(Drawn) == std::min(Length, Limit), "the text is cut at the limit");
  lumstamp::Utf8ToUtf16(Drawn, Wide);
  return 0;
}
