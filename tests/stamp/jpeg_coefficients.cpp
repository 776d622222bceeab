// Reading a JPEG's coefficients for the tests, and comparing them by MCU.
#include "tests/stamp/jpeg_coefficients.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "imagefile/codec/JpegSupport.h"

namespace jpeg_coefficients {

using imagefile::InstallJpegErrors;
using imagefile::TJpegErrors;

namespace {

// Nothing with a destructor is made in this frame after setjmp: libjpeg's longjmp lands here.
void ReadCoefficientsInto(const TBytes& Data, TCoefficients& Out) {
  // Zero-initialised before setjmp, so the error path below destroys the same object whether or
  // not libjpeg got past creating it.
  jpeg_decompress_struct D{};
  TJpegErrors Errors;
  InstallJpegErrors(Errors);
  D.err = &Errors.Manager;
  // A libjpeg error longjmps back here with a nonzero value; Out then keeps whatever fields and
  // components were already filled, but Ok is false.
  if (setjmp(Errors.Return)) {
    jpeg_destroy_decompress(&D);
    Out.Ok = false;
    return;
  }
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Data.data(), static_cast<unsigned long>(Data.size()));
  // Every APP0 to APP15 marker and every COM marker is saved whole; this has to happen before
  // jpeg_read_header, or Markers stays empty.
  for (int App = 0; App < 16; ++App) jpeg_save_markers(&D, JPEG_APP0 + App, 0xFFFF);
  jpeg_save_markers(&D, JPEG_COM, 0xFFFF);
  jpeg_read_header(&D, TRUE);
  // One virtual block array per component, read without decoding to pixels.
  jvirt_barray_ptr* Arrays = jpeg_read_coefficients(&D);
  Out.Width = D.image_width;
  Out.Height = D.image_height;
  Out.Components = D.num_components;
  Out.Progressive = D.progressive_mode;
  Out.RestartInterval = D.restart_interval;
  Out.MaxH = D.max_h_samp_factor;
  Out.MaxV = D.max_v_samp_factor;
  for (jpeg_saved_marker_ptr M = D.marker_list; M; M = M->next)
    Out.Markers.emplace_back(M->marker, TBytes(M->data, M->data + M->data_length));
  for (int C = 0; C < D.num_components; ++C) {
    const jpeg_component_info& Info = D.comp_info[C];
    TCoefficients::TComponent& Comp = Out.Comps.emplace_back();
    Comp.H = Info.h_samp_factor;
    Comp.V = Info.v_samp_factor;
    Comp.Columns = (Info.width_in_blocks + Comp.H - 1) / Comp.H * Comp.H;
    // Rounded up to whole MCUs: a luma plane 17 blocks high with V 2 gives 18 Rows, while
    // ImageRows stays 17.
    Comp.Rows = (Info.height_in_blocks + Comp.V - 1) / Comp.V * Comp.V;
    Comp.ImageColumns = Info.width_in_blocks;
    Comp.ImageRows = Info.height_in_blocks;
    Comp.Quant.assign(Info.quant_table->quantval, Info.quant_table->quantval + DCTSIZE2);
    for (uint32_t Row = 0; Row < Comp.Rows; ++Row) {
      // One block row at a time, read-only; its Columns blocks of 64 coefficients each are
      // appended in a row, so Blocks is indexed with the padded Columns as the stride.
      JBLOCKARRAY Blocks = (*D.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&D), Arrays[C], Row, 1, FALSE);
      Comp.Blocks.insert(Comp.Blocks.end(), Blocks[0][0], Blocks[0][0] + size_t(Comp.Columns) * DCTSIZE2);
    }
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  Out.Ok = true;
}

}  // namespace

TCoefficients ReadCoefficients(const TBytes& Data) {
  TCoefficients Out;
  ReadCoefficientsInto(Data, Out);
  return Out;
}

// A grey image's unit is one 8x8 block; otherwise it is an MCU, for example 16x16 for 4:2:0.
uint32_t UnitWidth(const TCoefficients& F) { return F.Components == 1 ? 8 : 8 * F.MaxH; }
uint32_t UnitHeight(const TCoefficients& F) { return F.Components == 1 ? 8 : 8 * F.MaxV; }

// B is indexed by A's layout, so both must have the same components and block counts.
std::set<TUnit> DifferingUnits(const TCoefficients& A, const TCoefficients& B, bool Padding) {
  std::set<TUnit> Units;
  for (int C = 0; C < A.Components; ++C) {
    const auto& Ca = A.Comps[C];
    const auto& Cb = B.Comps[C];
    // A block's column divided by its component's H gives its MCU: luma column 5 at H 2 lies in
    // MCU 2, chroma column 5 at H 1 in MCU 5.
    const uint32_t PerUnitX = A.Components == 1 ? 1 : Ca.H, PerUnitY = A.Components == 1 ? 1 : Ca.V;
    for (uint32_t Row = 0; Row < (Padding ? Ca.Rows : Ca.ImageRows); ++Row)
      for (uint32_t Col = 0; Col < (Padding ? Ca.Columns : Ca.ImageColumns); ++Col) {
        const size_t I = (size_t(Row) * Ca.Columns + Col) * DCTSIZE2;
        if (std::memcmp(&Ca.Blocks[I], &Cb.Blocks[I], sizeof(JBLOCK)) != 0) Units.insert({Col / PerUnitX, Row / PerUnitY});
      }
  }
  return Units;
}

std::set<TUnit> UnitsUnder(const TCoefficients& F, const imagefile::TPixelRect& R, bool Whole) {
  std::set<TUnit> Units;
  const uint32_t Uw = UnitWidth(F), Uh = UnitHeight(F);
  const uint32_t Right = std::min(R.X + R.Width, F.Width), Bottom = std::min(R.Y + R.Height, F.Height);
  // The loops start at the unit holding R's corner: with X 20, Width 10 and Uw 16, only unit 1 is
  // visited, since the next starts at 32, past the clipped Right of 30.
  for (uint32_t Uy = R.Y / Uh; Uy * Uh < Bottom; ++Uy)
    for (uint32_t Ux = R.X / Uw; Ux * Uw < Right; ++Ux) {
      const uint32_t L = Ux * Uw, T = Uy * Uh, Rr = std::min(L + Uw, F.Width), B = std::min(T + Uh, F.Height);
      // A unit's edges are first clipped to the image, so a partial unit at the image's edge
      // counts as whole once R reaches that edge.
      if (!Whole || (L >= R.X && T >= R.Y && Rr <= Right && B <= Bottom)) Units.insert({Ux, Uy});
    }
  return Units;
}

}  // namespace jpeg_coefficients
