// Font aliases through fontconfig (native build) and the installed-family check.
#include "lumstamp/Fonts.h"

#include "lumstamp/Text.h"
#include "watermark/GdiPlusFlat.h"

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

namespace lumstamp {

namespace {

// The families the native program maps, as the Windows build's Wine prefix does.
const struct {
  const char* Family;
  const char* Replacement;
} Aliases[] = {{"Arial Black", "Lato Black"}};

}  // namespace

#ifdef _WIN32

void LoadFontAliases() {}

bool FontFamilyInstalled(const std::string& Family) {
  TText16 Name;
  if (!Utf8ToUtf16(Family, Name)) return false;
  gdip::GpFontFamily* Found = nullptr;
  const gdip::GpStatus Status = gdip::GdipCreateFontFamilyFromName(Name.c_str(), nullptr, &Found);
  if (Found) gdip::GdipDeleteFontFamily(Found);
  return Status == gdip::Ok && Found;
}

#else

void LoadFontAliases() {
  std::string Config =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
  for (const auto& Alias : Aliases) {
    // binding="same": the replacement stands in for the family itself, not as a weak fallback.
    Config += std::string("<alias binding=\"same\"><family>") + Alias.Family + "</family><prefer><family>" +
              Alias.Replacement + "</family></prefer></alias>";
  }
  Config += "</fontconfig>";
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(Config.c_str()), FcTrue);
}

namespace {

// Whether any installed font has Name as the value of Object (a family or a full name);
// fontconfig compares family names without regard to case and blanks.
bool AnyFontWith(const char* Object, const std::string& Name) {
  FcPattern* Pattern = FcPatternCreate();
  FcPatternAddString(Pattern, Object, reinterpret_cast<const FcChar8*>(Name.c_str()));
  FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
  FcFontSet* Fonts = FcFontList(FcConfigGetCurrent(), Pattern, Objects);
  const bool Found = Fonts && Fonts->nfont > 0;
  if (Fonts) FcFontSetDestroy(Fonts);
  FcObjectSetDestroy(Objects);
  FcPatternDestroy(Pattern);
  return Found;
}

}  // namespace

bool FontFamilyInstalled(const std::string& Family) {
  // libgdiplus reports "Lato Black" as "Lato", so the check goes through fontconfig's own names.
  std::string Name = Family;
  for (const auto& Alias : Aliases)
    if (EqualsIgnoringCase(Name, Alias.Family)) Name = Alias.Replacement;
  return AnyFontWith(FC_FAMILY, Name) || AnyFontWith(FC_FULLNAME, Name);
}

#endif

}  // namespace lumstamp
