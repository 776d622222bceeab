// The JPEG block editor's time per image on a given photo, in one process (as a batch runs it):
// a rectangle the size of a corner mark filled; the standard Huffman tables, optimised ones and the
// source's own, the coefficients' memory fresh for each image and reused; and each way's decoded
// output against libjpeg's writing with optimised tables (the largest difference and the PSNR).
// Prints, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/resource.h>

#include "imagefile/codec/Formats.h"
#include "imagefile/codec/JpegBlocks.h"

namespace {

bool FillMark(void*, imagefile::TPixelBuffer& Pixels, const imagefile::TPixelRect&) {
  // Stripes, as glyphs leave some pixels alone.
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y)
    for (uint32_t X = 0; X < Pixels.Width; ++X)
      if ((X + Y) / 12 % 2 == 0) std::memset(Pixels.Row(Y) + X * 3, 230, 3);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jpeg_blocks_bench PHOTO.jpg [RUNS]\n");
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  const std::vector<uint8_t> Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const int Runs = argc > 2 ? std::atoi(argv[2]) : 10;
  std::vector<uint8_t> Out;
  struct TWay {
    const char* Name;
    imagefile::TJpegHuffman Huffman;
  };
  const TWay Ways[] = {{"standard", imagefile::TJpegHuffman::Standard},
                       {"optimised", imagefile::TJpegHuffman::Optimised},
                       {"as the source", imagefile::TJpegHuffman::AsTheSource}};
  std::vector<uint8_t> Outputs[3];
  for (const bool Reuse : {false, true})
  for (size_t WayIndex = 0; WayIndex < 3; ++WayIndex) {
    const TWay& Way = Ways[WayIndex];
    imagefile::TJpegBlockEdit Edit;
    Edit.Huffman = Way.Huffman;
    imagefile::TJpegBlockStats Stats;
    double Total = 0, Read = 0, Region = 0, Write = 0;
    for (int Run = 0; Run < Runs; ++Run) {
      // A mark of 1,200 x 200 pixels near the bottom-right corner.
      Edit.Touched = {2700, 2700, 1200, 200};
      if (!Reuse) imagefile::ReleaseJpegBlockMemory();
      const auto Start = std::chrono::steady_clock::now();
      const imagefile::TCodecResult Result =
          imagefile::EditJpegBlocks(Data.data(), Data.size(), 300'000'000, Edit, FillMark, nullptr, Out, &Stats);
      Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      Read += Stats.ReadSeconds;
      Region += Stats.RegionSeconds;
      Write += Stats.WriteSeconds;
      if (!Result.Ok()) {
        std::fprintf(stderr, "failed: %s\n", Result.Detail.c_str());
        return 1;
      }
    }
    Outputs[WayIndex] = Out;
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    std::printf("memory %-6s, Huffman tables %-13s: %.3f s per image (read %.3f, region %.3f, write %.3f), %zu bytes "
                "(source %zu), MCUs %u, decoded %u, replaced %u, encoded %u, peak RSS %ld MB\n",
                Reuse ? "reused" : "fresh", Way.Name, Total / Runs, Read / Runs, Region / Runs, Write / Runs, Out.size(),
                Data.size(), Stats.Mcus, Stats.McusDecoded, Stats.McusReplaced, Stats.McusEncoded, Usage.ru_maxrss / 1024);
  }
  imagefile::TPixelBuffer Pictures[3];
  for (int Way = 0; Way < 3; ++Way) {
    imagefile::TSourceInfo Info;
    if (!imagefile::DecodeJpeg(Outputs[Way].data(), Outputs[Way].size(), 300'000'000, Info, Pictures[Way]).Ok()) {
      std::fprintf(stderr, "%s: the output does not decode\n", Ways[Way].Name);
      return 1;
    }
  }
  for (const int Way : {0, 2}) {
    int Largest = 0;
    double Squares = 0;
    const imagefile::TPixelBuffer &A = Pictures[Way], &B = Pictures[1];
    for (uint32_t Y = 0; Y < A.Height; ++Y)
      for (uint32_t X = 0; X < A.Width * 3; ++X) {
        const int D = A.Row(Y)[X] - B.Row(Y)[X];
        Largest = std::max(Largest, std::abs(D));
        Squares += double(D) * D;
      }
    const double Mse = Squares / (double(A.Width) * A.Height * 3);
    std::printf("decoded, %-13s against optimised: largest difference %d, PSNR %.1f dB over the image\n", Ways[Way].Name,
                Largest, Mse > 0 ? 10 * std::log10(255.0 * 255.0 / Mse) : INFINITY);
  }
  return 0;
}
