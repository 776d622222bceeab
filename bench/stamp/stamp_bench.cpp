// lumstamp's in-process figures (native): the drawing through the shared core beside the same GDI+
// calls issued directly on a large image, and where one file's time goes. Prints figures, asserts
// nothing. Usage: stamp_bench IMAGE OUTPUT_DIRECTORY [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumstamp/Fonts.h"
#include "lumstamp/GdiplusSession.h"
#include "lumstamp/Options.h"
#include "lumstamp/Stamp.h"
#include "lumstamp/Text.h"

using namespace gdip;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the samples by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: {3,1,4,2} sorts to {1,2,3,4} and gives 3. An empty
// vector gives 0.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values.empty() ? 0 : Values[Values.size() / 2];
}

// Elapsed seconds as a double, on the steady clock, so that a change of the system clock does not
// enter the figures.
double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// The watermark with the default look, each GDI+ call written out here.
void DrawDirectly(GpImage* Image, UINT Width, UINT Height, const std::u16string& Text) {
  GpGraphics* Graphics = nullptr;
  GdipGetImageGraphicsContext(Image, &Graphics);
  GdipSetSmoothingMode(Graphics, SmoothingModeAntiAlias);
  GpFontFamily* Family = nullptr;
  GdipCreateFontFamilyFromName(u"Arial Black", nullptr, &Family);
  GpPen* Pen = nullptr;
  // GDI+ colours are ARGB: the pen is grey at alpha 0x46 and 6 world units wide, and the fill is
  // white at alpha 0x1E.
  GdipCreatePen1(0x46808080, 6, UnitWorld, &Pen);
  GpSolidFill* Brush = nullptr;
  GdipCreateSolidFill(0x1EFFFFFF, &Brush);
  GpStringFormat* Format = nullptr;
  GdipCreateStringFormat(0, 0, &Format);
  GdipSetStringFormatAlign(Format, StringAlignmentCenter);
  GdipSetStringFormatLineAlign(Format, StringAlignmentCenter);
  // Scale 1, offset 0, then a rotation of 0 about the image centre: the net transform is the
  // identity, but every call is still issued and timed, as the core issues them.
  GdipScaleWorldTransform(Graphics, 1, 1, MatrixOrderPrepend);
  GdipTranslateWorldTransform(Graphics, 0, 0, MatrixOrderPrepend);
  GdipTranslateWorldTransform(Graphics, Width / 2.0f, Height / 2.0f, MatrixOrderPrepend);
  GdipRotateWorldTransform(Graphics, 0, MatrixOrderPrepend);
  GdipTranslateWorldTransform(Graphics, -(Width / 2.0f), -(Height / 2.0f), MatrixOrderPrepend);
  GpPath* Path = nullptr;
  GdipCreatePath(FillModeWinding, &Path);
  GdipStartPathFigure(Path);
  const Rect Layout(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
  // A length of -1 means the text is null-terminated. Style 3 is bold plus italic in GDI+, at an
  // em size of 90.
  GdipAddPathStringI(Path, Text.c_str(), -1, Family, 3, 90, &Layout, Format);
  GdipClosePathFigure(Path);
  GdipDrawPath(Graphics, Pen, Path);
  GdipFillPath(Graphics, Brush, Path);
  // Everything created above is deleted on each call, so repeated rounds do not pile up GDI+
  // objects.
  GdipDeleteStringFormat(Format);
  GdipDeletePen(Pen);
  GdipDeletePath(Path);
  GdipDeleteBrush(Brush);
  GdipDeleteFontFamily(Family);
  GdipDeleteGraphics(Graphics);
}

}  // namespace

