// jpeg_differential: the block editor held to libjpeg on any JPEG files given. Each source is stamped
// (EditJpegBlocks) with diagonal stripes at several marks (inside, across the right edge, across the
// bottom-right corner, the first MCU, the last MCU, a whole MCU row, off the image), and each edit is
// checked against libjpeg's own full reading of the source:
//   verdict  the edit succeeds exactly when libjpeg reads the source without an error or a warning
//            (or says Unsupported, leaving it to the full path, which must then decode it wherever
//            libjpeg decodes it to pixels);
//   output   a successful output decodes without a warning, at the source's size, sampling and tables;
//   outside  every block outside the MCUs under the stripes is the one libjpeg read from the source;
//   pixels   the replaced MCUs are a full decode-draw-encode's at the source's coding, within the bound
//            of the test TheDrawnMcusAreTheFullPathsAndTheRestIsTheSource, and the rest the source's;
//   stderr   nothing is written to stderr.
// With --damage N, N damaged copies of each source (bit flips, cuts, inserted or removed bytes, stray
// 0xFF, markers in the data; a fixed seed) are made in memory instead, and each is held to libjpeg's
// verdict, its output read back; a copy libjpeg refuses must fail as an input fault, never CannotWrite.
// Every file is checked in a process of its own: a crash or a hang is that file's failure.
// Prints one line per failure (file, mark, class, what) and a summary; exits 1 on any failure.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imagefile/codec/Formats.h"
#include "imagefile/codec/JpegBlocks.h"
#include "imagefile/codec/JpegSupport.h"
#include "tests/stamp/codec_support.h"
#include "tests/stamp/jpeg_coefficients.h"

using namespace imagefile;
using namespace jpeg_coefficients;

namespace {

struct TOptions {
  std::vector<std::string> Inputs;
  int Damage = 0;              // damaged copies of each source; 0: the sources themselves
  int FirstCopy = 0;           // the first damaged copy's number (a round's: each round has new ones)
  uint64_t Seed = 1;
  int Jobs = 1;
  double Seconds = 0;          // no new file after this long; 0: no limit
  unsigned Timeout = 120;      // seconds for one file's checks
  std::string SaveDir;         // where damaged copies that fail, and failing outputs, are written
  // The drawing paints 16 pixels past each side of its mark (the editor told only of the mark): the
  // outside and pixel checks must fail, which shows that they can.
  bool Misdraw = false;
  TJpegHuffman Huffman = TJpegHuffman::AsTheSource;
};

// The editor's pixel limit, and the largest image libjpeg is asked to read whole (a damaged header may
// claim gigapixels): past it, the edit must fail as an input fault.
constexpr uint64_t PixelLimit = 40'000'000;

// [SECTION] The drawing and the marks

// Diagonal stripes 3 pixels wide over Rect, as glyph strokes: sharp edges everywhere (TFill::Stripes of
// the block editor's test).
struct TStripes {
  TPixelRect Rect;
  uint8_t Bgr[3] = {40, 220, 250};
};

void PaintStripes(TPixelBuffer& Pixels, uint32_t OriginX, uint32_t OriginY, const TStripes& S) {
  const TPixelRect& R = S.Rect;
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (uint32_t X = 0; X < Pixels.Width; ++X) {
      const uint64_t Ix = uint64_t(OriginX) + X, Iy = uint64_t(OriginY) + Y;
      if (Ix < R.X || Iy < R.Y || Ix >= uint64_t(R.X) + R.Width || Iy >= uint64_t(R.Y) + R.Height) continue;
      if ((Ix + Iy) / 3 % 2) continue;
      std::memcpy(Pixels.Row(Y) + X * 3, S.Bgr, 3);
    }
}

bool DrawStripes(void* Context, TPixelBuffer& Pixels, const TPixelRect& Region) {
  PaintStripes(Pixels, Region.X, Region.Y, *static_cast<const TStripes*>(Context));
  return true;
}

struct TMark {
  const char* Name;
  TPixelRect Rect;     // where the stripes are
  TPixelRect Touched;  // what the editor is told they may change
};

// Told a few pixels more than is painted, as a mark's bounds are wider than its glyphs.
TPixelRect Grown(const TPixelRect& R) {
  constexpr uint32_t Margin = 6;
  const uint32_t X = R.X > Margin ? R.X - Margin : 0, Y = R.Y > Margin ? R.Y - Margin : 0;
  return {X, Y, R.X + R.Width + Margin - X, R.Y + R.Height + Margin - Y};
}

std::vector<TMark> MarksFor(const TCoefficients& F) {
  const uint32_t W = F.Width, H = F.Height, Uw = UnitWidth(F), Uh = UnitHeight(F);
  const uint32_t Across = (W + Uw - 1) / Uw, Down = (H + Uh - 1) / Uh;
  std::vector<TMark> Marks = {
      {"inside", {W / 4, H / 3, std::max(1u, W / 3), std::max(1u, H / 4)}, {}},
      {"across the right edge", {W * 2 / 3, H / 4, W, std::max(1u, H / 3)}, {}},
      {"across the bottom-right corner", {W * 3 / 4, H * 3 / 4, W, H}, {}},
      {"a whole MCU row", {0, Down / 2 * Uh, W, Uh}, {}},
  };
  for (TMark& M : Marks) M.Touched = Grown(M.Rect);
  const TPixelRect First = {0, 0, Uw, Uh}, Last = {(Across - 1) * Uw, (Down - 1) * Uh, Uw, Uh}, Off = {W + 8, 0, 16, 16};
  Marks.push_back({"the first MCU", First, First});
  Marks.push_back({"the last MCU", Last, Last});
  Marks.push_back({"off the image", Off, Off});
  return Marks;
}

// [SECTION] libjpeg's side

// libjpeg's reading of Data's header alone: whether it reads, and the size it claims.
struct THeaderProbe {
  bool Ok = false;
  uint64_t Pixels = 0;
};

THeaderProbe ProbeHeader(const TBytes& Data) {
  THeaderProbe Probe;
  jpeg_decompress_struct D{};
  TJpegErrors Errors;
  InstallJpegErrors(Errors);
  D.err = &Errors.Manager;
  if (setjmp(Errors.Return)) {
    jpeg_destroy_decompress(&D);
    return Probe;
  }
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Data.data(), static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&D, TRUE);
  Probe.Ok = true;
  Probe.Pixels = uint64_t(D.image_width) * D.image_height;
  jpeg_destroy_decompress(&D);
  return Probe;
}

