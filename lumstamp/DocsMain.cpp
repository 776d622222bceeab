// Writes lumstamp's manual page and its bash and zsh completions, made from its option table, into
// the directory given: lumstamp.1, lumstamp.bash and _lumstamp.
#include <cstdio>
#include <string>

#include "lumstamp/OptionTable.h"

namespace {

bool WriteFile(const std::string& Path, const std::string& Text) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (!File) return false;
  const bool Written = std::fwrite(Text.data(), 1, Text.size(), File) == Text.size();
  return std::fclose(File) == 0 && Written;
}

}  // namespace

int main(int Count, char** Args) {
  if (Count != 2) {
    std::fputs("usage: lumstamp_docs_writer DIRECTORY\n", stderr);
    return 2;
  }
  const std::string Directory = std::string(Args[1]) + "/";
  const auto Table = lumstamp::OptionTable();
  const std::pair<const char*, std::string> Files[] = {{"lumstamp.1", lumstamp::ManPage(Table)},
                                                       {"lumstamp.bash", lumstamp::BashCompletion(Table)},
                                                       {"_lumstamp", lumstamp::ZshCompletion(Table)}};
  for (const auto& [Name, Text] : Files) {
    if (!WriteFile(Directory + Name, Text)) {
      std::fprintf(stderr, "lumstamp_docs_writer: cannot write %s%s\n", Directory.c_str(), Name);
      return 1;
    }
  }
  return 0;
}
