// The input list: list files, directories in name order, -r mirroring, shards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/InputCollector.h"
#include "batch/ListFile.h"
#include "batch/Shard.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace {

using batch::TListFormat;

std::vector<std::string> NamesOf(std::string_view Content, TListFormat Format) {
  std::vector<std::string> Names;
  batch::ForEachListName(Content, Format, [&](std::string_view Name) { Names.emplace_back(Name); });
  return Names;
}

// Each case lists the names expected in order. With Lines, a CR just before LF is dropped, spaces
// around a name are kept, lines that are empty or only spaces and tabs give no name, and a leading
// byte order mark is dropped. A CR not followed by LF stays inside the name. With NulSeparated,
// every byte between NULs is kept, an empty entry between two NULs gives no name, and a last name
// with no terminator is still returned.
TEST(BatchListFile, SplitsNamesAsWritten) {
  using namespace std::string_literals;
  struct TCase {
    const char* What;
    std::string Content;
    TListFormat Format;
    std::vector<std::string> Names;
  };
  // Contents that hold NULs use the s suffix, so the std::string keeps every byte after the first
  // NUL instead of ending there.
  const TCase Cases[] = {
      {"LF", "a.jpg\nb.jpg\n", TListFormat::Lines, {"a.jpg", "b.jpg"}},
      {"CR LF, spaces kept", "a.jpg\r\n b c.jpg \r\n", TListFormat::Lines, {"a.jpg", " b c.jpg "}},
      {"blank lines, no end", "\n\r\n \t\nlast.png", TListFormat::Lines, {"last.png"}},
      {"byte order mark, UTF-8",
       "\xEF\xBB\xBF\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg\n\xE5\x86\x99.png\n",
       TListFormat::Lines,
       {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", "\xE5\x86\x99.png"}},
      {"a lone CR stays", "a\rb.jpg\n", TListFormat::Lines, {"a\rb.jpg"}},
      {"NUL: every byte kept",
       "new\nline.jpg\0\0 x\r.jpg\0"s,
       TListFormat::NulSeparated,
       {"new\nline.jpg", " x\r.jpg"}},
      {"NUL: no end", "a.jpg\0b.jpg"s, TListFormat::NulSeparated, {"a.jpg", "b.jpg"}},
      {"empty", "", TListFormat::Lines, {}},
  };
  // What labels the failing case, since the same check runs for every row of the table.
  for (const TCase& Case : Cases) EXPECT_EQ(NamesOf(Case.Content, Case.Format), Case.Names) << Case.What;
}

// No file name holds a NUL: a list of lines that does is find -print0's, read without --null.
TEST(BatchListFile, FindsTheLineThatHoldsANul) {
  using namespace std::string_literals;
  const struct {
    std::string Content;
    size_t Line;
  } Cases[] = {
      {"a.jpg\nb.jpg\n", 0},
      {"", 0},
      {"a.jpg\0b.jpg\0"s, 1},
      {"a.jpg\r\n\nb.jpg\r\nc\0.jpg\n"s, 4},
      {"a.jpg\n\0"s, 2},
  };
  for (const auto& Case : Cases) EXPECT_EQ(batch::FirstLineWithNul(Case.Content), Case.Line) << Case.Content;
}

// The only valid form is decimal K/N with K < N. A sign, a leading space, trailing characters, a
// missing part and N of 0 are all refused. So is an index of twenty nines, which is more than
// uint64_t can hold. Index and Count are checked only for valid text, because nothing is expected
// of them after a refusal.
TEST(BatchShard, ReadsOnlyKOfN) {
  struct TCase {
    const char* Text;
    bool Valid;
    uint64_t Index, Count;
  };
  const TCase Cases[] = {{"0/1", true, 0, 1},
                         {"3/4", true, 3, 4},
                         {"4/4", false, 0, 0},
                         {"0/0", false, 0, 0},
                         {"-1/2", false, 0, 0},
                         {"1/2x", false, 0, 0},
                         {"1", false, 0, 0},
                         {"/2", false, 0, 0},
                         {"1/", false, 0, 0},
                         {" 1/2", false, 0, 0},
                         {"99999999999999999999/2", false, 0, 0}};
  for (const TCase& Case : Cases) {
    batch::TShard Shard;
    EXPECT_EQ(batch::ParseShard(Case.Text, Shard), Case.Valid) << Case.Text;
    if (Case.Valid) {
      EXPECT_EQ(Shard.Index, Case.Index) << Case.Text;
      EXPECT_EQ(Shard.Count, Case.Count) << Case.Text;
    }
  }
}

#ifndef _WIN32

// mkdtemp fills in the XXXXXX to make a new directory under /tmp. The destructor gives the user
// rwx on everything again before rm -rf. That restore is needed because one test sets a
// subdirectory to mode 0, which would otherwise stop its removal.
class TTempDir {
 public:
  TTempDir() {
    char Pattern[] = "/tmp/batch_test_XXXXXX";
    Path = mkdtemp(Pattern);
  }
  ~TTempDir() { std::system(("chmod -R u+rwx '" + Path + "' && rm -rf '" + Path + "'").c_str()); }
  // Name may contain slashes. Everything before the last '/' of the full path is created with
  // mkdir -p before the file is written. Content defaults to one byte. The full path is returned
  // so a caller can pass it on.
  std::string Put(const std::string& Name, const std::string& Content = "x") const {
    std::string Full = Path + "/" + Name;
    std::string Dir = Full.substr(0, Full.rfind('/'));
    std::system(("mkdir -p '" + Dir + "'").c_str());
    FILE* File = std::fopen(Full.c_str(), "wb");
    std::fwrite(Content.data(), 1, Content.size(), File);
    std::fclose(File);
    return Full;
  }
  std::string Path;
};

// One list position as owning strings, so whole lists compare with ==. Problem defaults to None,
// so expected entries for ordinary files can leave it out.
struct TEntry {
  std::string Input, SubDir;
  batch::TInputProblem Problem = batch::TInputProblem::None;
  bool operator==(const TEntry&) const = default;
};
// Lets gtest print entries in failure messages. Problem is not printed.
void PrintTo(const TEntry& Entry, std::ostream* Out) { *Out << "{" << Entry.Input << " | " << Entry.SubDir << "}"; }

// Reads positions 0 to Size()-1 through the list's accessors and copies each input and
// subdirectory into a std::string.
std::vector<TEntry> EntriesOf(const batch::TInputList& List) {
  std::vector<TEntry> Entries;
  for (size_t I = 0; I < List.Size(); ++I)
    Entries.push_back({std::string(List.Input(I)), std::string(List.SubDir(I)), List.Problem(I)});
  return Entries;
}

// A tree with images, other files, hidden files and nested directories.
class BatchInputTree : public ::testing::Test {
 protected:
  // The layout covers an upper-case extension, non-image files, a hidden image, a file with no
  // extension, a directory named like an image (dir.jpg), an out directory that Collect skips, and
  // a directory (nested) whose only image is two levels down.
  void SetUp() override {
    for (const char* Name : {"b.jpg", "a.PNG", "c.txt", ".hidden.jpg", "z.tiff", "sub/x.jpg", "sub/deeper/y.gif",
                             "asub/w.bmp", "out/earlier.jpg", "noext", "dir.jpg/inner.jpg", "nested/deep/v.png"})
      Tree.Put("in/" + std::string(Name));
    Root = Tree.Path + "/in";
  }

  // Every call builds its own list and collector, so results never carry over between calls. Names
  // go through AddName in the order given. SawDirectory is read only after all of them are added.
  std::vector<TEntry> Collect(bool Recursive, const std::vector<std::string>& Names, bool* SawDirectory = nullptr) {
    batch::TCollectSettings Settings;
    Settings.Recursive = Recursive;
    Settings.SkipDirectory = Root + "/out";
    batch::TInputList List;
    batch::TInputCollector Collector(Settings, List);
    for (const std::string& Name : Names) Collector.AddName(Name);
    if (SawDirectory) *SawDirectory = Collector.SawDirectory();
    return EntriesOf(List);
  }

  TTempDir Tree;
  std::string Root;
};

TEST_F(BatchInputTree, ExpandsDirectoriesInNameOrderAfterTheNamesBefore) {
  bool SawDirectory = false;
  // Files are taken as named, whatever their extension; a directory gives its images only.
  std::vector<TEntry> Expected = {{Tree.Path + "/missing.jpg", ""},
                                  {Root + "/a.PNG", ""},
                                  {Root + "/b.jpg", ""},
                                  {Root + "/z.tiff", ""},
                                  {Root + "/c.txt", ""}};
  // Names stay where they were given, and a path that does not exist is still listed as given. The
  // directory expands in place into a.PNG, b.jpg and z.tiff in name order. The upper-case
  // extension matches, while the hidden image, c.txt, noext and every subdirectory, dir.jpg
  // included, are left out. c.txt named on its own is kept.
  EXPECT_EQ(Collect(false, {Tree.Path + "/missing.jpg", Root, Root + "/c.txt"}, &SawDirectory), Expected);
  EXPECT_TRUE(SawDirectory);
  // A file alone sets no directory flag.
  EXPECT_EQ(Collect(false, {Root + "/b.jpg"}, &SawDirectory).size(), 1u);
  EXPECT_FALSE(SawDirectory);
  // A directory named as an input but holding no image is one failing entry; with -r only when
  // nothing below holds one either.
  std::vector<TEntry> Empty = {{Root + "/nested", "", batch::TInputProblem::NoImages}};
  // Without -r, nested holds no image of its own, so it becomes one NoImages entry.
  EXPECT_EQ(Collect(false, {Root + "/nested"}), Empty);
  std::vector<TEntry> Below = {{Root + "/nested/deep/v.png", "deep"}};
  // SubDir is relative to the directory that was named (nested), not to Root, so the image two
  // levels down gets "deep".
  EXPECT_EQ(Collect(true, {Root + "/nested"}), Below);
}

TEST_F(BatchInputTree, RecursesWithMirroredSubdirectoriesSkippingTheOutput) {
  std::vector<TEntry> Expected = {
      {Root + "/a.PNG", ""},
      {Root + "/asub/w.bmp", "asub"},
      {Root + "/b.jpg", ""},
      {Root + "/dir.jpg/inner.jpg", "dir.jpg"},
      {Root + "/nested/deep/v.png", "nested/deep"},
      {Root + "/sub/deeper/y.gif", "sub/deeper"},
      {Root + "/sub/x.jpg", "sub"},
      {Root + "/z.tiff", ""},
  };
  // Files and subdirectories are merged into one order by relative path, so "sub/deeper/y.gif"
  // comes before "sub/x.jpg". dir.jpg is walked as a directory despite its name. out is skipped,
  // so earlier.jpg is absent. SubDir is each file's directory relative to Root.
  EXPECT_EQ(Collect(true, {Root}), Expected);
}

TEST_F(BatchInputTree, UnreadableDirectoryIsOneFailingEntry) {
  // Root and its parent must stay searchable, so that only sub's mode 0 differs. The destructor
  // later restores sub's mode so it can be removed.
  chmod(Tree.Path.c_str(), 0755);
  chmod(Root.c_str(), 0755);
  chmod((Root + "/sub").c_str(), 0);
  // Root reads any directory: look as an ordinary user, in a child process.
  pid_t Child = fork();
  // The child reports through its exit status, because gtest failures recorded in the forked
  // process would never reach the parent. It drops to a non-root group and user before looking,
  // and exits with 3 if that fails. _exit skips the copied test runner's teardown. Expected: the
  // eight-entry recursive list with sub's two images replaced by one DirectoryUnreadable entry at
  // index 5, SubDir "sub", with z.tiff still last, so the walk goes on after the failure.
  if (Child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::vector<TEntry> Got = Collect(true, {Root});
    bool Ok = Got.size() == 7 && Got[5].Input == Root + "/sub" && Got[5].SubDir == "sub" &&
              Got[5].Problem == batch::TInputProblem::DirectoryUnreadable && Got[6].Input == Root + "/z.tiff";
    _exit(Ok ? 0 : 1);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// For every name count and shard count, each shard is collected on its own. Every input is then
// mapped back to its position in the unsharded list. The test checks that position % Count equals
// the shard's index and that every position turns up exactly once.
TEST(BatchShardCoverage, EveryPositionExactlyOnceOverAllShards) {
  TTempDir Tree;
  // Directories count one position per image they hold, so put some in the list.
  for (int I = 0; I < 5; ++I) Tree.Put("d/" + std::to_string(I) + ".jpg");
  // With 0 names the directory is never added, so the list is empty.
  for (size_t Names : {0u, 1u, 7u, 50u}) {
    for (uint64_t Count : {1u, 2u, 3u, 7u, 64u}) {
      std::vector<int> Seen(Names + 5, 0);
      std::vector<size_t> Sizes;
      for (uint64_t Index = 0; Index < Count; ++Index) {
        batch::TCollectSettings Settings;
        Settings.Shard = {Index, Count};
        batch::TInputList List;
        batch::TInputCollector Collector(Settings, List);
        for (size_t Name = 0; Name < Names; ++Name) {
          Collector.AddName(std::to_string(Name));
          // The directory goes in right after name Names/2 and fills five positions.
          if (Name == Names / 2) Collector.AddName(Tree.Path + "/d");
        }
        for (size_t I = 0; I < List.Size(); ++I) {
          std::string Input(List.Input(I));
          size_t Slash = Input.rfind('/');
          // Positions: the plain names are numbers; the directory's five images come after Names/2.
          size_t Position = Slash == std::string::npos ? std::stoul(Input) + (std::stoul(Input) > Names / 2 ? 5 : 0)
                                                       : Names / 2 + 1 + std::stoul(Input.substr(Slash + 1));
          ASSERT_LT(Position, Seen.size());
          EXPECT_EQ(Position % Count, Index);
          ++Seen[Position];
        }
        Sizes.push_back(List.Size());
      }
      // Seen is sized for Names + 5 even when Names is 0, so only the positions that really exist
      // are checked.
      size_t Total = Names ? Names + 5 : 0;
      for (size_t Position = 0; Position < Total; ++Position)
        EXPECT_EQ(Seen[Position], 1) << Names << " names, " << Count << " shards, position " << Position;
      // Shards differ in size by one at most.
      EXPECT_LE(*std::max_element(Sizes.begin(), Sizes.end()) - *std::min_element(Sizes.begin(), Sizes.end()), 1u);
    }
  }
}

// Error holds the system's error text: strerror wording for a missing file and for a directory. A
// list with NULs must come back byte for byte, so its length of 12 is passed explicitly.
TEST(BatchListFile, UnreadableListIsAnError) {
  TTempDir Dir;
  std::string Content, Error;
  EXPECT_FALSE(batch::ReadListFile(Dir.Path + "/absent.txt", Content, Error));
  EXPECT_EQ(Error, "No such file or directory");
  EXPECT_FALSE(batch::ReadListFile(Dir.Path, Content, Error));
  EXPECT_EQ(Error, "Is a directory");
  std::string Binary("a.jpg\0b.jpg\0", 12);
  EXPECT_TRUE(batch::ReadListFile(Dir.Put("list", Binary), Content, Error));
  EXPECT_EQ(Content, Binary);
}

#endif

}  // namespace