// What libjpeg says of Data read whole (empty when it reads without a word).
std::string LibjpegWords(const TBytes& Data) {
  jpeg_decompress_struct D{};
  TJpegErrors Errors;
  InstallJpegErrors(Errors);
  D.err = &Errors.Manager;
  if (setjmp(Errors.Return)) {
    jpeg_destroy_decompress(&D);
    return Errors.Text;
  }
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Data.data(), static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&D, TRUE);
  jpeg_read_coefficients(&D);
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  return std::string();
}

// Whether libjpeg decodes Data to pixels (upsampling and colour conversion too, which its reading of
// the coefficients leaves out) without an error or a warning.
bool LibjpegDecodesPixels(const TBytes& Data) {
  jpeg_decompress_struct D{};
  TJpegErrors Errors;
  InstallJpegErrors(Errors);
  D.err = &Errors.Manager;
  if (setjmp(Errors.Return)) {
    jpeg_destroy_decompress(&D);
    return false;
  }
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Data.data(), static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&D, TRUE);
  jpeg_start_decompress(&D);
  std::vector<JSAMPLE> Line(size_t(D.output_width) * size_t(D.output_components));
  while (D.output_scanline < D.output_height) {
    JSAMPROW Rows[1] = {Line.data()};
    jpeg_read_scanlines(&D, Rows, 1);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  return true;
}

bool Decode(const TBytes& Data, TPixelBuffer& Pixels) {
  TSourceInfo Info;
  return DecodeJpeg(Data.data(), Data.size(), PixelLimit, Info, Pixels).Ok();
}

