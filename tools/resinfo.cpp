// Prints what resources a program carries, for the tests:
//   resinfo PROGRAM.exe
// Lines: "manifest 1" when a manifest (type 24, id 1) is there, else "manifest 0", and
// "icon WxH BITS" for each image of the "OPAL" icon group. Exits 1 when the file cannot be read.
#include <windows.h>

#include <cstdio>

#pragma pack(push, 2)
struct TGroupIconEntry {
  BYTE Width, Height, Colors, Reserved;
  WORD Planes, BitCount;
  DWORD BytesInRes;
  WORD Id;
};
struct TGroupIconHeader {
  WORD Reserved, Type, Count;
};
#pragma pack(pop)

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HMODULE Module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!Module) return 1;
  std::printf("manifest %d\n", FindResourceA(Module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) ? 1 : 0);
  if (HRSRC Group = FindResourceA(Module, "OPAL", MAKEINTRESOURCEA(14))) {  // RT_GROUP_ICON
    auto* Header = static_cast<const TGroupIconHeader*>(LockResource(LoadResource(Module, Group)));
    auto* Entries = reinterpret_cast<const TGroupIconEntry*>(Header + 1);
    for (WORD I = 0; Header && I < Header->Count; ++I)
      std::printf("icon %dx%d %d\n", Entries[I].Width ? Entries[I].Width : 256,
                  Entries[I].Height ? Entries[I].Height : 256, Entries[I].BitCount);
  }
  FreeLibrary(Module);
  return 0;
}
