// Font aliases through fontconfig from the program's own file (native build) and the installed-family check.
#include "lumstamp/Fonts.h"

#include "lumstamp/Text.h"
#include "watermark/GdiPlusFlat.h"

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "lumstamp/BuildInfo.h"
#endif

namespace lumstamp {

#ifdef _WIN32

bool LoadFontAliases() { return true; }

bool FontFamilyInstalled(const std::string& Family) {
  TText16 Name;
  if (!Utf8ToUtf16(Family, Name)) return false;
  gdip::GpFontFamily* Found = nullptr;
  const gdip::GpStatus Status = gdip::GdipCreateFontFamilyFromName(Name.c_str(), nullptr, &Found);
  if (Found) gdip::GdipDeleteFontFamily(Found);
  return Status == gdip::Ok && Found;
}

#else

namespace {

// Our aliases alone, without the system's configuration: which families stand in for a name.
FcConfig* OwnAliases = nullptr;

// The directory of the running program (symbolic links resolved), or "" if it cannot be told.
std::string ProgramDirectory() {
  char Path[PATH_MAX];
  const ssize_t Length = readlink("/proc/self/exe", Path, sizeof Path - 1);
  if (Length <= 0) return {};
  const std::string Program(Path, static_cast<size_t>(Length));
  return Program.substr(0, Program.rfind('/'));
}

// Whether any installed font has Name as the value of Object (a family or a full name);
// fontconfig compares family names without regard to case and blanks.
bool AnyFontWith(const char* Object, const FcChar8* Name) {
  FcPattern* Pattern = FcPatternCreate();
  FcPatternAddString(Pattern, Object, Name);
  FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
  FcFontSet* Fonts = FcFontList(FcConfigGetCurrent(), Pattern, Objects);
  const bool Found = Fonts && Fonts->nfont > 0;
  if (Fonts) FcFontSetDestroy(Fonts);
  FcObjectSetDestroy(Objects);
  FcPatternDestroy(Pattern);
  return Found;
}

}  // namespace

std::string FontAliasesFile() {
  const std::string Directory = ProgramDirectory();
  if (Directory.empty()) return {};
  // Installed first: a build tree's layout never occurs under a prefix, nor the other way round.
  // The directory is the program's real one (no link in it), so "bin/.." may be shortened.
  const auto Under = [&](const char* Data) {
    return std::filesystem::path(Directory + "/" + Data + "/fonts.conf").lexically_normal().string();
  };
  const std::string Installed = Under(LUMSTAMP_INSTALLED_DATA), InBuildTree = Under(LUMSTAMP_BUILD_DATA);
  return access(Installed.c_str(), R_OK) != 0 && access(InBuildTree.c_str(), R_OK) == 0 ? InBuildTree : Installed;
}

bool LoadFontAliases() {
  const std::string Path = FontAliasesFile();
  const auto* File = reinterpret_cast<const FcChar8*>(Path.c_str());
  // Not complaining, fontconfig would also call a missing file loaded.
  if (access(Path.c_str(), R_OK) != 0 || !FcConfigParseAndLoad(FcConfigGetCurrent(), File, FcFalse)) return false;
  if (!OwnAliases) {
    OwnAliases = FcConfigCreate();
    FcConfigParseAndLoad(OwnAliases, File, FcFalse);
  }
  return true;
}

bool FontFamilyInstalled(const std::string& Family) {
  // Our aliases put the families that stand in for a name before it ("Lato Black" before "Arial
  // Black"); libgdiplus reports "Lato Black" as "Lato", so the check goes through fontconfig's own
  // names. A family after the name would be a fallback, which does not count.
  const auto* Name = reinterpret_cast<const FcChar8*>(Family.c_str());
  FcPattern* Pattern = FcPatternCreate();
  FcPatternAddString(Pattern, FC_FAMILY, Name);
  if (OwnAliases) FcConfigSubstitute(OwnAliases, Pattern, FcMatchPattern);
  bool Found = false;
  FcChar8* Candidate = nullptr;
  for (int I = 0; !Found && FcPatternGetString(Pattern, FC_FAMILY, I, &Candidate) == FcResultMatch; ++I) {
    Found = AnyFontWith(FC_FAMILY, Candidate) || AnyFontWith(FC_FULLNAME, Candidate);
    if (FcStrCmp(Candidate, Name) == 0) break;  // the name itself, as given
  }
  FcPatternDestroy(Pattern);
  return Found;
}

#endif

}  // namespace lumstamp