// The full path at the source's coding (as the test's FullReencode): Pixels, the whole source decoded
// and drawn on, encoded with the source's tables, sampling and colour space. Empty when libjpeg fails.
TBytes FullReencode(const TBytes& Source, const TPixelBuffer& Pixels) {
  jpeg_decompress_struct D{};
  jpeg_compress_struct C{};
  TJpegErrors Errors;
  InstallJpegErrors(Errors);
  D.err = C.err = &Errors.Manager;
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  if (setjmp(Errors.Return)) {
    jpeg_destroy_compress(&C);
    jpeg_destroy_decompress(&D);
    std::free(Buffer);
    return TBytes();
  }
  jpeg_create_decompress(&D);
  jpeg_create_compress(&C);
  jpeg_mem_src(&D, Source.data(), static_cast<unsigned long>(Source.size()));
  jpeg_read_header(&D, TRUE);
  jpeg_mem_dest(&C, &Buffer, &Size);
  jpeg_copy_critical_parameters(&D, &C);
  C.in_color_space = JCS_EXT_BGR;
  C.input_components = 3;
  jpeg_start_compress(&C, TRUE);
  while (C.next_scanline < C.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(Pixels.Row(C.next_scanline));
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  TBytes Out(Buffer, Buffer + Size);
  jpeg_destroy_compress(&C);
  jpeg_destroy_decompress(&D);
  std::free(Buffer);
  return Out;
}

// [SECTION] Damage

// Where the first scan's entropy-coded data begins (the header's end), by a walk over the segments.
size_t ScanStart(const TBytes& Data) {
  size_t At = 2;
  while (At + 4 <= Data.size() && Data[At] == 0xFF) {
    const uint8_t Marker = Data[At + 1];
    if (Marker == 0xFF) {
      ++At;
      continue;
    }
    const size_t Length = size_t(Data[At + 2]) << 8 | Data[At + 3];
    At += 2 + Length;
    if (Marker == 0xDA) return std::min(At, Data.size());
  }
  return std::min(At, Data.size());
}

constexpr const char* DamageKinds[] = {"bit flips",         "a bit flipped in the data", "cut",
                                       "inserted bytes",    "a stray 0xFF",              "a header byte changed",
                                       "removed bytes",     "a marker in the data"};

// The damaged copy Index of Source (named Name), and what was done: the same every run for a seed.
TBytes Damaged(const TBytes& Source, const std::string& Name, int Index, uint64_t Seed, std::string& What) {
  uint64_t Hash = 1469598103934665603ull ^ Seed;
  for (const char Ch : Name) Hash = (Hash ^ uint8_t(Ch)) * 1099511628211ull;
  std::mt19937_64 Random(Hash + uint64_t(Index) * 0x9E3779B97F4A7C15ull);
  const auto Uniform = [&](size_t From, size_t To) {  // [From, To), From when empty
    return To > From ? From + size_t(Random() % (To - From)) : From;
  };
  TBytes Data = Source;
  const size_t Size = Data.size(), Scan = ScanStart(Source), DataEnd = Size > 2 ? Size - 2 : Size;
  const int Kind = Index % int(std::size(DamageKinds));
  What = DamageKinds[Kind];
  char At[64];
  switch (Kind) {
    case 0:
      for (int Flips = 1 + int(Random() % 3); Flips > 0; --Flips) {
        const size_t Bit = Uniform(16, Size * 8);
        if (Bit / 8 < Size) Data[Bit / 8] ^= uint8_t(0x80 >> (Bit % 8));
      }
      return Data;
    case 1: {
      const size_t Bit = Uniform(Scan * 8, DataEnd * 8);
      if (Bit / 8 < Size) Data[Bit / 8] ^= uint8_t(0x80 >> (Bit % 8));
      std::snprintf(At, sizeof At, " (bit %zu)", Bit);
      break;
    }
    case 2: {
      const size_t To = Uniform(1, Size);
      Data.resize(To);
      std::snprintf(At, sizeof At, " to %zu bytes", To);
      break;
    }
    case 3: {
      const size_t Where = Uniform(2, Size + 1), Count = 1 + Random() % 8;
      for (size_t I = 0; I < Count; ++I) Data.insert(Data.begin() + std::ptrdiff_t(Where), uint8_t(Random()));
      std::snprintf(At, sizeof At, " (%zu at %zu)", Count, Where);
      break;
    }
    case 4: {
      const size_t Where = Uniform(Scan, DataEnd);
      switch (Random() % 3) {
        case 0: if (Where < Size) Data[Where] = 0xFF; break;
        case 1: Data.insert(Data.begin() + std::ptrdiff_t(Where), 0xFF); break;
        default: Data.insert(Data.begin() + std::ptrdiff_t(Where), {0xFF, uint8_t(Random())}); break;
      }
      std::snprintf(At, sizeof At, " (at %zu)", Where);
      break;
    }
    case 5: {
      const size_t Where = Uniform(2, Scan);
      if (Where < Size) Data[Where] = uint8_t(Random());
      std::snprintf(At, sizeof At, " (at %zu)", Where);
      break;
    }
    case 6: {
      const size_t Where = Uniform(2, Size), Count = std::min<size_t>(1 + Random() % 32, Size - Where);
      Data.erase(Data.begin() + std::ptrdiff_t(Where), Data.begin() + std::ptrdiff_t(Where + Count));
      std::snprintf(At, sizeof At, " (%zu at %zu)", Count, Where);
      break;
    }
    default: {
      const size_t Where = Uniform(Scan, DataEnd);
      const uint8_t Marker = Random() % 4 ? uint8_t(0xD0 + Random() % 8) : uint8_t(0xD9);
      Data.insert(Data.begin() + std::ptrdiff_t(Where), {0xFF, Marker});
      std::snprintf(At, sizeof At, " (FF %02X at %zu)", Marker, Where);
      break;
    }
  }
  What += At;
  return Data;
}

// [SECTION] The checks of one file (in its own process)

const char* ProblemName(TProblem P) {
  switch (P) {
    case TProblem::None: return "None";
    case TProblem::NotFound: return "NotFound";
    case TProblem::NotAFile: return "NotAFile";
    case TProblem::Empty: return "Empty";
    case TProblem::Unreadable: return "Unreadable";
    case TProblem::NotAnImage: return "NotAnImage";
    case TProblem::Truncated: return "Truncated";
    case TProblem::Corrupt: return "Corrupt";
    case TProblem::Unsupported: return "Unsupported";
    case TProblem::TooManyPixels: return "TooManyPixels";
    case TProblem::OutputExists: return "OutputExists";
    case TProblem::CannotWrite: return "CannotWrite";
    case TProblem::SameAsInput: return "SameAsInput";
    case TProblem::NoSpace: return "NoSpace";
  }
  return "?";
}

// What the input is to blame for.
bool IsInputFault(TProblem P) {
  return P == TProblem::Empty || P == TProblem::NotAnImage || P == TProblem::Truncated || P == TProblem::Corrupt ||
         P == TProblem::Unsupported || P == TProblem::TooManyPixels;
}

// What a child tells its parent, a line each: F (a failure: variant, mark, class, what), M (an edit
// starts: variant, mark; so a crash can be placed), S (the counts, at the end).
struct TReport {
  int Fd = 1;
  uint64_t Edits = 0, Copied = 0, Replaced = 0, Variants = 0, Refused = 0, FullPath = 0;

  void Send(const std::string& Line) const {
    const std::string Text = Line + "\n";
    for (size_t Done = 0; Done < Text.size();) {
      const ssize_t N = write(Fd, Text.data() + Done, Text.size() - Done);
      if (N <= 0) return;
      Done += size_t(N);
    }
  }
  void Fail(const std::string& Variant, const char* Mark, const char* Class, std::string What) const {
    std::replace(What.begin(), What.end(), '\t', ' ');
    std::replace(What.begin(), What.end(), '\n', ' ');
    Send(std::string("F\t") + Variant + "\t" + Mark + "\t" + Class + "\t" + What);
  }
};

struct TSource {
  std::string Variant;  // empty for the file itself, else the damage done
  TBytes Data;
  bool Damaged = false;
  std::string Name;     // the file's stem, with ".damage-N" for a damaged copy
};

// A failing edit's output, written beside the damaged copies that fail, to be looked at; a note of where.
std::string SaveOutput(const TOptions& Options, const TSource& S, const char* Mark, const TBytes& Out) {
  if (Options.SaveDir.empty()) return std::string();
  std::string Name = Options.SaveDir + "/" + S.Name + "." + Mark + ".out.jpg";
  std::replace(Name.begin() + std::ptrdiff_t(Options.SaveDir.size()), Name.end(), ' ', '-');
  std::filesystem::create_directories(Options.SaveDir);
  codec_support::WriteFileBytes(Name, Out);
  return " (output saved as " + Name + ")";
}

std::string Describe(const TCodecResult& R) { return std::string(ProblemName(R.Problem)) + " (" + R.Detail + ")"; }

// Data's samples as stored (grey, YCbCr or RGB, no colour conversion), each repeated over the pixels
// it covers (upsampling by replication): 3 a pixel; empty when libjpeg fails.
std::vector<uint8_t> DecodeSamples(const TBytes& Data) {
  std::vector<uint8_t> Samples;
  jpeg_decompress_struct D{};
  TJpegErrors Errors;
  InstallJpegErrors(Errors);
  D.err = &Errors.Manager;
  if (setjmp(Errors.Return)) {
    jpeg_destroy_decompress(&D);
    Samples.clear();
    return Samples;
  }
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Data.data(), static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&D, TRUE);
  D.out_color_space = D.jpeg_color_space;
  D.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&D);
  const size_t Row = size_t(D.output_width) * D.output_components;
  std::vector<uint8_t> Line(Row);
  Samples.reserve(size_t(D.output_width) * D.output_height * 3);
  while (D.output_scanline < D.output_height) {
    JSAMPROW Rows[1] = {Line.data()};
    jpeg_read_scanlines(&D, Rows, 1);
    for (size_t X = 0; X < D.output_width; ++X)
      for (int Ch = 0; Ch < 3; ++Ch) Samples.push_back(Line[X * D.output_components + size_t(Ch % D.output_components)]);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  return Samples;
}

