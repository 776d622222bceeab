// Writes the imagefile tests' byte-level fixtures (tests/stamp/imagefile_fixtures.h) as seeds of the fuzz
// targets: DIR/<target>/fixture-<what>. Each shows one structure the tests build by hand (markers and
// segments, IFDs in either byte order, chunks, frames, pages), which the images made by ImageMagick do
// not. Usage: fuzz_seed_writer DIR (scripts/fuzz-seeds runs it).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/stamp/imagefile_fixtures.h"

using namespace imagefile_fixtures;

namespace {

std::filesystem::path Root;
bool Failed = false;

void Write(const char* Target, const std::string& Name, const TBytes& Data) {
  const std::filesystem::path Dir = Root / Target;
  std::error_code Error;
  std::filesystem::create_directories(Dir, Error);
  std::ofstream Out(Dir / ("fixture-" + Name), std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  if (!Out) {
    std::fprintf(stderr, "fuzz_seed_writer: cannot write %s\n", (Dir / Name).c_str());
    Failed = true;
  }
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer DIR\n");
    return 2;
  }
  Root = Argv[1];

  // EXIF blocks as cameras lay them out, in both byte orders, with and without the Exif IFD and the
  // thumbnail; the same inside a JPEG's APP1.
  const TBytes Thumbnail(40, 0x5A);
  const TExifSpec Exifs[] = {
      {false, 6, 3, 640, 480, Thumbnail, false},
      {true, 8, 4, 4000, 3000, Thumbnail, false},
      {false, 3, 0, 0, 0, {}, false},
      {true, 0, 4, 16, 8, Thumbnail, true},
  };
  int N = 0;
  for (const TExifSpec& Spec : Exifs) {
    const TBytes Tiff = MakeExif(Spec).Tiff;
    const std::string Name = std::to_string(N++) + (Spec.BigEndian ? "-mm" : "-ii");
    Write("exif", Name, Tiff);
    TJpegSpec Jpeg;
    Jpeg.Apps = {ExifSegment(Tiff)};
    Write("jpeg", "exif-" + Name, MakeJpeg(Jpeg));
    Jpeg.Apps.push_back(XmpSegment("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:Description tiff:Orientation=\"6\" "
                                   "exif:PixelXDimension=\"16\"><exif:PixelYDimension>8</exif:PixelYDimension>"
                                   "</rdf:Description></x:xmpmeta>"));
    Jpeg.Apps.push_back(JpegSegment(0xE2, Bytes(std::string("ICC_PROFILE\0\1\1", 14) + "a profile's bytes")));
    Jpeg.Apps.push_back(JpegSegment(0xED, Bytes(std::string("Photoshop 3.0\0", 14) + "8BIM")));
    Write("jpeg_metadata", "exif-xmp-icc-iptc-" + Name, MakeJpeg(Jpeg));
  }

  // JPEG marker structures: one scan, progressive-like several, no end marker, no JFIF.
  TJpegSpec Jpeg;
  Write("jpeg", "one-scan", MakeJpeg(Jpeg));
  Jpeg.Scans = 3;
  Write("jpeg", "three-scans", MakeJpeg(Jpeg));
  Jpeg = {};
  Jpeg.EndMarker = false;
  Jpeg.Jfif = false;
  Write("jpeg", "no-end", MakeJpeg(Jpeg));
  Write("jpeg_metadata", "plain", MakeJpeg(TJpegSpec{}));

  // PNG: a plain one, one with an eXIf chunk, a palette one with transparency, grey 16-bit.
  Write("png", "rgb", MakePng(4, 3));
  Write("png", "exif", MakePng(4, 3, {PngChunk("eXIf", MakeExif(Exifs[0]).Tiff)}));
  {
    TBytes P{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Append(P, PngHeader(2, 2, 8, 3));
    Append(P, PngChunk("PLTE", {255, 0, 0, 0, 255, 0}));
    Append(P, PngChunk("tRNS", {128}));
    Append(P, PngChunk("IDAT", {0x78, 0xDA, 0x63, 0x60, 0x60, 0x04, 0x42, 0x00, 0x00, 0x0C, 0x00, 0x03}));
    Append(P, PngChunk("IEND", {}));
    Write("png", "palette", P);
  }
  {
    TBytes P{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Append(P, PngHeader(1, 1, 16, 0));
    Append(P, PngChunk("IDAT", {0x78, 0xDA, 0x63, 0x68, 0x60, 0x00, 0x00, 0x01, 0x03, 0x00, 0x81}));
    Append(P, PngChunk("IEND", {}));
    Write("png", "grey16", P);
  }

  Write("bmp", "bottom-up", MakeBmp(5, 3));
  Write("bmp", "top-down", MakeBmp(3, -2));
  Write("gif", "one-frame", MakeGif(8, 8, {{8, 8}}));
  Write("gif", "frames", MakeGif(8, 8, {{4, 4}, {8, 8}}));
  Write("gif", "screen-zero", MakeGif(0, 0, {{3, 2}}));

  TWebpSpec Webp;
  Write("webp", "lossless", MakeWebp(Webp));
  Webp.Lossy = true;
  Write("webp", "lossy", MakeWebp(Webp));
  Webp.Extended = true;
  Webp.Exif = MakeExif(Exifs[1]).Tiff;
  Write("webp", "extended-exif", MakeWebp(Webp));
  Webp.Frames = 2;
  Write("webp", "frames", MakeWebp(Webp));

  Write("tiff", "ii-oriented", MakeTiff(false, 8, 4, 6));
  Write("tiff", "mm-pages", MakeTiff(true, 4, 4, 0, 3));
  Write("exif", "tiff-file", MakeTiff(false, 8, 4, 8));
  return Failed ? 1 : 0;
}
