// The JPEG block editor's time per image on a given photo, in one process (as a batch runs it):
// a rectangle the size of a corner mark filled; the standard Huffman tables, optimised ones and the
// source's own, the coefficients' memory fresh for each image and reused. Prints, asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/resource.h>

#include "imagefile/codec/JpegBlocks.h"
#include "imagefile/codec/JpegScan.h"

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
    std::fprintf(stderr, "usage: jpeg_blocks_bench PHOTO.jpg [RUNS [source]]\n");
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
  for (const bool Reuse : {false, true})
  for (const TWay& Way : Ways) {
    // "source": the source's tables alone, the way lumstamp writes.
    if (argc > 3 && std::strcmp(argv[3], "source") == 0 && Way.Huffman != imagefile::TJpegHuffman::AsTheSource) continue;
    imagefile::TJpegBlockEdit Edit;
    Edit.Huffman = Way.Huffman;
    imagefile::TJpegBlockStats Stats;
    double Total = 0;
    for (int Run = 0; Run < Runs; ++Run) {
      // A mark of 1,200 x 200 pixels near the bottom-right corner.
      Edit.Touched = {2700, 2700, 1200, 200};
      if (!Reuse) imagefile::ReleaseJpegBlockMemory();
      const auto Start = std::chrono::steady_clock::now();
      const imagefile::TCodecResult Result =
          imagefile::EditJpegBlocks(Data.data(), Data.size(), 300'000'000, Edit, FillMark, nullptr, Out, &Stats);
      Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      if (!Result.Ok()) {
        std::fprintf(stderr, "failed: %s\n", Result.Detail.c_str());
        return 1;
      }
    }
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    std::printf("memory %-6s, Huffman tables %-13s: %.3f s per image, %zu bytes (source %zu), MCUs %u, decoded %u, replaced %u, "
                "%s (%u coded again), peak RSS %ld MB\n",
                Reuse ? "reused" : "fresh", Way.Name, Total / Runs, Out.size(), Data.size(), Stats.Mcus, Stats.McusDecoded,
                Stats.McusReplaced, Stats.Copied ? "copied" : "written whole", Stats.McusTranscoded, Usage.ru_maxrss / 1024);
  }
  // What reading an output back before it is written costs (every MCU decoded once more), beside the
  // edit's own time above.
  imagefile::TScanMap Map;
  static imagefile::THuffmanDecoder Decoders[2][NUM_HUFF_TBLS];
  const auto Start = std::chrono::steady_clock::now();
  bool Whole = true;
  for (int Run = 0; Run < Runs; ++Run) Whole = imagefile::SequentialScanReadsBack(Out.data(), Out.size(), Map, Decoders) && Whole;
  std::printf("reading the output back: %.3f s per image (%s; included in the times above)\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() / Runs,
              Whole ? "reads back" : "DOES NOT READ BACK");
  return Whole ? 0 : 1;
}