// The pixel check of an edit: the MCUs it replaced against the full path, the rest against the source.
// As the test: inside the replaced MCUs, farther than chroma upsampling reaches (2 pixels) from the
// others, exactly the full path's; outside them and that reach, exactly the source's. At their edge a
// pixel also reads, through the upsampling, samples of the neighbouring kept MCUs: the source's in the
// edit, the source's encoded once more in the full path. Where the test bounds that by the full path's
// largest error on the pixels away from the drawing (too few to measure on a small image, or none), the
// bound here is what such a sample can move a pixel by: the largest difference between the source's
// samples and the undrawn source encoded again, in each upsampled component, through the colour
// conversion's weights (upsampling's weights add up to 1), plus 2 for rounding in the upsampler and
// the conversion.
struct TPixelCheck {
  const TBytes& Source;
  const TCoefficients& Read;
  const TPixelBuffer& Original;
  int EdgeBound = -1;  // measured once, when needed

  bool Run(const TStripes& Stripes, const TBytes& Out, const TCoefficients& After, std::string& Failure) {
    constexpr int64_t Reach = 2;
    TPixelBuffer Drawn = Original, Blocks, Full;
    PaintStripes(Drawn, 0, 0, Stripes);
    const TBytes FullPath = FullReencode(Source, Drawn);
    if (FullPath.empty() || !Decode(FullPath, Full)) {
      Failure = "the full path failed";
      return false;
    }
    if (!Decode(Out, Blocks) || Blocks.Width != Original.Width || Blocks.Height != Original.Height) {
      Failure = "the output does not decode to the source's size";
      return false;
    }
    // The padding blocks are never shown (and libjpeg's writer makes its own, where it writes every block).
    const std::set<TUnit> Replaced = DifferingUnits(Read, After, false);
    const uint32_t Uw = UnitWidth(Read), Uh = UnitHeight(Read);
    const auto IsReplaced = [&](int64_t X, int64_t Y) {
      X = std::clamp<int64_t>(X, 0, Original.Width - 1);
      Y = std::clamp<int64_t>(Y, 0, Original.Height - 1);
      return Replaced.count({uint32_t(X) / Uw, uint32_t(Y) / Uh}) > 0;
    };
    int Edge = 0, Interior = 0, Outside = 0;
    uint32_t EdgeX = 0, EdgeY = 0, InteriorX = 0, InteriorY = 0, OutsideX = 0, OutsideY = 0;
    for (uint32_t Y = 0; Y < Original.Height; ++Y)
      for (uint32_t X = 0; X < Original.Width; ++X) {
        bool AllReplaced = true, AnyReplaced = false;
        for (const int64_t Dy : {-Reach, int64_t(0), Reach})
          for (const int64_t Dx : {-Reach, int64_t(0), Reach}) {
            const bool R = IsReplaced(X + Dx, Y + Dy);
            AllReplaced = AllReplaced && R;
            AnyReplaced = AnyReplaced || R;
          }
        for (int Ch = 0; Ch < 3; ++Ch) {
          const int O = Original.Row(Y)[X * 3 + Ch], B = Blocks.Row(Y)[X * 3 + Ch], F = Full.Row(Y)[X * 3 + Ch];
          const int Bf = std::abs(B - F), Bo = std::abs(B - O);
          if (AllReplaced) {
            if (Bf > Interior) Interior = Bf, InteriorX = X, InteriorY = Y;
          } else if (IsReplaced(X, Y)) {
            if (Bf > Edge) Edge = Bf, EdgeX = X, EdgeY = Y;
          } else if (!AnyReplaced) {
            if (Bo > Outside) Outside = Bo, OutsideX = X, OutsideY = Y;
          }
        }
      }
    char Text[200];
    if (Interior > 0) {
      std::snprintf(Text, sizeof Text, "a replaced MCU differs from the full path by %d at %u,%u", Interior, InteriorX,
                    InteriorY);
      Failure = Text;
      return false;
    }
    if (Outside > 0) {
      std::snprintf(Text, sizeof Text, "a kept pixel differs from the source by %d at %u,%u", Outside, OutsideX, OutsideY);
      Failure = Text;
      return false;
    }
    if (Edge > 0 && Edge > MeasureEdgeBound()) {
      std::snprintf(Text, sizeof Text, "the edge of the replaced MCUs differs from the full path by %d at %u,%u, over "
                    "the bound %d", Edge, EdgeX, EdgeY, EdgeBound);
      Failure = Text;
      return false;
    }
    return true;
  }

