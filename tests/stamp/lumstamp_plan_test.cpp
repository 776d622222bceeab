// Where each input's result goes: names kept or given the --format extension, the input's own
// format by default, the later of two inputs writing one output failing with the earlier's name,
// and an output that is one of the inputs (by identity, whatever its spelling) refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "lumstamp/Plan.h"

using namespace lumstamp;

namespace {

namespace fs = std::filesystem;

// One input's planned result, as these tests compare it.
struct TPlannedJob {
  // The output path this input is written to.
  std::string Output;
  TOutputFormat Format;
  // Empty when the plan knows of no failure for this input.
  std::string Failure;
};

// Runs PlanJobs and, if it succeeds, rebuilds Jobs with one entry per planned input. Each entry
// holds the output path from OutputOf and the format from FormatOf. FormatOf takes no index, so
// all entries share one format. On failure Jobs is left as it was and Error holds the reason.
bool PlanAll(const TStampOptions& O, std::vector<TPlannedJob>& Jobs, std::string& Error) {
  TBatchPlan Plan;
  if (!PlanJobs(O, Plan, Error)) return false;
  Jobs.clear();
  for (size_t I = 0; I < Plan.List.Size(); ++I) {
    const std::string* Failure = KnownFailure(Plan, I);
    // KnownFailure returns null when the input has no failure planned; that is turned into an
    // empty string.
    Jobs.push_back({OutputOf(O, Plan, I), FormatOf(O, Plan), Failure ? *Failure : ""});
  }
  return true;
}

class Plan : public ::testing::Test {
 protected:
  // Both x and y hold an a.jpg, so two inputs can map to the same output name. x/c has no
  // extension. The files hold a few bytes, not images.
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("lumstamp-plan-" + std::to_string(::getpid()));
    fs::create_directories(Dir / "out");
    fs::create_directories(Dir / "x");
    fs::create_directories(Dir / "y");
    for (const char* Name : {"x/a.jpg", "y/a.jpg", "x/b.png", "x/c"}) std::ofstream(Dir / Name) << "data";
  }
  void TearDown() override { fs::remove_all(Dir); }
  // The absolute path of a name under the test directory, the form both inputs and expected
  // outputs use.
  std::string P(const std::string& Name) const { return (Dir / Name).string(); }

  fs::path Dir;
};

// Keep leaves names as they are, so c stays without an extension. A chosen format replaces the
// extension or adds one, so c becomes c.png, and Tiff gives ".tif".
TEST_F(Plan, NamesEachResultAfterItsInputInTheOutputDirectory) {
  const struct {
    TOutputFormat Format;
    std::vector<std::string> Inputs, Outputs;
  } Cases[] = {
      {TOutputFormat::Keep, {"x/a.jpg", "x/b.png", "x/c"}, {"out/a.jpg", "out/b.png", "out/c"}},
      {TOutputFormat::Png, {"x/a.jpg", "x/b.png", "x/c"}, {"out/a.png", "out/b.png", "out/c.png"}},
      {TOutputFormat::Tiff, {"x/a.jpg"}, {"out/a.tif"}},
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    O.Format = Case.Format;
    O.Output = P("out");
    for (const std::string& Input : Case.Inputs) O.Inputs.push_back(P(Input));
    std::vector<TPlannedJob> Jobs;
    std::string Error;
    ASSERT_TRUE(PlanAll(O, Jobs, Error)) << Error;
    ASSERT_EQ(Jobs.size(), Case.Outputs.size());
    for (size_t I = 0; I < Jobs.size(); ++I) {
      EXPECT_EQ(Jobs[I].Output, P(Case.Outputs[I]));
      EXPECT_EQ(Jobs[I].Format, Case.Format);
      EXPECT_EQ(Jobs[I].Failure, "");
    }
  }
}

// Extensions are matched case-insensitively, and both .JPEG and .tiff are recognised.
TEST_F(Plan, TakesAnOutputFilesFormatFromItsExtension) {
  const struct {
    const char* Output;
    TOutputFormat Format;
  } Cases[] = {{"r.JPEG", TOutputFormat::Jpeg}, {"r.Png", TOutputFormat::Png}, {"r.tiff", TOutputFormat::Tiff},
               {"r.bmp", TOutputFormat::Bmp}};
  for (const auto& Case : Cases) {
    TStampOptions O;
    O.Inputs = {P("x/a.jpg")};
    O.Output = P(Case.Output);
    std::vector<TPlannedJob> Jobs;
    std::string Error;
    ASSERT_TRUE(PlanAll(O, Jobs, Error)) << Error;
    EXPECT_EQ(Jobs.at(0).Format, Case.Format) << Case.Output;
  }
}

// x/a.jpg and y/a.jpg both map to out/a.jpg. The earlier keeps it, and the later gets a failure
// naming the earlier. The plan as a whole still succeeds, and x/b.png is unaffected.
TEST_F(Plan, TheLaterOfTwoInputsWritingOneOutputFailsNamingTheEarlier) {
  TStampOptions O;
  O.Inputs = {P("x/a.jpg"), P("y/a.jpg"), P("x/b.png")};
  O.Output = P("out");
  std::vector<TPlannedJob> Jobs;
  std::string Error;
  ASSERT_TRUE(PlanAll(O, Jobs, Error));
  EXPECT_EQ(Jobs[0].Failure, "");
  EXPECT_EQ(Jobs[1].Failure, P("y/a.jpg") + ": its output " + P("out") + "/a.jpg is already the output of " + P("x/a.jpg"));
  EXPECT_EQ(Jobs[2].Failure, "");
}

TEST_F(Plan, RefusesAnOutputThatIsOneOfTheInputsHoweverItIsSpelt) {
  // The symlink makes out/a.jpg the same file as x/b.png, so the first input's output is an input.
  // The second input, spelt with "..", is still recognised by identity.
  fs::create_symlink(Dir / "x" / "b.png", Dir / "out" / "a.jpg");  // out/a.jpg is x/b.png
  TStampOptions O;
  O.Inputs = {P("x/a.jpg"), P("x/../x/b.png")};
  O.Output = P("out");
  O.Overwrite = true;  // makes no difference
  std::vector<TPlannedJob> Jobs;
  std::string Error;
  ASSERT_TRUE(PlanAll(O, Jobs, Error));
  EXPECT_NE(Jobs[0].Failure.find("is one of the inputs"), std::string::npos) << Jobs[0].Failure;
  EXPECT_EQ(Jobs[1].Failure, "");

  TStampOptions Same;
  Same.Inputs = {P("x/a.jpg")};
  // A single output file spelt differently from its input but naming the same file is refused just
  // the same.
  Same.Output = P("x/../x/a.jpg");
  ASSERT_TRUE(PlanAll(Same, Jobs, Error));
  EXPECT_NE(Jobs[0].Failure.find("is one of the inputs"), std::string::npos);
}

}  // namespace