int main(int Count, char** Args) {
  if (Count < 3) {
    std::fprintf(stderr, "usage: stamp_bench IMAGE OUTPUT_DIRECTORY [ROUNDS]\n");
    return 2;
  }
  const std::string Input = Args[1];
  const std::string Output = std::string(Args[2]) + "/bench-split.jpg";
  // Rounds defaults to 15 and is raised to at least 3: "1" gives 3, and a non-number gives 0 from
  // atoi, which also becomes 3.
  const int Rounds = Count > 3 ? std::max(3, std::atoi(Args[3])) : 15;

  lumstamp::LoadFontAliases();
  lumstamp::TGdiplusSession Gdiplus;
  lumstamp::TStampOptions Options;
  const char* Text = "Lumeno\r\nwatermark";
  std::string Error;
  // The core gets the text as UTF-8 here, and DrawDirectly gets the same characters as a UTF-16
  // literal, so both draw the same string.
  Options.Text.Parse(Text, Error);
  // Lets every round below write over the same bench-split.jpg.
  Options.Overwrite = true;

  lumstamp::TText16 Name;
  lumstamp::Utf8ToUtf16(Input, Name);
  GpImage* Image = nullptr;
  if (GdipLoadImageFromFile(Name.c_str(), &Image) != Ok) {
    std::fprintf(stderr, "stamp_bench: cannot load %s\n", Input.c_str());
    return 1;
  }
  UINT Width = 0, Height = 0;
  GdipGetImageWidth(Image, &Width);
  GdipGetImageHeight(Image, &Height);

  // Alternating, so that a drift of the shared machine's speed hits both alike.
  std::vector<double> Core, Direct, Ratios;
  // Both ways draw onto the one loaded image. Each round's ratio comes from its own pair, so the
  // median ratio can differ from the ratio of the two medians.
  for (int I = 0; I < Rounds; ++I) {
    auto Start = Clock::now();
    GpGraphics* Graphics = nullptr;
    GdipGetImageGraphicsContext(Image, &Graphics);
    // The core gets a fresh graphics context each round, as DrawDirectly makes its own, so context
    // setup is timed on both sides.
    lumstamp::DrawStamp(Graphics, Width, Height, Options, Text);
    GdipDeleteGraphics(Graphics);
    Core.push_back(Since(Start));
    Start = Clock::now();
    DrawDirectly(Image, Width, Height, u"Lumeno\r\nwatermark");
    Direct.push_back(Since(Start));
    Ratios.push_back(Core.back() / Direct.back());
  }
  GdipDisposeImage(Image);
  // Width is made a double before the product, so it cannot overflow UINT: 6000x4000 prints 24.0
  // MP.
  std::printf("lumstamp drawing on %ux%u (%.1f MP), median of %d:\n", Width, Height, Width * double(Height) / 1e6,
              Rounds);
  std::printf("  through the drawing core  %8.2f ms\n", Median(Core) * 1e3);
  std::printf("  GDI+ calls issued directly %7.2f ms\n", Median(Direct) * 1e3);
  std::printf("  ratio core/direct          %7.3f   (target <= 1.1)\n", Median(Ratios));

  // One file's time split, on the default path (JPEG to JPEG: the blocks under the mark), re-encoded,
  // and resized for the web (decoded scaled down, resampled, encoded).
  struct TRun {
    const char* Name;
    bool Reencode;
    uint32_t Longer;  // --resize N, or 0
  };
  // The three runs share one Options object. The fields a run changes are set again at the top of
  // each pass, so a setting does not carry into the next run.
  for (const TRun& Run : {TRun{"by default (JPEG: the blocks under the mark)", false, 0},
                          TRun{"--reencode at the source's tables", true, 0}, TRun{"--resize 2048", false, 2048}}) {
    Options.Reencode = Run.Reencode;
    // Cleared first, so only the run with a nonzero Longer resizes.
    Options.Resize = {};
    if (Run.Longer) Options.Resize = {lumstamp::TResize::TKind::Longer, Run.Longer, 0, 0};
    std::vector<double> Read, Decode, Orient, Resize, Draw, Encode, Write, Total;
    for (int I = 0; I < Rounds; ++I) {
      lumstamp::TStampJob Job;
      Job.Input = Input;
      Job.Output = Output;
      lumstamp::TStampTimings T;
      const auto Start = Clock::now();
      const lumstamp::TStampResult Result = lumstamp::StampFile(Job, Options, &T);
      Total.push_back(Since(Start));
      // Any outcome other than Stamped ends the bench with exit code 1 and the result's message.
      if (Result.Outcome != lumstamp::TStampOutcome::Stamped) {
        std::fprintf(stderr, "stamp_bench: %s\n", Result.Message.c_str());
        return 1;
      }
      Read.push_back(T.Read);
      Decode.push_back(T.Decode);
      Orient.push_back(T.Orient);
      Resize.push_back(T.Resize);
      Draw.push_back(T.Draw);
      Encode.push_back(T.Encode);
      Write.push_back(T.Write);
    }
    std::printf("one file's time in lumstamp, %s (median of %d):\n", Run.Name, Rounds);
    std::printf("  read and check   %8.1f ms\n", Median(Read) * 1e3);
    std::printf("  decode           %8.1f ms\n", Median(Decode) * 1e3);
    std::printf("  orient           %8.1f ms\n", Median(Orient) * 1e3);
    // Resize times are collected for every run but printed only when one was asked for.
    if (Run.Longer) std::printf("  resize           %8.1f ms\n", Median(Resize) * 1e3);
    std::printf("  draw             %8.1f ms\n", Median(Draw) * 1e3);
    // On the default path, the block edit happens inside the encode step, so this figure holds the
    // whole edit.
    std::printf("  encode (blocks: the whole edit) %5.1f ms\n", Median(Encode) * 1e3);
    std::printf("  write (durable)  %8.1f ms\n", Median(Write) * 1e3);
    std::printf("  whole file       %8.1f ms\n", Median(Total) * 1e3);
  }
  // --tile: a grid of about 100 marks against the one mark, whole files on the full re-encode path,
  // with each way the core draws a grid.
  {
    lumstamp::TStampOptions Tiled = Options;
    Tiled.Reencode = true;
    Tiled.Tile = true;
    std::vector<watermark::TMarkOffset> Tiles;
    // The gap grows by 5% a step from 20 px (20, 21, 22.05, ...) until the grid holds at most 100
    // marks. If none below 4000 px does, the last gap tried stays, and so does its Tiles count,
    // which is printed.
    for (double Gap = 20; Gap < 4000; Gap *= 1.05) {
      Tiled.TileGapX = Tiled.TileGapY = Gap;
      lumstamp::MarkOffsets(Tiled, Text, Width, Height, Tiles);
      if (Tiles.size() <= 100) break;
    }
    lumstamp::TStampOptions Single = Options;
    Single.Reencode = true;
    // Returns the whole file's seconds and stores the draw time in Draw. A failed stamp returns -1
    // and leaves Draw as it was, and that -1 goes into the medians rather than stopping the bench.
    const auto FileTime = [&](const lumstamp::TStampOptions& With, double& Draw) {
      lumstamp::TStampJob Job;
      Job.Input = Input;
      Job.Output = Output;
      lumstamp::TStampTimings T;
      const auto Start = Clock::now();
      if (lumstamp::StampFile(Job, With, &T).Outcome != lumstamp::TStampOutcome::Stamped) return -1.0;
      Draw = T.Draw;
      return Since(Start);
    };
    std::vector<double> SingleTotal, SingleDraw, GridTotal, GridDraw;
    // The single mark and the grid alternate within each round, as in the drawing comparison
    // above.
    for (int I = 0; I < Rounds; ++I) {
      double D = 0;
      SingleTotal.push_back(FileTime(Single, D));
      SingleDraw.push_back(D);
      GridTotal.push_back(FileTime(Tiled, D));
      GridDraw.push_back(D);
    }
    std::printf("--tile, %zu marks (gap %.0f px), whole file with --reencode (median of %d):\n", Tiles.size(),
                Tiled.TileGapX, Rounds);
    std::printf("  one mark  %8.1f ms (draw %6.1f ms)\n", Median(SingleTotal) * 1e3, Median(SingleDraw) * 1e3);
    // A ratio of the two medians, set against the target of under 2.
    std::printf("  the grid  %8.1f ms (draw %6.1f ms)  %5.2f x one mark  (target < 2)\n", Median(GridTotal) * 1e3,
                Median(GridDraw) * 1e3, Median(GridTotal) / Median(SingleTotal));
  }
  return 0;
}