  int MeasureEdgeBound() {
    if (EdgeBound >= 0) return EdgeBound;
    EdgeBound = 0;
    const std::vector<uint8_t> From = DecodeSamples(Source), Again = DecodeSamples(FullReencode(Source, Original));
    if (From.empty() || From.size() != Again.size()) return EdgeBound;
    // Only upsampled components reach across an MCU's edge.
    double Moved[3] = {};
    for (int C = 0; C < Read.Components && C < 3; ++C) {
      const auto& Comp = Read.Comps[size_t(C)];
      if (Read.Components == 1 || (Comp.H == Read.MaxH && Comp.V == Read.MaxV)) continue;
      for (size_t I = size_t(C); I < From.size(); I += 3) Moved[C] = std::max(Moved[C], std::abs(double(From[I]) - Again[I]));
    }
    double Largest = 0;
    if (Read.Components == 3 && !IsRgb()) {
      // YCbCr to RGB: R = Y + 1.402 Cr, G = Y - 0.344 Cb - 0.714 Cr, B = Y + 1.772 Cb.
      Largest = std::max({Moved[0] + 1.402 * Moved[2], Moved[0] + 0.344 * Moved[1] + 0.714 * Moved[2],
                          Moved[0] + 1.772 * Moved[1]});
    } else {
      Largest = std::max({Moved[0], Moved[1], Moved[2]});
    }
    EdgeBound = int(std::ceil(Largest)) + 2;
    return EdgeBound;
  }

  // Whether the source's samples are RGB (no colour conversion), as libjpeg reads its colour space.
  bool IsRgb() const {
    jpeg_decompress_struct D{};
    TJpegErrors Errors;
    InstallJpegErrors(Errors);
    D.err = &Errors.Manager;
    bool Rgb = false;
    if (setjmp(Errors.Return)) {
      jpeg_destroy_decompress(&D);
      return false;
    }
    jpeg_create_decompress(&D);
    jpeg_mem_src(&D, Source.data(), static_cast<unsigned long>(Source.size()));
    jpeg_read_header(&D, TRUE);
    Rgb = D.jpeg_color_space == JCS_RGB;
    jpeg_destroy_decompress(&D);
    return Rgb;
  }
};

