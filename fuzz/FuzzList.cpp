// Fuzzes the reading of a list of inputs (--from FILE, or standard input): the NUL check of a list of
// lines, the names of both kinds of list (ForEachListName: LF and CR LF, a byte order mark, blank lines;
// NUL-separated), each kept in the compact input list (TInputList) and read back whole, and the test
// of an image extension a directory's files are taken by.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/InputCollector.h"
#include "batch/InputList.h"
#include "batch/ListFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The names of Content as a list of Format, kept and read back; the directory part of each name
// serves as where its result goes, as -r sets it.
void ReadList(std::string_view Content, batch::TListFormat Format) {
  batch::TInputList List;
  std::vector<std::string_view> Names;
  batch::ForEachListName(Content, Format, [&](std::string_view Name) {
    fuzz::Require(!Name.empty(), "a name is not empty");
    if (Format == batch::TListFormat::Lines)
      fuzz::Require(Name.find('\n') == std::string_view::npos, "a line's name holds no line end");
    batch::HasImageExtension(Name);
    const size_t Slash = Name.rfind('/');
    List.Add(Name, Slash == std::string_view::npos ? std::string_view() : Name.substr(0, Slash),
             batch::TInputProblem::None);
    Names.push_back(Name);
  });
  fuzz::Require(List.Size() == Names.size(), "every name is kept");
  for (size_t I = 0; I < Names.size(); ++I) {
    fuzz::Require(List.Input(I) == Names[I], "a name reads back as it was");
    const size_t Slash = Names[I].rfind('/');
    fuzz::Require(List.SubDir(I) == (Slash == std::string_view::npos ? std::string_view() : Names[I].substr(0, Slash)),
                  "a name's directory reads back as it was");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const fuzz::TInput Input(Data, Size);
  const std::string_view Content(reinterpret_cast<const char*>(Input.Data()), Input.Size());
  // A list of lines that holds a NUL is refused before its names are read.
  const size_t Line = batch::FirstLineWithNul(Content);
  fuzz::Require((Line == 0) == (Content.find('\0') == std::string_view::npos), "a NUL is found wherever it is");
  if (Line == 0) ReadList(Content, batch::TListFormat::Lines);
  ReadList(Content, batch::TListFormat::NulSeparated);
  return 0;
}
