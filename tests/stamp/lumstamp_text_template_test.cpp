// --text's variables: the text parsed once (its faults usage errors), filled for each photo with
// its values or --missing's text, and the EXIF values as the variables show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumstamp/Options.h"
#include "lumstamp/PhotoFacts.h"
#include "lumstamp/Text.h"
#include "lumstamp/TextTemplate.h"

using namespace lumstamp;

namespace {

// A photo with a value for some fields.
TPhotoFacts Facts(const std::vector<std::pair<TField, std::string>>& Values) {
  TPhotoFacts F;
  // Each pair goes through Set, so a field given with an empty string, like Lens in the test
  // below, is still set, and the fill then treats it as missing.
  for (const auto& [Field, Value] : Values) F.Set(Field, Value);
  return F;
}

// One photo serves every case. Doubled braces stand for one literal brace. {index:0N} pads with
// zeros to N digits, and a width of 1 leaves 7 as it is. Lens is set but empty and Camera is never
// set, yet both take --missing's text alike.
TEST(TextTemplate, FillsEachVariableWithThePhotosValueAndKeepsTheRest) {
  const TPhotoFacts Photo = Facts({{TField::Name, "IMG_0042"}, {TField::Index, "7"}, {TField::Artist, "Ana"},
                                   {TField::Date, "2024-05-01"}, {TField::Lens, ""}});
  const struct {
    const char* Text;
    const char* Missing;
    const char* Filled;
  } Cases[] = {
      {"plain text", "", "plain text"},
      {"{name}", "", "IMG_0042"},
      {"\xC2\xA9 {artist}, {date}\r\n#{index}", "", "\xC2\xA9 Ana, 2024-05-01\r\n#7"},
      {"{artist}{artist}", "", "AnaAna"},
      {"{index:04}", "", "0007"},
      {"{index:01}", "", "7"},
      {"{index:012}", "", "000000000007"},
      {"{{name}} is {name}", "", "{name} is IMG_0042"},
      {"}}{{", "", "}{"},
      {"{{{name}}}", "", "{IMG_0042}"},
      // What the photo lacks, or has empty.
      {"by {copyright}.", "", "by ."},
      {"by {copyright}.", "unknown", "by unknown."},
      {"{lens}|{camera}", "-", "-|-"},
  };
  // Source must give back the text exactly as it was parsed, so the original stays available after
  // parsing.
  for (const auto& Case : Cases) {
    TTextTemplate Template;
    std::string Error;
    ASSERT_TRUE(Template.Parse(Case.Text, Error)) << Case.Text << ": " << Error;
    EXPECT_EQ(Template.Source(), Case.Text);
    EXPECT_EQ(Template.Fill(Photo, Case.Missing), Case.Filled) << Case.Text;
  }
}

// The template reuses one object for two parses, so the second Parse must replace what the first
// found rather than add to it.
TEST(TextTemplate, KnowsWhichVariablesItUses) {
  TTextTemplate Template;
  std::string Error;
  ASSERT_TRUE(Template.Parse("{{date}} by {artist}", Error));
  EXPECT_FALSE(Template.Fixed());
  EXPECT_TRUE(Template.Uses(TField::Artist));
  // The {date} inside doubled braces is literal text, not a use of the Date field.
  EXPECT_FALSE(Template.Uses(TField::Date));
  ASSERT_TRUE(Template.Parse("{{date}}", Error));
  EXPECT_TRUE(Template.Fixed());
  // A template with no variables is Fixed, and filling it ignores the missing text: "?" never
  // appears.
  EXPECT_EQ(Template.Fill(TPhotoFacts(), "?"), "{date}");
}

// Each fault must be refused, and the message must contain the given words. Names are matched
// exactly: case, empty braces and inner spaces are all unknown. A width must begin with 0: "4" is
// refused. As the cases show, 00, 0, 0x and 0123 are refused while 04 and 012 are accepted.
TEST(TextTemplate, FaultsAreUsageErrorsNamingThem) {
  const struct {
    const char* Text;
    const char* Says;
  } Cases[] = {
      {"{nmae}", "unknown variable {nmae}; the variables are {name}, {filename}, {dir}, {index}, {width}, {height}, "
                 "{date}, {time}, {year}, {artist}, {copyright}, {camera}, {lens}, {exposure}, {aperture}, {iso} "
                 "and {focal} ({{ and }} are braces)"},
      {"{Name}", "unknown variable {Name}"},
      {"{}", "unknown variable {}"},
      {"{ name }", "unknown variable { name }"},
      {"open {name", "a { that is not closed"},
      {"{name {date}", "a { that is not closed"},
      {"trailing {", "a { that is not closed"},
      {"a } alone", "a } that closes nothing"},
      {"{name}}", "a } that closes nothing"},
      {"{date:04}", "{date:04}: only {index} takes a width, written as {index:04}"},
      {"{index:4}", "{index:4}: only {index} takes a width"},
      {"{index:00}", "{index:00}: only {index}"},
      {"{index:0}", "{index:0}: only {index}"},
      {"{index:0x}", "{index:0x}: only {index}"},
      {"{index:0123}", "{index:0123}: only {index}"},
  };
  for (const auto& Case : Cases) {
    TTextTemplate Template;
    std::string Error;
    // Only a substring is checked, so the unknown-variable message may say more after the list.
    EXPECT_FALSE(Template.Parse(Case.Text, Error)) << Case.Text;
    EXPECT_NE(Error.find(Case.Says), std::string::npos) << Case.Text << ": " << Error;
  }
}

// On the command line: parsed once, a fault exits before any work; --missing is its own option.
TEST(TextTemplate, TheCommandLineParsesItAndTakesMissing) {
  // The argument holds a backslash and an n. The parsed template fills it as CR LF, and the
  // missing {name} takes --missing's "n/a".
  TStampOptions O;
  std::string Error;
  ASSERT_EQ(ParseCommandLine({"--text", "{name}\\n{index:03}", "--missing", "n/a", "a.jpg", "-o", "b.jpg"}, O, Error),
            TParseResult::Run)
      << Error;
  EXPECT_EQ(O.Missing, "n/a");
  // Index "5" with width 03 gives "005".
  EXPECT_EQ(O.Text.Fill(Facts({{TField::Index, "5"}}), O.Missing), "n/a\r\n005");
  TStampOptions Bad;
  EXPECT_EQ(ParseCommandLine({"--text", "{when}", "a.jpg", "-o", "b.jpg"}, Bad, Error), TParseResult::UsageError);
  EXPECT_NE(Error.find("--text names an unknown variable {when}"), std::string::npos) << Error;
  // A --missing value that is not valid UTF-8, here a lone 0xFF byte, is a usage error.
  EXPECT_EQ(ParseCommandLine({"--text", "x", "--missing", "\xFF", "a.jpg", "-o", "b.jpg"}, Bad, Error),
            TParseResult::UsageError);
  EXPECT_NE(Error.find("--missing takes a text in UTF-8"), std::string::npos) << Error;
}

// A filled text too long is cut by characters as they are drawn: never inside a UTF-8 sequence
// or between the CR and LF of a line break.
TEST(TextTemplate, ATextIsCutByCharactersAsTheyAreDrawn) {
  // Count is how many characters to keep, and Characters is the whole text's count. A CR LF pair
  // counts as one character: "ab\r\ncd" counts 5, so keeping 3 ends after the line break, and
  // keeping 2 stops before it.
  const struct {
    const char* Text;
    size_t Count;
    size_t Characters;
    const char* First;
  } Cases[] = {
      {"abcdef", 3, 6, "abc"},
      {"ab\r\ncd", 3, 5, "ab\r\n"},
      {"ab\r\ncd", 2, 5, "ab"},
      {"a\rb\nc", 3, 5, "a\rb"},  // a lone CR or LF is a character
      {"\xC3\xA9t\xC3\xA9", 2, 3, "\xC3\xA9t"},
      {"\xF0\x9F\x98\x80x", 1, 2, "\xF0\x9F\x98\x80"},
      {"short", 10, 5, "short"},
      {"", 0, 0, ""},
  };
  // Asking for more characters than the text has gives back the whole text.
  for (const auto& Case : Cases) {
    EXPECT_EQ(CharacterCount(Case.Text), Case.Characters) << Case.Text;
    EXPECT_EQ(FirstCharacters(Case.Text, Case.Count), Case.First) << Case.Text;
  }
}

// An exposure within 1% of a fraction 1/N shows as that fraction after reducing: 4/1000 shows as
// 1/250, and 333/1000 (1/3.003) as 1/3. Anything else shows in seconds. A zero numerator or
// denominator gives an empty text.
TEST(PhotoFacts, ExifValuesReadAsCamerasShowThem) {
  using imagefile::TRational;
  const struct {
    TRational Time;
    const char* Shown;
  } Exposures[] = {
      {{1, 250}, "1/250 s"},
      {{10, 2500}, "1/250 s"},
      {{4, 1000}, "1/250 s"},
      {{1, 8000}, "1/8000 s"},
      {{333, 1000}, "1/3 s"},  // within 1% of a fraction: the fraction
      {{1, 2}, "1/2 s"},
      {{8, 10}, "0.8 s"},      // no fraction 1/N: in seconds
      {{3, 10}, "0.3 s"},
      {{15, 100}, "0.15 s"},
      {{1, 1}, "1 s"},
      {{2, 1}, "2 s"},
      {{25, 10}, "2.5 s"},
      {{30, 1}, "30 s"},
      {{0, 1}, ""},
      {{1, 0}, ""},
  };
  for (const auto& Case : Exposures)
    EXPECT_EQ(ExposureText(Case.Time), Case.Shown) << Case.Time.Numerator << "/" << Case.Time.Denominator;
  // One rational is read both as an f-number and as a focal length. Values show to one decimal
  // with a trailing .0 dropped: 350/10 gives 35, and 7099/100 (70.99) gives 71.
  const struct {
    TRational Value;
    const char* Aperture;
    const char* Focal;
  } Lengths[] = {
      {{56, 10}, "f/5.6", "5.6 mm"},
      {{8, 1}, "f/8", "8 mm"},
      {{14, 10}, "f/1.4", "1.4 mm"},
      {{28, 10}, "f/2.8", "2.8 mm"},
      {{11, 1}, "f/11", "11 mm"},
      {{43, 10}, "f/4.3", "4.3 mm"},
      {{350, 10}, "f/35", "35 mm"},
      {{7099, 100}, "f/71", "71 mm"},
      {{0, 1}, "", ""},
      {{1, 0}, "", ""},
  };
  for (const auto& Case : Lengths) {
    SCOPED_TRACE(std::to_string(Case.Value.Numerator) + "/" + std::to_string(Case.Value.Denominator));
    EXPECT_EQ(ApertureText(Case.Value), Case.Aperture);
    EXPECT_EQ(FocalText(Case.Value), Case.Focal);
  }
  EXPECT_EQ(IsoText(200), "ISO 200");
  EXPECT_EQ(IsoText(12800), "ISO 12800");
  // An ISO of 0 counts as having no value.
  EXPECT_EQ(IsoText(0), "");

  // The make is dropped when the model already begins with it, ignoring case: "samsung" before
  // "SAMSUNG SM-G991B". It is also dropped when the model begins with the make's first word
  // followed by a space, as with NIKON. For "Pentax Ricoh" the first word only begins "PentaxK1"
  // inside a word, so the make is kept.
  const struct {
    const char* Make;
    const char* Model;
    const char* Camera;
  } Cameras[] = {
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
      {"NIKON CORPORATION", "NIKON D850", "NIKON D850"},
      {"FUJIFILM", "X-T4", "FUJIFILM X-T4"},
      {"Apple", "iPhone 12", "Apple iPhone 12"},
      {"samsung", "SAMSUNG SM-G991B", "SAMSUNG SM-G991B"},
      {"Leica", "LeicaQ2", "LeicaQ2"},            // the whole make begins the model
      {"Pentax Ricoh", "PentaxK1", "Pentax Ricoh PentaxK1"},  // its first word only as a word
      {"", "X100V", "X100V"},
      {"Canon", "", "Canon"},
      {"", "", ""},
  };
  for (const auto& Case : Cameras) EXPECT_EQ(CameraText(Case.Make, Case.Model), Case.Camera) << Case.Make << " + " << Case.Model;

  // EXIF's colons in the date become dashes, and the time keeps hours and minutes. A T separator
  // is accepted. A missing time leaves only Time empty. Zeros, blanks, mixed separators or free
  // text empty all three fields.
  const struct {
    const char* Exif;
    const char* Date;
    const char* Time;
    const char* Year;
  } Dates[] = {
      {"2024:05:01 14:03:09", "2024-05-01", "14:03", "2024"},
      {"1999:12:31 23:59:59", "1999-12-31", "23:59", "1999"},
      {"2024-05-01T14:03:09", "2024-05-01", "14:03", "2024"},
      {"2024:05:01", "2024-05-01", "", "2024"},
      {"0000:00:00 00:00:00", "", "", ""},  // a camera whose clock was never set
      {"    :  :     :  :  ", "", "", ""},
      {"2024:05-01 14:03:09", "", "", ""},
      {"yesterday", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& Case : Dates) {
    EXPECT_EQ(DateText(Case.Exif), Case.Date) << Case.Exif;
    EXPECT_EQ(TimeText(Case.Exif), Case.Time) << Case.Exif;
    EXPECT_EQ(YearText(Case.Exif), Case.Year) << Case.Exif;
  }
}

// The index is passed as 41 and shows as "42". A bare file name gets "." as its directory, and a
// file at the root gets "/". Name drops only the last extension, and a name that begins with a dot
// stays whole. A byte that is not UTF-8 (0xE9, as in Latin-1) becomes its UTF-8 form.
TEST(PhotoFacts, TheInputGivesItsNameDirectoryPlaceAndSize) {
  const struct {
    const char* Input;
    const char* Dir;
    const char* FileName;
    const char* Name;
  } Cases[] = {
      {"shoot/day 1/IMG_0042.JPG", "shoot/day 1", "IMG_0042.JPG", "IMG_0042"},
      {"photo.tar.jpg", ".", "photo.tar.jpg", "photo.tar"},
      {"/abs/a.png", "/abs", "a.png", "a"},
      {"/a.png", "/", "a.png", "a"},
      {"dir/.hidden", "dir", ".hidden", ".hidden"},
      {"dir/noext", "dir", "noext", "noext"},
      {"caf\xE9.jpg", ".", "caf\xC3\xA9.jpg", "caf\xC3\xA9"},  // a Latin-1 name
  };
  for (const auto& Case : Cases) {
    TPhotoFacts F;
    AddInputFacts(Case.Input, 41, 3000, 2000, F);
    EXPECT_EQ(F.Values[size_t(TField::Dir)], Case.Dir) << Case.Input;
    EXPECT_EQ(F.Values[size_t(TField::FileName)], Case.FileName) << Case.Input;
    EXPECT_EQ(F.Values[size_t(TField::Name)], Case.Name) << Case.Input;
    EXPECT_EQ(F.Values[size_t(TField::Index)], "42") << Case.Input;
    EXPECT_EQ(F.Values[size_t(TField::Width)], "3000") << Case.Input;
    EXPECT_EQ(F.Values[size_t(TField::Height)], "2000") << Case.Input;
  }
}

TEST(PhotoFacts, ExifFieldsBecomeTheVariablesAndAnEmptyOneIsMissing) {
  imagefile::TExifFields Exif;
  Exif.DateTaken = "2024:05:01 14:03:09";
  Exif.Make = "SONY";
  Exif.Model = "ILCE-7M3";
  Exif.Artist = "Ana";
  Exif.ExposureTime = {1, 250};
  Exif.FNumber = {56, 10};
  Exif.FocalLength = {35, 1};
  Exif.Iso = 200;
  TPhotoFacts F;
  AddExifFacts(Exif, F);
  TTextTemplate Template;
  std::string Error;
  ASSERT_TRUE(Template.Parse("{date} {time} {year}|{artist}|{copyright}|{camera}|{lens}|{exposure} {aperture} {iso} {focal}",
                             Error));
  EXPECT_EQ(Template.Fill(F, "?"), "2024-05-01 14:03 2024|Ana|?|SONY ILCE-7M3|?|1/250 s f/5.6 ISO 200 35 mm");
}

}  // namespace