void CheckSource(const TOptions& Options, const TSource& S, TReport& Report) {
  const std::string& V = S.Variant;
  // libjpeg's verdict: its full read, warnings failing it; past the pixel limit, a refusal of ours.
  const THeaderProbe Probe = ProbeHeader(S.Data);
  const bool TooBig = Probe.Ok && Probe.Pixels > PixelLimit;
  TCoefficients Read;
  if (Probe.Ok && !TooBig) Read = ReadCoefficients(S.Data);
  std::string Words;
  if (!Read.Ok) {
    ++Report.Refused;
    Words = TooBig ? "over the pixel limit" : LibjpegWords(S.Data);
  }
  // The full path's decode (lumstamp's other way to stamp it) must read it too.
  TPixelBuffer Original;
  bool Pixels = false;
  if (Read.Ok && !S.Damaged) {
    TSourceInfo Info;
    const TCodecResult Decoded = DecodeJpeg(S.Data.data(), S.Data.size(), PixelLimit, Info, Original);
    Pixels = Decoded.Ok();
    if (!Pixels && LibjpegDecodesPixels(S.Data))
      Report.Fail(V, "-", "verdict", "libjpeg decodes it; the full decode fails: " + Describe(Decoded));
  }
  TPixelCheck PixelCheck{S.Data, Read, Original};

  std::vector<TMark> Marks;
  if (Read.Ok) {
    Marks = MarksFor(Read);
    if (S.Damaged) Marks = {Marks[0], Marks[5]};  // inside, and the last MCU: read to the end
  } else {
    Marks = {{"inside", {2, 2, 10, 10}, {0, 0, 16, 16}}};
  }
  for (const TMark& Mark : Marks) {
    Report.Send("M\t" + V + "\t" + Mark.Name);
    TStripes Stripes, Painted;
    Stripes.Rect = Painted.Rect = Mark.Rect;
    if (Options.Misdraw)
      Painted.Rect = {Mark.Rect.X > 16 ? Mark.Rect.X - 16 : 0, Mark.Rect.Y > 16 ? Mark.Rect.Y - 16 : 0,
                      Mark.Rect.Width + 32, Mark.Rect.Height + 32};
    TJpegBlockEdit Edit;
    Edit.Touched = Mark.Touched;
    Edit.Huffman = Options.Huffman;
    TBytes Out;
    TJpegBlockStats Stats;
    TCodecResult Result;
    const std::string Stderr = codec_support::CaptureStderr([&] {
      Result = EditJpegBlocks(S.Data.data(), S.Data.size(), PixelLimit, Edit, DrawStripes, &Painted, Out, &Stats);
    });
    ++Report.Edits;
    if (!Stderr.empty()) Report.Fail(V, Mark.Name, "stderr", Stderr.substr(0, Stderr.find('\n')));
    if (!Read.Ok) {
      if (Result.Ok()) Report.Fail(V, Mark.Name, "verdict", "libjpeg refuses it (" + Words + "); the edit succeeds");
      else if (!IsInputFault(Result.Problem))
        Report.Fail(V, Mark.Name, "fault", "refused as " + Describe(Result) + "; libjpeg: " + Words);
      continue;
    }
    if (Result.Problem == TProblem::Unsupported) {
      // Left to the full path (lumstamp decodes and encodes it whole): CMYK and YCCK, coefficients an
      // 8-bit encoder cannot write. That path must decode what libjpeg decodes to pixels (which it
      // cannot where a component's sampling does not divide the largest).
      ++Report.FullPath;
      TSourceInfo Info;
      TPixelBuffer Whole;
      const TCodecResult Decoded = DecodeJpeg(S.Data.data(), S.Data.size(), PixelLimit, Info, Whole);
      if (!Decoded.Ok() && LibjpegDecodesPixels(S.Data))
        Report.Fail(V, Mark.Name, "verdict", "libjpeg reads it; the edit leaves it to the full path (" + Result.Detail +
                                                 "), whose decode fails where libjpeg's does not: " +
                                                 Describe(Decoded));
      continue;
    }
    if (!Result.Ok()) {
      Report.Fail(V, Mark.Name, "verdict", "libjpeg reads it; the edit fails: " + Describe(Result));
      continue;
    }
    Report.Copied += Stats.Copied;
    Report.Replaced += Stats.McusReplaced;
    const TCoefficients After = ReadCoefficients(Out);
    if (!After.Ok) {
      Report.Fail(V, Mark.Name, "output",
                  "does not decode without a warning: " + LibjpegWords(Out) + SaveOutput(Options, S, Mark.Name, Out));
      continue;
    }
    bool Same = After.Width == Read.Width && After.Height == Read.Height && After.Components == Read.Components;
    for (int C = 0; Same && C < Read.Components; ++C) {
      const auto &A = After.Comps[size_t(C)], &R = Read.Comps[size_t(C)];
      Same = A.H == R.H && A.V == R.V && A.Columns == R.Columns && A.Rows == R.Rows && A.Quant == R.Quant;
    }
    if (!Same) {
      Report.Fail(V, Mark.Name, "output",
                  "not at the source's size, sampling and quantisation tables" + SaveOutput(Options, S, Mark.Name, Out));
      continue;
    }
    const std::set<TUnit> Under = UnitsUnder(Read, Mark.Rect, false);
    size_t Outside = 0;
    TUnit First{};
    for (const TUnit& U : DifferingUnits(Read, After, false))
      if (!Under.count(U) && !Outside++) First = U;
    if (Outside) {
      Report.Fail(V, Mark.Name, "outside", std::to_string(Outside) + " MCUs outside the stripes changed, the first at " +
                                              std::to_string(First.first) + "," + std::to_string(First.second) +
                                              SaveOutput(Options, S, Mark.Name, Out));
      continue;
    }
    std::string Failure;
    if (Pixels && !PixelCheck.Run(Stripes, Out, After, Failure))
      Report.Fail(V, Mark.Name, "pixels", Failure + SaveOutput(Options, S, Mark.Name, Out));
  }
}

// The child's work: the file itself, or its damaged copies; the counts last.
void CheckFile(const TOptions& Options, const std::string& Path, TReport& Report) {
  const TBytes Data = codec_support::ReadFileBytes(Path);
  const std::string Stem = std::filesystem::path(Path).stem().string();
  if (Data.empty()) {
    Report.Fail("", "-", "unreadable", "cannot read the file");
  } else if (!Options.Damage) {
    ++Report.Variants;
    CheckSource(Options, TSource{"", Data, false, Stem}, Report);
  } else {
    for (int I = Options.FirstCopy; I < Options.FirstCopy + Options.Damage; ++I) {
      TSource S{"", {}, true, Stem + ".damage-" + std::to_string(I)};
      std::string What;
      S.Data = Damaged(Data, std::filesystem::path(Path).filename().string(), I, Options.Seed, What);
      S.Variant = "damage " + std::to_string(I) + ": " + What;
      ++Report.Variants;
      CheckSource(Options, S, Report);
    }
  }
  Report.Send("S\t" + std::to_string(Report.Variants) + "\t" + std::to_string(Report.Refused) + "\t" +
              std::to_string(Report.Edits) + "\t" + std::to_string(Report.Copied) + "\t" +
              std::to_string(Report.Replaced) + "\t" + std::to_string(Report.FullPath));
}

// [SECTION] The files, each in a process of its own

struct TTotals {
  uint64_t Files = 0, Variants = 0, Refused = 0, Edits = 0, Copied = 0, Replaced = 0, FullPath = 0;
  std::map<std::string, uint64_t> FailuresByClass;
};

struct TChild {
  pid_t Pid = 0;
  int Fd = -1;
  std::string Path, Received, LastEdit = "-\t-";
  std::chrono::steady_clock::time_point Started;
};

std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> Out;
  size_t From = 0;
  for (size_t Tab; (Tab = Line.find('\t', From)) != std::string::npos; From = Tab + 1) Out.push_back(Line.substr(From, Tab - From));
  Out.push_back(Line.substr(From));
  return Out;
}

TChild Start(TOptions Options, const std::string& Path, int Round) {
  Options.FirstCopy = Round * Options.Damage;
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t Pid = fork();
  if (Pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (Pid == 0) {
    close(Pipe[0]);
    alarm(Options.Timeout);
    TReport Report;
    Report.Fd = Pipe[1];
    CheckFile(Options, Path, Report);
    _exit(0);
  }
  close(Pipe[1]);
  TChild Child;
  Child.Pid = Pid;
  Child.Fd = Pipe[0];
  Child.Path = Path;
  Child.Started = std::chrono::steady_clock::now();
  return Child;
}

// A damaged copy that failed, written to be checked again as a file of its own (made again here: the
// child that failed may have died with it).
std::string SaveDamaged(const TOptions& Options, const std::string& Path, const std::string& Variant) {
  if (Options.SaveDir.empty() || Variant.rfind("damage ", 0) != 0) return std::string();
  const int Index = std::atoi(Variant.c_str() + 7);
  std::string What;
  const TBytes Data = Damaged(codec_support::ReadFileBytes(Path), std::filesystem::path(Path).filename().string(),
                              Index, Options.Seed, What);
  std::filesystem::create_directories(Options.SaveDir);
  const std::string Name =
      Options.SaveDir + "/" + std::filesystem::path(Path).stem().string() + ".damage-" + std::to_string(Index) + ".jpg";
  codec_support::WriteFileBytes(Name, Data);
  return Name;
}

void Failure(const TOptions& Options, TTotals& Totals, const std::string& Path, const std::string& Variant,
             const std::string& Mark, const std::string& Class, const std::string& What) {
  ++Totals.FailuresByClass[Class];
  std::string Where = Path;
  if (!Variant.empty()) Where += " [" + Variant + "]";
  std::printf("%s: %s: %s: %s", Where.c_str(), Mark.c_str(), Class.c_str(), What.c_str());
  const std::string Saved = SaveDamaged(Options, Path, Variant);
  if (!Saved.empty()) std::printf(" (saved as %s)", Saved.c_str());
  std::printf("\n");
}

// Reads what the child sent, and when it has ended, its failures and counts.
void Finish(const TOptions& Options, TChild& Child, TTotals& Totals) {
  int Status = 0;
  waitpid(Child.Pid, &Status, 0);
  close(Child.Fd);
  ++Totals.Files;
  bool Counted = false;
  size_t From = 0;
  for (size_t End; (End = Child.Received.find('\n', From)) != std::string::npos; From = End + 1) {
    const std::vector<std::string> F = Fields(Child.Received.substr(From, End - From));
    if (F[0] == "M" && F.size() == 3) {
      Child.LastEdit = F[1] + "\t" + F[2];
    } else if (F[0] == "F" && F.size() == 5) {
      Failure(Options, Totals, Child.Path, F[1], F[2], F[3], F[4]);
    } else if (F[0] == "S" && F.size() == 7) {
      Counted = true;
      Totals.Variants += std::stoull(F[1]);
      Totals.Refused += std::stoull(F[2]);
      Totals.Edits += std::stoull(F[3]);
      Totals.Copied += std::stoull(F[4]);
      Totals.Replaced += std::stoull(F[5]);
      Totals.FullPath += std::stoull(F[6]);
    }
  }
  if (Counted && WIFEXITED(Status) && WEXITSTATUS(Status) == 0) return;
  const std::vector<std::string> Last = Fields(Child.LastEdit);
  if (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGALRM)
    Failure(Options, Totals, Child.Path, Last[0], Last[1], "timeout",
            "no answer in " + std::to_string(Options.Timeout) + " s");
  else if (WIFSIGNALED(Status))
    Failure(Options, Totals, Child.Path, Last[0], Last[1], "crash", strsignal(WTERMSIG(Status)));
  else
    Failure(Options, Totals, Child.Path, Last[0], Last[1], "crash", "exit status " + std::to_string(WEXITSTATUS(Status)));
}

std::vector<std::string> FilesOf(const std::vector<std::string>& Inputs) {
  std::vector<std::string> Files;
  const auto IsJpeg = [](const std::filesystem::path& P) {
    std::string Ext = P.extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext == ".jpg" || Ext == ".jpeg";
  };
  for (const std::string& Input : Inputs) {
    if (!std::filesystem::is_directory(Input)) {
      Files.push_back(Input);
      continue;
    }
    std::vector<std::string> Found;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Input))
      if (Entry.is_regular_file() && IsJpeg(Entry.path())) Found.push_back(Entry.path().string());
    std::sort(Found.begin(), Found.end());
    Files.insert(Files.end(), Found.begin(), Found.end());
  }
  return Files;
}

const char* Usage =
    "usage: jpeg_differential [--damage N] [--seed S] [--jobs J] [--seconds S] [--timeout S] [--save DIR]\n"
    "                         [--huffman source|optimised|standard] [--misdraw] FILE|DIR...\n"
    "Stamps every JPEG given (directories: every *.jpg and *.jpeg in them) at several marks and checks each\n"
    "edit against libjpeg's reading of the source; --damage N checks N damaged copies of each instead (with\n"
    "--seconds, rounds of N new ones until the time is up), saved to --save DIR when they fail (with failing\n"
    "outputs). --misdraw paints past the marks, to see the checks fail. Prints one line per failure and a\n"
    "summary; exits 1 on any failure.\n";

bool ParseOptions(int Argc, char** Argv, TOptions& Options) {
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    const bool HasValue = I + 1 < Argc;
    if (Arg == "--damage" && HasValue) Options.Damage = std::atoi(Argv[++I]);
    else if (Arg == "--seed" && HasValue) Options.Seed = std::strtoull(Argv[++I], nullptr, 10);
    else if (Arg == "--jobs" && HasValue) Options.Jobs = std::max(1, std::atoi(Argv[++I]));
    else if (Arg == "--seconds" && HasValue) Options.Seconds = std::atof(Argv[++I]);
    else if (Arg == "--timeout" && HasValue) Options.Timeout = unsigned(std::max(1, std::atoi(Argv[++I])));
    else if (Arg == "--save" && HasValue) Options.SaveDir = Argv[++I];
    else if (Arg == "--misdraw") Options.Misdraw = true;
    else if (Arg == "--huffman" && HasValue) {
      const std::string Way = Argv[++I];
      if (Way == "source") Options.Huffman = TJpegHuffman::AsTheSource;
      else if (Way == "optimised") Options.Huffman = TJpegHuffman::Optimised;
      else if (Way == "standard") Options.Huffman = TJpegHuffman::Standard;
      else return false;
    } else if (Arg.rfind("--", 0) == 0) {
      return false;
    } else {
      Options.Inputs.push_back(Arg);
    }
  }
  return !Options.Inputs.empty() && Options.Damage >= 0;
}

}  // namespace

int main(int Argc, char** Argv) {
  TOptions Options;
  if (!ParseOptions(Argc, Argv, Options)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::vector<std::string> Files = FilesOf(Options.Inputs);
  if (Files.empty()) {
    std::fprintf(stderr, "jpeg_differential: no JPEG files in what was given\n");
    return 2;
  }
  // A run with a time limit takes the files in an order of the seed's: a part of a corpus holds some of
  // every writer's. With damage, rounds of new damaged copies follow one another until the time is up.
  if (Options.Seconds > 0) std::shuffle(Files.begin(), Files.end(), std::mt19937_64(Options.Seed));
  const bool Rounds = Options.Damage > 0 && Options.Seconds > 0;
  int Round = 0;
  const auto Started = std::chrono::steady_clock::now();
  const auto Elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count(); };
  TTotals Totals;
  std::vector<TChild> Running;
  size_t Next = 0;
  bool TimeUp = false;
  for (;;) {
    TimeUp = TimeUp || (Options.Seconds > 0 && Elapsed() >= Options.Seconds);
    if (Rounds && !TimeUp && Next == Files.size()) {
      ++Round;
      Next = 0;
      std::shuffle(Files.begin(), Files.end(), std::mt19937_64(Options.Seed + uint64_t(Round)));
    }
    if (Running.empty() && (TimeUp || Next == Files.size())) break;
    while (!TimeUp && Next < Files.size() && Running.size() < size_t(Options.Jobs))
      Running.push_back(Start(Options, Files[Next++], Round));
    std::vector<pollfd> Polled;
    for (const TChild& Child : Running) Polled.push_back({Child.Fd, POLLIN, 0});
    if (poll(Polled.data(), Polled.size(), 1000) <= 0) continue;
    for (size_t I = Running.size(); I-- > 0;) {
      if (!Polled[I].revents) continue;
      char Buffer[65536];
      const ssize_t N = read(Running[I].Fd, Buffer, sizeof Buffer);
      if (N > 0) {
        Running[I].Received.append(Buffer, size_t(N));
        continue;
      }
      Finish(Options, Running[I], Totals);
      Running.erase(Running.begin() + std::ptrdiff_t(I));
    }
  }
  uint64_t Failures = 0;
  std::string Classes;
  for (const auto& [Class, Count] : Totals.FailuresByClass) {
    Failures += Count;
    Classes += (Classes.empty() ? " (" : ", ") + Class + " " + std::to_string(Count);
  }
  if (!Classes.empty()) Classes += ")";
  std::printf("jpeg_differential: %llu files", static_cast<unsigned long long>(Round ? Files.size() : Totals.Files));
  if (Options.Damage) std::printf(", %llu damaged copies", static_cast<unsigned long long>(Totals.Variants));
  std::printf(" (%llu refused by libjpeg), %llu edits (%llu copying the source's data, %llu left to the full path), "
              "%llu MCUs replaced, %llu failures%s in %.0f s\n",
              static_cast<unsigned long long>(Totals.Refused), static_cast<unsigned long long>(Totals.Edits),
              static_cast<unsigned long long>(Totals.Copied), static_cast<unsigned long long>(Totals.FullPath),
              static_cast<unsigned long long>(Totals.Replaced),
              static_cast<unsigned long long>(Failures), Classes.c_str(), Elapsed());
  if (Rounds)
    std::printf("jpeg_differential: %d rounds of %d damaged copies of each file, the last over %zu of %zu files\n",
                Round + 1, Options.Damage, Next, Files.size());
  else if (Next < Files.size())
    std::printf("jpeg_differential: stopped at the time limit, %zu of %zu files not checked\n", Files.size() - Next,
                Files.size());
  return Failures ? 1 : 0;
}
