// A JPEG edited by its blocks: the MCUs under the drawing decoded and encoded again on their own
// through libjpeg-turbo, the rest kept. A sequential source's data is read by our own pass and copied
// around the MCUs coded afresh; any other source is read and written whole by libjpeg's coefficient
// interface.
#include "imagefile/codec/JpegBlocks.h"

#include <algorithm>
#include <cstring>

#include "imagefile/JpegHeader.h"
#include "imagefile/JpegMetadata.h"
#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/JpegScan.h"
#include "imagefile/codec/JpegSupport.h"

#include <jerror.h>

// libjpeg leaves the type of a virtual block array to its memory manager. The block editor's
// arrays are its own: rows of blocks in memory that a worker keeps from image to image, where
// libjpeg's would be allocated, zeroed and faulted in again for every image (a 12-megapixel 4:4:4
// photo holds 72 MB of coefficients).
struct jvirt_barray_control {
  JBLOCKROW* Rows = nullptr;
  JDIMENSION Columns = 0, RowCount = 0;
  bool PreZero = false;
  JDIMENSION FirstUnzeroed = 0;  // rows are zeroed as they are first reached, as libjpeg does
  JDIMENSION FirstFresh = 0;     // rows from here on lie in memory not written since it was mapped: zero
};

namespace imagefile {

namespace {

constexpr int MaxComponents = 3;  // grey, YCbCr or RGB
constexpr uint32_t BlockSide = DCTSIZE;

uint32_t DivideRoundingUp(uint32_t Value, uint32_t By) { return (Value + By - 1) / By; }

// Whether libjpeg's encoder can write these blocks: an 8-bit JPEG's AC coefficients take 10 bits at
// most and its DC differences 11, which a DC within [-1024, 1023] keeps to. libjpeg's decoder reads
// larger ones without a word (from tables holding longer categories); its encoder writes them as
// nothing with its standard tables, and refuses them when optimising.
bool FitsEightBits(const JBLOCK* Blocks, size_t Count) {
  for (size_t B = 0; B < Count; ++B) {
    if (Blocks[B][0] < -1024 || Blocks[B][0] > 1023) return false;
    for (int K = 1; K < DCTSIZE2; ++K)
      if (Blocks[B][K] < -1023 || Blocks[B][K] > 1023) return false;
  }
  return true;
}
uint32_t RoundUp(uint32_t Value, uint32_t To) { return DivideRoundingUp(Value, To) * To; }

// Markers the copying writer reads or writes (jpeglib.h names only APPn, COM, RST0 and EOI).
constexpr uint8_t StartOfImage = 0xD8, StartOfScan = 0xDA, HuffmanTables = 0xC4;

bool IsAdobeSegment(const jpeg_marker_struct& M) {
  return M.marker == JPEG_APP0 + 14 && M.data_length >= 5 && std::memcmp(M.data, "Adobe", 5) == 0;
}

bool IsJfifSegment(const jpeg_marker_struct& M) {
  return M.marker == JPEG_APP0 && M.data_length >= 5 && std::memcmp(M.data, "JFIF\0", 5) == 0;
}

// Memory for coefficients, kept from image to image, its pages left untouched until used (a
// 12-megapixel photo's 48 to 72 MB on huge pages cost a few dozen page faults rather than some
// 15,000, which on a virtual machine take longer than decoding the picture).
class TBlockMemory {
 public:
  JBLOCKROW Data() const { return reinterpret_cast<JBLOCKROW>(Bytes_.Data()); }

  // Blocks from here on have not been written since the memory was mapped, and read as zero.
  size_t FirstFresh() const { return Written_; }
  void MarkWritten(size_t Blocks) { Written_ = std::max(Written_, Blocks); }

  // Room for Blocks blocks (contents undefined); false when there is no memory for them.
  bool Reserve(size_t Blocks) {
    bool New = false;
    if (!Bytes_.Reserve(Blocks * sizeof(JBLOCK), &New)) return false;
    if (New) Written_ = TByteBuffer::NewMemoryIsZero ? 0 : Blocks;
    return true;
  }

  void Release() {
    Bytes_.Release();
    Written_ = 0;
  }

 private:
  TByteBuffer Bytes_;
  size_t Written_ = 0;
};

// The block arrays a libjpeg object asks for, in memory kept from one image to the next. Attached
// to an object, it answers that object's requests for block arrays (up to one per component; more
// go to libjpeg's own manager) and its accesses to them.
class TBlockArrays {
 public:
  // Forgets the arrays of the last image; their memory stays for the next.
  void Reset() {
    Count_ = 0;
    Realized_ = false;
  }

  void ReleaseMemory() {
    Reset();
    Memory_.Release();
    std::vector<JBLOCKROW>().swap(RowTable_);
  }

  // Jpeg's requests and accesses come here; client_data is Jpeg's pointer back to this store.
  void Attach(j_common_ptr Jpeg) {
    Library_ = *Jpeg->mem;
    Jpeg->client_data = this;
    Jpeg->mem->request_virt_barray = Request;
    Jpeg->mem->realize_virt_arrays = Realize;
    Jpeg->mem->access_virt_barray = Access;
  }

 private:
  static TBlockArrays& Of(j_common_ptr Jpeg) { return *static_cast<TBlockArrays*>(Jpeg->client_data); }
  bool Owns(jvirt_barray_ptr Array) const { return Array >= Arrays_ && Array < Arrays_ + Count_; }

  static jvirt_barray_ptr Request(j_common_ptr Jpeg, int Pool, boolean PreZero, JDIMENSION Columns,
                                  JDIMENSION Rows, JDIMENSION MaxAccess) {
    TBlockArrays& Self = Of(Jpeg);
    if (Self.Realized_ || Self.Count_ == MAX_COMPONENTS)
      return Self.Library_.request_virt_barray(Jpeg, Pool, PreZero, Columns, Rows, MaxAccess);
    jvirt_barray_control& Array = Self.Arrays_[Self.Count_++];
    Array = jvirt_barray_control{};
    Array.Columns = Columns;
    Array.RowCount = Rows;
    Array.PreZero = PreZero;
    return &Array;
  }

  // Lays the arrays out in the store's memory, grown (never shrunk, never initialised: pages are
  // touched only as rows are reached) when this image needs more than the last. Rows in memory
  // fresh from the system are zero already: a process's first image is not zeroed twice.
  static void Realize(j_common_ptr Jpeg) {
    TBlockArrays& Self = Of(Jpeg);
    Self.Library_.realize_virt_arrays(Jpeg);
    if (Self.Realized_) return;
    Self.Realized_ = true;
    size_t Blocks = 0, Rows = 0;
    for (int I = 0; I < Self.Count_; ++I) {
      Blocks += size_t(Self.Arrays_[I].Columns) * Self.Arrays_[I].RowCount;
      Rows += Self.Arrays_[I].RowCount;
    }
    if (!Self.Memory_.Reserve(Blocks)) ERREXIT(Jpeg, JERR_OUT_OF_MEMORY);
    if (Self.RowTable_.size() < Rows) Self.RowTable_.resize(Rows);
    JBLOCKROW Next = Self.Memory_.Data();
    JBLOCKROW* NextRow = Self.RowTable_.data();
    const size_t FirstFresh = Self.Memory_.FirstFresh();
    for (int I = 0; I < Self.Count_; ++I) {
      jvirt_barray_control& Array = Self.Arrays_[I];
      Array.Rows = NextRow;
      for (JDIMENSION Row = 0; Row < Array.RowCount; ++Row) *NextRow++ = Next + size_t(Row) * Array.Columns;
      const size_t Begin = size_t(Next - Self.Memory_.Data());
      const size_t Columns = std::max<size_t>(Array.Columns, 1);
      Array.FirstFresh = Begin >= FirstFresh ? 0
                         : JDIMENSION(std::min<size_t>(Array.RowCount, (FirstFresh - Begin + Columns - 1) / Columns));
      Next += size_t(Array.Columns) * Array.RowCount;
    }
    Self.Memory_.MarkWritten(size_t(Next - Self.Memory_.Data()));
  }

  static JBLOCKARRAY Access(j_common_ptr Jpeg, jvirt_barray_ptr Array, JDIMENSION Start, JDIMENSION Count,
                            boolean Writable) {
    TBlockArrays& Self = Of(Jpeg);
    if (!Self.Owns(Array)) return Self.Library_.access_virt_barray(Jpeg, Array, Start, Count, Writable);
    if (!Array->Rows || Start + Count > Array->RowCount) ERREXIT(Jpeg, JERR_BAD_VIRTUAL_ACCESS);
    const JDIMENSION End = Start + Count;
    if (Array->PreZero && Array->FirstUnzeroed < End) {
      const JDIMENSION ZeroEnd = std::min(End, Array->FirstFresh);
      if (Array->FirstUnzeroed < ZeroEnd)
        std::memset(static_cast<void*>(Array->Rows[Array->FirstUnzeroed]), 0,
                    sizeof(JBLOCK) * Array->Columns * (ZeroEnd - Array->FirstUnzeroed));
      Array->FirstUnzeroed = End;
    }
    return Array->Rows + Start;
  }

  jpeg_memory_mgr Library_{};  // libjpeg's own methods, for everything else
  jvirt_barray_control Arrays_[MAX_COMPONENTS];
  int Count_ = 0;
  bool Realized_ = false;
  TBlockMemory Memory_;
  std::vector<JBLOCKROW> RowTable_;
};

// What one worker keeps from image to image.
struct TBlockWorkspace {
  TBlockArrays SourceArrays;
  // The copying writer's: the source's scan as read on our own, its band of coefficients, its Huffman
  // decoders, and the output as it is written.
  TScanMap Scan;
  TBlockMemory Band;
  std::vector<JBLOCKROW> BandRows;
  THuffmanDecoder Decoders[2][NUM_HUFF_TBLS];
  TByteBuffer Written;
  std::vector<uint32_t> Emitted, Transcoded;
  TPixelBuffer Pixels;
  std::vector<uint8_t> Before, RegionBytes, RedrawBytes, Segment, Changed, Row;
};

// One edit: up to six libjpeg objects (the source's header, and its coefficients when libjpeg reads
// them; the blocks around the region written as a small JPEG of their own and decoded to pixels; the
// drawn pixels encoded and read back as coefficients; libjpeg's output), released by the destructor
// whichever way Run ended.
class TBlockEditor {
  struct TComponent {
    uint32_t UnitColumns = 0, UnitRows = 0;      // blocks of this component in one unit
    uint32_t SourceColumns = 0, SourceRows = 0;  // of the source's coefficient array
  };
  struct TAreaComponent {
    uint32_t FirstColumn = 0, FirstRow = 0;  // the area's first block in the source's array
    uint32_t Columns = 0, Rows = 0;          // of the area's own arrays
  };
  // Whole units of the image: the region drawn on, or the area decoded around it.
  struct TArea {
    TPixelRect Rect;
    TAreaComponent Comps[MaxComponents];
  };

 public:
  TBlockEditor(const uint8_t* Data, size_t Size, uint64_t MaxPixels, const TJpegBlockEdit& Edit, TDrawRegion Draw,
               void* Context, std::vector<uint8_t>& Out, TJpegBlockStats& Stats, TBlockWorkspace& Workspace)
      : Data_(Data), Size_(Size), MaxPixels_(MaxPixels), Edit_(Edit), Draw_(Draw), Context_(Context), Out_(Out),
        Stats_(Stats), Arrays_(Workspace.SourceArrays), Pixels_(Workspace.Pixels), Before_(Workspace.Before),
        RegionBytes_(Workspace.RegionBytes), RedrawBytes_(Workspace.RedrawBytes), Segment_(Workspace.Segment),
        Changed_(Workspace.Changed), Row_(Workspace.Row), Workspace_(Workspace) {}
  ~TBlockEditor() {
    if (OutputCreated_) jpeg_destroy_compress(&Output_);
    if (RedrawnCreated_) jpeg_destroy_decompress(&Redrawn_);
    if (RedrawCreated_) jpeg_destroy_compress(&Redraw_);
    if (RegionReadCreated_) jpeg_destroy_decompress(&RegionRead_);
    if (RegionWriteCreated_) jpeg_destroy_compress(&RegionWrite_);
    if (SourceCreated_) jpeg_destroy_decompress(&Source_);
  }
  TBlockEditor(const TBlockEditor&) = delete;
  TBlockEditor& operator=(const TBlockEditor&) = delete;

  // No object with a destructor lives in this frame or the ones it calls: libjpeg's longjmp lands here.
  TProblem Run() {
    // Every field the editor indexes or sizes with is checked first, on our own reading of the header.
    if (const TProblem Problem = ReadJpegHeader(Data_, Size_, Header_, HeaderFault_); Problem != TProblem::None) {
      Failure_ = HeaderFault_.c_str();
      return Problem;
    }
    if (ExceedsPixelLimit(Header_.Width, Header_.Height, MaxPixels_)) return TProblem::TooManyPixels;
    if (Header_.ComponentCount > MaxComponents) return TProblem::Unsupported;
    for (int Class : {DcClass, AcClass})
      for (int Slot = 0; Slot < NUM_HUFF_TBLS; ++Slot)
        HeaderTables_[Class][Slot] = LibjpegHuffmanTable(Header_.Huffman[Class][Slot]);
    InstallJpegErrors(Errors_);
    if (setjmp(Errors_.Return)) return Reading_ ? JpegDecodeProblem(Errors_) : TProblem::CannotWrite;
    Source_.err = &Errors_.Manager;
    jpeg_create_decompress(&Source_);
    SourceCreated_ = true;
    Arrays_.Reset();
    Arrays_.Attach(reinterpret_cast<j_common_ptr>(&Source_));
    jpeg_mem_src(&Source_, Data_, static_cast<unsigned long>(Size_));
    for (int App = 0; App < 16; ++App) jpeg_save_markers(&Source_, JPEG_APP0 + App, 0xFFFF);
    jpeg_save_markers(&Source_, JPEG_COM, 0xFFFF);
    jpeg_read_header(&Source_, TRUE);
    if (!LibraryReadsTheHeaderAsWeDo()) {
      Failure_ = "the header reads two ways";
      return TProblem::Corrupt;
    }
    if (Source_.jpeg_color_space != JCS_GRAYSCALE && Source_.jpeg_color_space != JCS_YCbCr &&
        Source_.jpeg_color_space != JCS_RGB)
      return TProblem::Unsupported;
    PlanRegion();
    // A clean sequential file is read on our own, keeping only the coefficients around the mark;
    // anything else, or anything odd, is libjpeg's to read (and to say what is wrong).
    Own_ = ReadScanOurselves();
    if (!Own_) Coefficients_ = jpeg_read_coefficients(&Source_);  // to the end marker: a cut or broken file fails here
    Reading_ = false;
    if (Region_.Rect.Width > 0 && Region_.Rect.Height > 0) {
      if (!DecodeRegion()) return OutsideEightBits();
      Before_.assign(Pixels_.Bytes.begin(), Pixels_.Bytes.end());
      if (!Draw_(Context_, Pixels_, Region_.Rect)) {
        Failure_ = "drawing failed";
        return TProblem::CannotWrite;
      }
      if (FindChangedUnits()) {
        EncodeRegion();
        ReplaceChangedBlocks();
      }
    }
    if (Own_) {
      if (WriteCopied()) {
        Stats_.Copied = true;
        return CheckOutput();
      }
      // The source's tables cannot code the edit without changing codes the copy relies on: libjpeg
      // reads the coefficients whole after all and writes every block.
      Reading_ = true;
      Coefficients_ = jpeg_read_coefficients(&Source_);
      Reading_ = false;
      Own_ = false;
      if (Stats_.McusReplaced > 0) ReplaceChangedBlocks();
    }
    if (!SourceFitsEightBits()) return OutsideEightBits();
    WriteOutput();
    return CheckOutput();
  }

  const char* FailureText() const { return Failure_ ? Failure_ : Errors_.Text; }

 private:
  // Coefficients libjpeg's encoder cannot write are the full path's to take (it decodes them to pixels
  // as any decoder does and encodes those).
  TProblem OutsideEightBits() {
    Failure_ = "coefficients larger than an 8-bit JPEG holds";
    return TProblem::Unsupported;
  }

  // Every block of libjpeg's arrays, before its encoder writes them all.
  bool SourceFitsEightBits() {
    for (int C = 0; C < Source_.num_components; ++C)
      for (uint32_t Row = 0; Row < Components_[C].SourceRows; ++Row)
        if (!FitsEightBits(SourceBlocks(C, Row, false), Components_[C].SourceColumns)) return false;
    return true;
  }

  // The output's data read once more before anyone may write it: a file that would not decode is a
  // fault of ours, and fails here rather than leaving as a photo.
  TProblem CheckOutput() {
    if (SequentialScanReadsBack(Out_.data(), Out_.size(), Workspace_.Scan, Workspace_.Decoders)) return TProblem::None;
    Failure_ = "the written data did not read back";
    return TProblem::CannotWrite;
  }

  // libjpeg's reading of the header is what our checks passed: the fields the editor takes from it
  // (sizes, sampling, table numbers, the scan's components, the restart interval) are the checked ones.
  bool LibraryReadsTheHeaderAsWeDo() const {
    const TJpegHeader& H = Header_;
    if (Source_.image_width != H.Width || Source_.image_height != H.Height ||
        Source_.num_components != H.ComponentCount || Source_.comps_in_scan != H.ScanComponentCount ||
        Source_.restart_interval != H.RestartInterval || bool(Source_.progressive_mode) != H.Progressive ||
        bool(Source_.arith_code) != H.Arithmetic || Source_.data_precision != H.Precision)
      return false;
    for (int C = 0; C < H.ComponentCount; ++C) {
      const jpeg_component_info& Info = Source_.comp_info[C];
      if (Info.h_samp_factor != H.Components[C].H || Info.v_samp_factor != H.Components[C].V ||
          Info.quant_tbl_no != H.Components[C].QuantTable)
        return false;
    }
    for (int I = 0; I < H.ScanComponentCount; ++I) {
      const jpeg_component_info* Info = Source_.cur_comp_info[I];
      if (Info != &Source_.comp_info[H.Scan[I].Component] || Info->dc_tbl_no != H.Scan[I].DcTable ||
          Info->ac_tbl_no != H.Scan[I].AcTable)
        return false;
    }
    return true;
  }

  // The unit of replacement: an MCU of an interleaved image, a block of a single-component one.
  // Where the region lies in units, and each component's blocks per unit and block offset.
  void PlanRegion() {
    const uint32_t Width = Source_.image_width, Height = Source_.image_height;
    const bool Single = Source_.num_components == 1;
    UnitWidth_ = Single ? BlockSide : BlockSide * uint32_t(Source_.max_h_samp_factor);
    UnitHeight_ = Single ? BlockSide : BlockSide * uint32_t(Source_.max_v_samp_factor);
    Stats_.Mcus = DivideRoundingUp(Width, UnitWidth_) * DivideRoundingUp(Height, UnitHeight_);
    // Each component's blocks, whether or not the drawing reaches into the image: the copy and the
    // writer code every MCU by them.
    for (int C = 0; C < Source_.num_components; ++C) {
      const jpeg_component_info& Info = Source_.comp_info[C];
      TComponent& Comp = Components_[C];
      Comp.UnitColumns = Single ? 1 : uint32_t(Info.h_samp_factor);
      Comp.UnitRows = Single ? 1 : uint32_t(Info.v_samp_factor);
      Comp.SourceColumns = RoundUp(Info.width_in_blocks, Comp.UnitColumns);
      Comp.SourceRows = RoundUp(Info.height_in_blocks, Comp.UnitRows);
    }
    const TPixelRect& T = Edit_.Touched;
    const uint32_t Left = std::min(T.X, Width), Top = std::min(T.Y, Height);
    const uint32_t Right = uint32_t(std::min<uint64_t>(uint64_t(T.X) + T.Width, Width));
    const uint32_t Bottom = uint32_t(std::min<uint64_t>(uint64_t(T.Y) + T.Height, Height));
    if (Right <= Left || Bottom <= Top) return;
    Region_.Rect.X = Left / UnitWidth_ * UnitWidth_;
    Region_.Rect.Y = Top / UnitHeight_ * UnitHeight_;
    Region_.Rect.Width = std::min(RoundUp(Right, UnitWidth_), Width) - Region_.Rect.X;
    Region_.Rect.Height = std::min(RoundUp(Bottom, UnitHeight_), Height) - Region_.Rect.Y;
    UnitsAcross_ = DivideRoundingUp(Region_.Rect.Width, UnitWidth_);
    UnitsDown_ = DivideRoundingUp(Region_.Rect.Height, UnitHeight_);
    Stats_.McusDecoded = UnitsAcross_ * UnitsDown_;
    // Decoded with a unit of context on every side (within the image): chroma upsampling reads the
    // neighbouring samples, so the region's pixels come out as a decode of the whole image gives them.
    const TPixelRect& R = Region_.Rect;
    Decoded_.Rect.X = R.X >= UnitWidth_ ? R.X - UnitWidth_ : 0;
    Decoded_.Rect.Y = R.Y >= UnitHeight_ ? R.Y - UnitHeight_ : 0;
    Decoded_.Rect.Width = std::min(R.X + R.Width + UnitWidth_, Width) - Decoded_.Rect.X;
    Decoded_.Rect.Height = std::min(R.Y + R.Height + UnitHeight_, Height) - Decoded_.Rect.Y;
    PlanArea(Region_);
    PlanArea(Decoded_);
  }

  // Where an area of whole units lies in each component's blocks, and the arrays of a JPEG of its own.
  void PlanArea(TArea& Area) const {
    for (int C = 0; C < Source_.num_components; ++C) {
      const TComponent& Comp = Components_[C];
      TAreaComponent& In = Area.Comps[C];
      In.FirstColumn = Area.Rect.X / UnitWidth_ * Comp.UnitColumns;
      In.FirstRow = Area.Rect.Y / UnitHeight_ * Comp.UnitRows;
      // As libjpeg sizes a component of an image of the area's size, coded as the region's own JPEGs
      // are (one component: 1 x 1).
      In.Columns = RoundUp(DivideRoundingUp(Area.Rect.Width * Comp.UnitColumns, UnitWidth_), Comp.UnitColumns);
      In.Rows = RoundUp(DivideRoundingUp(Area.Rect.Height * Comp.UnitRows, UnitHeight_), Comp.UnitRows);
    }
  }

  // A compressor with the source's tables, sampling and colour space, for an image of the region's size.
  // One component is sampled 1 x 1 whatever the source's frame says (its scan is never interleaved).
  // For pixels (ForPixels), a quantiser of 0 divides by 1, as libjpeg's own table setter makes it; the
  // coefficients it gives are dropped again (ReplaceChangedBlocks), since decoders read them as 0.
  void StartRegionCompressor(jpeg_compress_struct& Jpeg, bool& Created, std::vector<uint8_t>& Bytes,
                             const TPixelRect& Rect, bool ForPixels) {
    Jpeg.err = &Errors_.Manager;
    jpeg_create_compress(&Jpeg);
    Created = true;
    UseVectorDestination(&Jpeg, Destination_, Bytes);
    jpeg_copy_critical_parameters(&Source_, &Jpeg);
    if (Jpeg.num_components == 1) Jpeg.comp_info[0].h_samp_factor = Jpeg.comp_info[0].v_samp_factor = 1;
    for (JQUANT_TBL* Table : Jpeg.quant_tbl_ptrs)
      if (ForPixels && Table)
        for (UINT16& Value : Table->quantval) Value = std::max<UINT16>(Value, 1);
    Jpeg.image_width = Rect.Width;
    Jpeg.image_height = Rect.Height;
    Jpeg.write_JFIF_header = FALSE;
    Jpeg.write_Adobe_marker = FALSE;
    Jpeg.optimize_coding = FALSE;
  }

  // A decompressor of the region's own small JPEG, told the source's colour space (it has no markers).
  void StartRegionDecompressor(jpeg_decompress_struct& Jpeg, bool& Created, const std::vector<uint8_t>& Bytes) {
    Jpeg.err = &Errors_.Manager;
    jpeg_create_decompress(&Jpeg);
    Created = true;
    jpeg_mem_src(&Jpeg, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
    jpeg_read_header(&Jpeg, TRUE);
    Jpeg.jpeg_color_space = Source_.jpeg_color_space;
  }

  // The decoded area's blocks, as the source holds them, written as a JPEG of their own and decoded
  // to Bgr as the full decoder would; the region's pixels are copied out of it.
  // False (nothing decoded) when the source's blocks there are more than libjpeg's encoder can write.
  bool DecodeRegion() {
    StartRegionCompressor(RegionWrite_, RegionWriteCreated_, RegionBytes_, Decoded_.Rect, false);
    jvirt_barray_ptr Arrays[MAX_COMPONENTS] = {};
    j_common_ptr Common = reinterpret_cast<j_common_ptr>(&RegionWrite_);
    for (int C = 0; C < Source_.num_components; ++C)
      Arrays[C] = (*RegionWrite_.mem->request_virt_barray)(Common, JPOOL_IMAGE, FALSE, Decoded_.Comps[C].Columns,
                                                          Decoded_.Comps[C].Rows,
                                                          JDIMENSION(Source_.comp_info[C].v_samp_factor));
    (*RegionWrite_.mem->realize_virt_arrays)(Common);
    for (int C = 0; C < Source_.num_components; ++C) {
      const TComponent& Comp = Components_[C];
      const TAreaComponent& In = Decoded_.Comps[C];
      for (uint32_t Row = 0; Row < In.Rows; ++Row) {
        JBLOCKROW To = (*RegionWrite_.mem->access_virt_barray)(Common, Arrays[C], Row, 1, TRUE)[0];
        std::memset(static_cast<void*>(To), 0, sizeof(JBLOCK) * In.Columns);
        const uint32_t SourceRow = In.FirstRow + Row;
        if (SourceRow >= Comp.SourceRows) continue;
        JBLOCKROW From = SourceBlocks(C, SourceRow, false);
        const uint32_t Columns = std::min(In.Columns, Comp.SourceColumns - In.FirstColumn);
        if (!FitsEightBits(From + In.FirstColumn, Columns)) return false;
        std::memcpy(static_cast<void*>(To), From + In.FirstColumn, sizeof(JBLOCK) * Columns);
      }
    }
    jpeg_write_coefficients(&RegionWrite_, Arrays);
    jpeg_finish_compress(&RegionWrite_);

    StartRegionDecompressor(RegionRead_, RegionReadCreated_, RegionBytes_);
    RegionRead_.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&RegionRead_);
    const TPixelRect& R = Region_.Rect;
    Pixels_.Reset(R.Width, R.Height, TPixelLayout::Bgr);
    ZeroRowPadding(Pixels_);
    Row_.resize(size_t(Decoded_.Rect.Width) * 3);
    const size_t Skip = size_t(R.X - Decoded_.Rect.X) * 3;
    while (RegionRead_.output_scanline < RegionRead_.output_height) {
      const uint32_t Y = Decoded_.Rect.Y + RegionRead_.output_scanline;
      JSAMPROW Row = Row_.data();
      jpeg_read_scanlines(&RegionRead_, &Row, 1);
      if (Y >= R.Y && Y < R.Y + R.Height) std::memcpy(Pixels_.Row(Y - R.Y), Row_.data() + Skip, size_t(R.Width) * 3);
    }
    jpeg_finish_decompress(&RegionRead_);
    return true;
  }

  // Marks each unit of the region whose pixels the drawing changed; true when any did.
  bool FindChangedUnits() {
    Changed_.assign(size_t(UnitsAcross_) * UnitsDown_, 0);
    const size_t Channels = Pixels_.Channels();
    for (uint32_t UnitY = 0; UnitY < UnitsDown_; ++UnitY) {
      const uint32_t Top = UnitY * UnitHeight_, Bottom = std::min(Top + UnitHeight_, Region_.Rect.Height);
      for (uint32_t UnitX = 0; UnitX < UnitsAcross_; ++UnitX) {
        const uint32_t Left = UnitX * UnitWidth_, Right = std::min(Left + UnitWidth_, Region_.Rect.Width);
        for (uint32_t Y = Top; Y < Bottom; ++Y) {
          const size_t Offset = size_t(Y) * Pixels_.Stride + Left * Channels;
          if (std::memcmp(Pixels_.Bytes.data() + Offset, Before_.data() + Offset, (Right - Left) * Channels) != 0) {
            Changed_[size_t(UnitY) * UnitsAcross_ + UnitX] = 1;
            ++Stats_.McusReplaced;
            break;
          }
        }
      }
    }
    return Stats_.McusReplaced > 0;
  }

  // The drawn pixels encoded as the source was (its tables, sampling and colour space) and read back
  // as coefficients.
  void EncodeRegion() {
    StartRegionCompressor(Redraw_, RedrawCreated_, RedrawBytes_, Region_.Rect, true);
    Redraw_.in_color_space = JCS_EXT_BGR;
    Redraw_.input_components = 3;
    jpeg_start_compress(&Redraw_, TRUE);
    while (Redraw_.next_scanline < Redraw_.image_height) {
      JSAMPROW Row = Pixels_.Row(Redraw_.next_scanline);
      jpeg_write_scanlines(&Redraw_, &Row, 1);
    }
    jpeg_finish_compress(&Redraw_);
    StartRegionDecompressor(Redrawn_, RedrawnCreated_, RedrawBytes_);
    RedrawnCoefficients_ = jpeg_read_coefficients(&Redrawn_);
  }

  // Every block of every component of a changed unit takes the redrawn coefficients.
  void ReplaceChangedBlocks() {
    j_common_ptr From = reinterpret_cast<j_common_ptr>(&Redrawn_);
    for (int C = 0; C < Source_.num_components; ++C) {
      const TComponent& Comp = Components_[C];
      const TAreaComponent& In = Region_.Comps[C];
      for (uint32_t Row = 0; Row < In.Rows; ++Row) {
        const uint32_t UnitY = Row / Comp.UnitRows;
        const uint32_t SourceRow = In.FirstRow + Row;
        if (UnitY >= UnitsDown_ || SourceRow >= Comp.SourceRows) continue;
        JBLOCKROW Redrawn = (*Redrawn_.mem->access_virt_barray)(From, RedrawnCoefficients_[C], Row, 1, FALSE)[0];
        JBLOCKROW Target = nullptr;
        for (uint32_t UnitX = 0; UnitX < UnitsAcross_; ++UnitX) {
          if (!Changed_[size_t(UnitY) * UnitsAcross_ + UnitX]) continue;
          if (!Target) Target = SourceBlocks(C, SourceRow, true);
          const uint32_t First = UnitX * Comp.UnitColumns;
          const uint32_t Last = std::min({First + Comp.UnitColumns, In.Columns, Comp.SourceColumns - In.FirstColumn});
          if (Last <= First) continue;
          std::memcpy(static_cast<void*>(Target + In.FirstColumn + First), Redrawn + First,
                      sizeof(JBLOCK) * (Last - First));
          const uint16_t(&Quantisers)[DCTSIZE2] = Header_.Quant[Header_.Components[C].QuantTable];
          if (Header_.QuantHasZero[Header_.Components[C].QuantTable])
            for (uint32_t Column = First; Column < Last; ++Column)
              for (int K = 0; K < DCTSIZE2; ++K)
                if (Quantisers[K] == 0) Target[In.FirstColumn + Column][K] = 0;
        }
      }
    }
  }

  // The source's coefficients in its mode and restart interval, with its marker segments as bytes.
  void WriteOutput() {
    Output_.err = &Errors_.Manager;
    jpeg_create_compress(&Output_);
    OutputCreated_ = true;
    Arrays_.Attach(reinterpret_cast<j_common_ptr>(&Output_));  // it reads the source's arrays
    // About the source's size: room for it at once, rather than doubling from 64 kB and copying.
    Out_.reserve(Size_ + Size_ / 8);
    UseVectorDestination(&Output_, Destination_, Out_);
    jpeg_copy_critical_parameters(&Source_, &Output_);
    // The source's own JFIF and Adobe segments follow as bytes.
    Output_.write_JFIF_header = FALSE;
    Output_.write_Adobe_marker = FALSE;
    Output_.restart_interval = Source_.restart_interval;
    Output_.arith_code = Source_.arith_code;
    const THuffmanTables Tables = Source_.arith_code ? THuffmanTables::Standard : ChooseHuffmanTables();
    Output_.optimize_coding = Tables == THuffmanTables::Optimised;
    if (Tables == THuffmanTables::Source) UseSourceHuffmanTables();
    if (Source_.progressive_mode) jpeg_simple_progression(&Output_);
    jpeg_write_coefficients(&Output_, Coefficients_);
    for (jpeg_saved_marker_ptr M = Source_.marker_list; M; M = M->next)
      if (KeptSegment(*M))
        jpeg_write_marker(&Output_, M->marker, Segment_.data(), static_cast<unsigned int>(Segment_.size()));
    jpeg_finish_compress(&Output_);
  }

  // Whether the output keeps saved segment M; its bytes as kept (the EXIF thumbnail dropped) in Segment_.
  bool KeptSegment(const jpeg_marker_struct& M) {
    if (!Edit_.KeepMetadata && !IsIccPayload(M.marker, M.data, M.data_length) && !IsAdobeSegment(M) &&
        !IsJfifSegment(M))
      return false;
    Segment_.assign(M.data, M.data + M.data_length);
    Segment_.resize(DropJpegExifThumbnail(M.marker, Segment_.data(), Segment_.size()));
    return true;
  }

  // --- The copying writer: the output's entropy-coded data is the source's, bit for bit, for every MCU
  // the edit leaves alone; only the replaced MCUs and the one after each (its DC differences follow
  // them) are coded afresh, at the source's own tables. Symbols the tables lack get codes that leave
  // every other code as it was, or split off the code of a rare symbol, whose few MCUs are then coded
  // again symbol by symbol.

  // The source's blocks in row Row of component C: from the band read on our own, or libjpeg's arrays.
  JBLOCKROW SourceBlocks(int C, uint32_t Row, bool Writable) {
    if (Own_) return Workspace_.BandRows[BandRowBase_[C] + (Row - BandFirst_ * Components_[C].UnitRows)];
    return (*Source_.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&Source_), Coefficients_[C], Row, 1,
                                              Writable ? TRUE : FALSE)[0];
  }

  // Block (Row, Column) of component C in MCU row McuRow, from the band; null outside it.
  const JCOEF* BandBlock(int C, uint32_t McuRow, uint32_t Row, uint32_t Column) const {
    if (McuRow < BandFirst_ || McuRow >= BandEnd_) return nullptr;
    return Workspace_.BandRows[BandRowBase_[C] + size_t(McuRow - BandFirst_) * Components_[C].UnitRows + Row][Column];
  }

  // Reads a sequential source of one scan on our own, keeping the coefficients of the MCU rows the
  // region is decoded from; false (nothing kept) for any other source or any fault in its data.
  bool ReadScanOurselves() {
    if (Edit_.Huffman != TJpegHuffman::AsTheSource || Source_.progressive_mode || Source_.arith_code ||
        !Header_.IsSimpleSequential())
      return false;
    TScanLayout Layout;
    Layout.Components = Source_.num_components;
    Layout.McusAcross = DivideRoundingUp(Source_.image_width, UnitWidth_);
    Layout.McusDown = DivideRoundingUp(Source_.image_height, UnitHeight_);
    Layout.RestartInterval = Source_.restart_interval;
    if (Decoded_.Rect.Height > 0) {
      Layout.BandFirst = Decoded_.Rect.Y / UnitHeight_;
      Layout.BandEnd = DivideRoundingUp(Decoded_.Rect.Y + Decoded_.Rect.Height, UnitHeight_);
    }
    BandFirst_ = Layout.BandFirst;
    BandEnd_ = Layout.BandEnd;
    size_t Blocks = 0, Rows = 0;
    for (int C = 0; C < Source_.num_components; ++C) {
      if (Source_.cur_comp_info[C] != &Source_.comp_info[C]) return false;
      const size_t ComponentRows = size_t(BandEnd_ - BandFirst_) * Components_[C].UnitRows;
      BandRowBase_[C] = Rows;
      Rows += ComponentRows;
      Blocks += ComponentRows * Components_[C].SourceColumns;
    }
    if (Blocks && !Workspace_.Band.Reserve(Blocks)) return false;
    if (Workspace_.BandRows.size() < Rows) Workspace_.BandRows.resize(Rows);
    JBLOCKROW Next = Workspace_.Band.Data();
    for (int C = 0; C < Source_.num_components; ++C)
      for (size_t Row = 0; Row < size_t(BandEnd_ - BandFirst_) * Components_[C].UnitRows; ++Row) {
        Workspace_.BandRows[BandRowBase_[C] + Row] = Next;
        Next += Components_[C].SourceColumns;
      }
    std::memset(SlotUsed_, 0, sizeof(SlotUsed_));
    for (int C = 0; C < Source_.num_components; ++C) {
      const jpeg_component_info& Info = Source_.comp_info[C];
      const int Slots[2] = {Info.dc_tbl_no, Info.ac_tbl_no};
      for (int Class : {DcClass, AcClass}) {
        const JHUFF_TBL* Table = SourceTable(Class, Slots[Class]);
        if (!Table) return false;
        THuffmanDecoder& Decoder = Workspace_.Decoders[Class][Slots[Class]];
        if (!SlotUsed_[Class][Slots[Class]]) {
          // The symbols a missing one may take its code from are watched: the last of each length.
          bool Watched[256] = {};
          for (int Length = 8; Length < 16; ++Length) {
            const int Last = LastSymbolOfLength(*Table, Length);
            if (Last >= 0) Watched[Last] = true;
          }
          if (!Decoder.Build(*Table, Class, Watched)) return false;
          SlotUsed_[Class][Slots[Class]] = true;
        }
      }
      TScanComponent& Comp = Layout.Comps[C];
      Comp.Dc = &Workspace_.Decoders[DcClass][Info.dc_tbl_no];
      Comp.Ac = &Workspace_.Decoders[AcClass][Info.ac_tbl_no];
      Comp.DcSlot = Info.dc_tbl_no;
      Comp.AcSlot = Info.ac_tbl_no;
      Comp.McuColumns = Components_[C].UnitColumns;
      Comp.McuRows = Components_[C].UnitRows;
      Comp.BandRows = Rows ? Workspace_.BandRows.data() + BandRowBase_[C] : nullptr;
    }
    return ReadScan(Data_ + Header_.ScanData, Size_ - Header_.ScanData, Layout, Workspace_.Scan);
  }

  // Calls Visit(C, Block, Predictor) for each block of MCU Mcu in the order the scan codes them, from
  // the band as edited, with the DC prediction the output's decoder has there; false when a block lies
  // outside the band or Visit says so.
  template <typename TVisit>
  bool ForEachEmittedBlock(uint32_t Mcu, uint32_t Across, TVisit&& Visit) const {
    const unsigned Interval = Source_.restart_interval;
    const bool Restarts = Mcu == 0 || (Interval && Mcu % Interval == 0);
    const uint32_t X = Mcu % Across, Y = Mcu / Across;
    for (int C = 0; C < Source_.num_components; ++C) {
      const TComponent& Comp = Components_[C];
      // Every block the output holds before this MCU is the band's: copied, or coded from the band.
      int Predictor = 0;
      if (!Restarts) {
        const JCOEF* Before = BandBlock(C, (Mcu - 1) / Across, Comp.UnitRows - 1,
                                        ((Mcu - 1) % Across + 1) * Comp.UnitColumns - 1);
        if (!Before) return false;
        Predictor = Before[0];
      }
      for (uint32_t Row = 0; Row < Comp.UnitRows; ++Row)
        for (uint32_t Column = 0; Column < Comp.UnitColumns; ++Column) {
          const JCOEF* Block = BandBlock(C, Y, Row, X * Comp.UnitColumns + Column);
          if (!Block || !Visit(C, Block, Predictor)) return false;
        }
    }
    return true;
  }

  // Gives each symbol of Needed that Table lacks a code, leaving every code the copied data uses as
  // it was: in the room the table leaves free, else split from the last code of some length, the one
  // whose symbol the fewest MCUs use (they are coded again). False when no split can be afforded.
  bool GrowTable(int Class, int Slot, JHUFF_TBL& Table, const THuffmanCodes& Before, const bool (&Needed)[256]) const {
    const TScanMap& Scan = Workspace_.Scan;
    const THuffmanDecoder& Decoder = Workspace_.Decoders[Class][Slot];
    bool Free[256] = {};  // symbols whose code may change at no further cost: new ones, and those moved already
    // A symbol the table lists twice has two codes, and the MCUs using it are found by the symbol, not
    // the code: its codes stay as they are.
    int Listed[256] = {};
    size_t Symbols = 0;
    for (int Length = 1; Length <= 16; ++Length) Symbols += Table.bits[Length];
    for (size_t I = 0; I < Symbols && I < 256; ++I) ++Listed[Table.huffval[I]];
    for (int Symbol = 0; Symbol < 256; ++Symbol) {
      if (!Needed[Symbol] || Before.Length[Symbol]) continue;
      Free[Symbol] = true;
      bool One[256] = {};
      One[Symbol] = true;
      if (AddCodesInFreeSpace(Table, One)) continue;
      int BestLength = 0;
      size_t BestCost = SIZE_MAX;
      for (int Length = 1; Length < 16; ++Length) {
        const int Last = LastSymbolOfLength(Table, Length);
        if (Last < 0 || Listed[Last] > 1) continue;
        const size_t Cost = Free[Last]                                                      ? 0
                            : Decoder.Watched(Last) && !Scan.Overflow[Class][Slot][Last] ? Scan.Uses[Class][Slot][Last].size()
                                                                                       : SIZE_MAX;
        if (Cost < BestCost) {
          BestCost = Cost;
          BestLength = Length;
        }
      }
      if (BestLength == 0) return false;
      const int Split = SplitLastCode(Table, BestLength, uint8_t(Symbol));
      if (Split < 0) return false;
      Free[Split] = true;
    }
    return true;
  }

  // MCU Mcu's source bits coded again with the output's codes, symbol by symbol; false when they do
  // not end at End or a symbol has no code.
  bool TranscodeMcu(uint32_t Mcu, uint64_t End, TBitWriter& Writer) const {
    const uint8_t* Bytes = Workspace_.Scan.Unstuffed.Data();
    uint64_t Position = Workspace_.Scan.McuStart[Mcu];
    for (int C = 0; C < Source_.num_components; ++C) {
      const jpeg_component_info& Info = Source_.comp_info[C];
      const THuffmanDecoder &Dc = Workspace_.Decoders[DcClass][Info.dc_tbl_no],
                            &Ac = Workspace_.Decoders[AcClass][Info.ac_tbl_no];
      const THuffmanCodes &DcCodes = Codes_[DcClass][Info.dc_tbl_no], &AcCodes = Codes_[AcClass][Info.ac_tbl_no];
      for (uint32_t Block = 0; Block < Components_[C].UnitRows * Components_[C].UnitColumns; ++Block) {
        uint64_t Bits = PeekBits(Bytes, Position);
        uint32_t Entry = Dc.Look(Bits);
        int Symbol = int(Entry & THuffmanDecoder::SymbolMask), Length = THuffmanDecoder::CodeLength(Entry);
        if (Entry == 0 || Symbol > 15 || !DcCodes.Length[Symbol]) return false;
        Writer.Put(DcCodes.Code[Symbol], DcCodes.Length[Symbol]);
        if (Symbol) Writer.Put(uint32_t((Bits << Length) >> (64 - Symbol)), Symbol);
        Position += uint64_t(Length + Symbol);
        for (int K = 1; K < DCTSIZE2;) {
          Bits = PeekBits(Bytes, Position);
          Entry = Ac.Look(Bits);
          Symbol = int(Entry & THuffmanDecoder::SymbolMask);
          Length = THuffmanDecoder::CodeLength(Entry);
          if (Entry == 0 || !AcCodes.Length[Symbol]) return false;
          Writer.Put(AcCodes.Code[Symbol], AcCodes.Length[Symbol]);
          const int Run = Symbol >> 4, Size = Symbol & 15;
          if (Size) {
            K += Run + 1;
            Writer.Put(uint32_t((Bits << Length) >> (64 - Size)), Size);
            Position += uint64_t(Length + Size);
          } else {
            Position += uint64_t(Length);
            if (Run != 15) break;
            K += 16;
          }
        }
      }
    }
    return Position == End;
  }

  // Writes the output with the source's entropy-coded data copied around the MCUs the edit changed;
  // false (nothing written) when the tables cannot code the edit that way.
  bool WriteCopied() {
    const TScanMap& Scan = Workspace_.Scan;
    const uint32_t Across = DivideRoundingUp(Source_.image_width, UnitWidth_);
    const uint32_t Total = uint32_t(Scan.McuStart.size());
    const uint32_t Interval = Source_.restart_interval ? Source_.restart_interval : Total;
    // The MCUs coded from the band: each replaced one, and the one after it.
    std::vector<uint32_t>& Emitted = Workspace_.Emitted;
    Emitted.clear();
    if (Stats_.McusReplaced > 0) {
      const uint32_t FirstX = Region_.Rect.X / UnitWidth_, FirstY = Region_.Rect.Y / UnitHeight_;
      for (uint32_t UnitY = 0; UnitY < UnitsDown_; ++UnitY)
        for (uint32_t UnitX = 0; UnitX < UnitsAcross_; ++UnitX) {
          if (!Changed_[size_t(UnitY) * UnitsAcross_ + UnitX]) continue;
          const uint32_t Mcu = (FirstY + UnitY) * Across + FirstX + UnitX;
          Emitted.push_back(Mcu);
          if (Mcu + 1 < Total) Emitted.push_back(Mcu + 1);
        }
      std::sort(Emitted.begin(), Emitted.end());
      Emitted.erase(std::unique(Emitted.begin(), Emitted.end()), Emitted.end());
    }

    // The symbols they need, and tables that code them.
    bool Needed[2][NUM_HUFF_TBLS][256] = {};
    for (const uint32_t Mcu : Emitted) {
      const bool Codable = ForEachEmittedBlock(Mcu, Across, [&](int C, const JCOEF* Block, int& Predictor) {
        const jpeg_component_info& Info = Source_.comp_info[C];
        return NoteBlockSymbols(Block, Predictor, Needed[DcClass][Info.dc_tbl_no], Needed[AcClass][Info.ac_tbl_no]);
      });
      if (!Codable) return false;
    }
    std::vector<uint32_t>& Transcoded = Workspace_.Transcoded;
    Transcoded.clear();
    for (int Class : {DcClass, AcClass})
      for (int Slot = 0; Slot < NUM_HUFF_TBLS; ++Slot) {
        if (!SlotUsed_[Class][Slot]) continue;
        JHUFF_TBL& Table = Tables_[Class][Slot];
        Table = *SourceTable(Class, Slot);
        THuffmanCodes Before;
        if (!MakeHuffmanCodes(Table, Before) || !GrowTable(Class, Slot, Table, Before, Needed[Class][Slot]) ||
            !MakeHuffmanCodes(Table, Codes_[Class][Slot]))
          return false;
        // The MCUs using a symbol whose code changed are coded again.
        const THuffmanCodes& After = Codes_[Class][Slot];
        for (int Symbol = 0; Symbol < 256; ++Symbol) {
          if (!Before.Length[Symbol] ||
              (Before.Length[Symbol] == After.Length[Symbol] && Before.Code[Symbol] == After.Code[Symbol]))
            continue;
          if (!Workspace_.Decoders[Class][Slot].Watched(Symbol) || Scan.Overflow[Class][Slot][Symbol]) return false;
          const std::vector<uint32_t>& Uses = Scan.Uses[Class][Slot][Symbol];
          Transcoded.insert(Transcoded.end(), Uses.begin(), Uses.end());
        }
      }
    std::sort(Transcoded.begin(), Transcoded.end());
    Transcoded.erase(std::unique(Transcoded.begin(), Transcoded.end()), Transcoded.end());
    {
      size_t Kept = 0;
      for (const uint32_t Mcu : Transcoded)
        if (!std::binary_search(Emitted.begin(), Emitted.end(), Mcu)) Transcoded[Kept++] = Mcu;
      Transcoded.resize(Kept);
    }

    // Room for the headers, the data copied (stuffing at most doubles it) and each MCU coded afresh at
    // its largest (a block: at most 1,984 bits, doubled by stuffing).
    size_t BlocksPerMcu = 0;
    for (int C = 0; C < Source_.num_components; ++C) BlocksPerMcu += Components_[C].UnitRows * Components_[C].UnitColumns;
    const size_t Room = Header_.ScanData + 8192 + 2 * Scan.UnstuffedSize + 2 * Scan.IntervalEnd.size() +
                        (Emitted.size() + Transcoded.size()) * BlocksPerMcu * 512;
    uint8_t* Begin = Workspace_.Written.Reserve(Room);
    if (!Begin) return false;
    uint8_t* At = Begin;
    const auto PutBytes = [&At](const uint8_t* Bytes, size_t Count) {
      std::memcpy(At, Bytes, Count);
      At += Count;
    };
    const auto PutSegmentHead = [&At](uint8_t Kind, size_t Length) {
      *At++ = 0xFF;
      *At++ = Kind;
      *At++ = uint8_t((Length + 2) >> 8);
      *At++ = uint8_t(Length + 2);
    };
    *At++ = 0xFF;
    *At++ = StartOfImage;
    for (jpeg_saved_marker_ptr M = Source_.marker_list; M; M = M->next)
      if (KeptSegment(*M)) {
        PutSegmentHead(uint8_t(M->marker), Segment_.size());
        PutBytes(Segment_.data(), Segment_.size());
      }
    // The source's segments in their order, the output's tables where the source's first stood (or
    // before the scan): one segment for each table, each component's DC table and then its AC table.
    bool TablesWritten = false;
    const auto PutTables = [&]() {
      bool Done[2][NUM_HUFF_TBLS] = {};
      for (int C = 0; C < Source_.num_components; ++C)
        for (int Class : {DcClass, AcClass}) {
          const int Slot = Class == DcClass ? Source_.comp_info[C].dc_tbl_no : Source_.comp_info[C].ac_tbl_no;
          if (Done[Class][Slot]) continue;
          Done[Class][Slot] = true;
          const JHUFF_TBL& Table = Tables_[Class][Slot];
          size_t Symbols = 0;
          for (int Length = 1; Length <= 16; ++Length) Symbols += Table.bits[Length];
          PutSegmentHead(HuffmanTables, 17 + Symbols);
          *At++ = uint8_t(Class << 4 | Slot);
          for (int Length = 1; Length <= 16; ++Length) *At++ = Table.bits[Length];
          PutBytes(Table.huffval, Symbols);
        }
      TablesWritten = true;
    };
    for (const TJpegSegment& Segment : Header_.CodingSegments) {
      const bool Last = Segment.Marker == StartOfScan, Tables = Segment.Marker == HuffmanTables;
      if ((Last || Tables) && !TablesWritten) PutTables();
      if (!Tables) PutBytes(Data_ + Segment.Offset, Segment.Size);
    }

    // The data: copied runs of MCUs, a restart marker wherever an interval ends.
    TBitWriter Writer(At);
    const uint8_t* Bytes = Scan.Unstuffed.Data();
    const auto EndOf = [&](uint32_t Mcu) {  // where MCU Mcu's bits end in the source
      return Mcu + 1 < Total && (Mcu + 1) % Interval != 0 ? Scan.McuStart[Mcu + 1] : Scan.IntervalEnd[Mcu / Interval];
    };
    const auto Restart = [&](uint32_t Mcu) {
      if (Mcu == 0 || Mcu % Interval != 0) return;
      Writer.Finish();
      Writer.PutMarker(uint8_t(JPEG_RST0 + (Mcu / Interval - 1) % 8));
    };
    uint32_t Next = 0;  // the first MCU not written
    const auto CopyUntil = [&](uint32_t End) {
      while (Next < End) {
        Restart(Next);
        const uint32_t Stop = std::min(End, (Next / Interval + 1) * Interval);
        Writer.CopyBits(Bytes, Scan.McuStart[Next], EndOf(Stop - 1));
        Next = Stop;
      }
    };
    size_t E = 0, T = 0;
    while (E < Emitted.size() || T < Transcoded.size()) {
      const bool Emit = T == Transcoded.size() || (E < Emitted.size() && Emitted[E] < Transcoded[T]);
      const uint32_t Mcu = Emit ? Emitted[E++] : Transcoded[T++];
      CopyUntil(Mcu);
      Restart(Mcu);
      const bool Written =
          Emit ? ForEachEmittedBlock(Mcu, Across,
                                     [&](int C, const JCOEF* Block, int& Predictor) {
                                       const jpeg_component_info& Info = Source_.comp_info[C];
                                       return Writer.EncodeBlock(Block, Predictor, Codes_[DcClass][Info.dc_tbl_no],
                                                                 Codes_[AcClass][Info.ac_tbl_no]);
                                     })
               : TranscodeMcu(Mcu, EndOf(Mcu), Writer);
      if (!Written) return false;
      Next = Mcu + 1;
    }
    CopyUntil(Total);
    At = Writer.Finish();
    *At++ = 0xFF;
    *At++ = JPEG_EOI;
    Stats_.McusTranscoded = uint32_t(Transcoded.size());
    Out_.assign(Begin, At);
    return true;
  }

  enum class THuffmanTables { Standard, Optimised, Source };

  // The source's own tables where they can code everything the output needs (one pass, the size
  // kept), with a code made for each symbol they lack; else optimised, as every progressive output
  // is (libjpeg optimises its scans anyway).
  THuffmanTables ChooseHuffmanTables() {
    switch (Edit_.Huffman) {
      case TJpegHuffman::Optimised: return THuffmanTables::Optimised;
      case TJpegHuffman::Standard: return THuffmanTables::Standard;
      case TJpegHuffman::AsTheSource: break;
    }
    return FindMissingSymbols() && MakeCodesForMissingSymbols() ? THuffmanTables::Source : THuffmanTables::Optimised;
  }

  // A Huffman table's class in the arrays below.
  static constexpr int DcClass = 0, AcClass = 1;
  // The source's table in a slot as the checked header has it (the standard's where the file leaves slot
  // 0 or 1 empty, as libjpeg reads it then); null where the file defines none.
  const JHUFF_TBL* SourceTable(int Class, int Slot) const {
    return Header_.Huffman[Class][Slot].Defined ? &HeaderTables_[Class][Slot] : nullptr;
  }

  // The source's tables as each symbol's code length (0: no code), with the symbols the output
  // needs that have none.
  struct TSymbols {
    uint8_t Length[2][NUM_HUFF_TBLS][256];
    bool Needed[2][NUM_HUFF_TBLS][256];
    bool Missing[2][NUM_HUFF_TBLS][256];  // needed, without a code
    bool Codable;  // false: a difference or coefficient too large for any symbol
  };

  // Fills Symbols_ with the source's tables and the symbols the output needs that they lack. The
  // output is coded as a sequential source of one scan was (its components in the frame's order, its
  // restart interval), every MCU of it: libjpeg reads some damaged data without a word into blocks
  // that the source's tables never coded (a run past a block's end), so what the untouched MCUs need
  // is not taken on trust. Exact, as it must be: libjpeg-turbo writes a symbol without a code as
  // nothing, a broken file. Padding blocks at the right and bottom edges are written afresh (AC zero,
  // the DC of the block before), whatever the source held there. False when the source's tables
  // cannot be used: libjpeg's encoder refuses a table listing a symbol twice.
  bool FindMissingSymbols() {
    if (Source_.progressive_mode || Source_.arith_code || Source_.input_scan_number != 1 ||
        !Header_.IsSimpleSequential())
      return false;
    std::memset(&Symbols_, 0, sizeof(Symbols_));
    Symbols_.Codable = true;
    for (int C = 0; C < Source_.num_components; ++C) {
      const TJpegScanComponent& Scan = Header_.Scan[C];
      if (Header_.Huffman[DcClass][Scan.DcTable].Duplicates || Header_.Huffman[AcClass][Scan.AcTable].Duplicates)
        return false;
    }
    for (int Class : {DcClass, AcClass})
      for (int Slot = 0; Slot < NUM_HUFF_TBLS; ++Slot) {
        const JHUFF_TBL* Table = SourceTable(Class, Slot);
        THuffmanCodes Codes;
        if (!Table) continue;
        if (!MakeHuffmanCodes(*Table, Codes)) return false;
        std::memcpy(Symbols_.Length[Class][Slot], Codes.Length, sizeof(Codes.Length));
      }
    const uint64_t Mcus = uint64_t(Header_.McusAcross) * Header_.McusDown;
    for (uint64_t Mcu = 0; Mcu < Mcus; ++Mcu) CheckMcu(Mcu, Header_.McusAcross);
    for (int Class : {DcClass, AcClass})
      for (int Slot = 0; Slot < NUM_HUFF_TBLS; ++Slot)
        for (int Symbol = 0; Symbol < 256; ++Symbol)
          Symbols_.Missing[Class][Slot][Symbol] =
              Symbols_.Needed[Class][Slot][Symbol] && !Symbols_.Length[Class][Slot][Symbol];
    return Symbols_.Codable;
  }

  // Calls Visit(Block) for each block of component C in MCU Mcu, in the order the scan codes them;
  // Block is null for a padding block past the component's edge.
  template <typename TVisit>
  void ForEachBlock(uint64_t Mcu, uint32_t Across, int C, TVisit&& Visit) {
    const jpeg_component_info& Info = Source_.comp_info[C];
    const TComponent& Comp = Components_[C];
    const uint32_t FirstColumn = uint32_t(Mcu % Across) * Comp.UnitColumns;
    const uint32_t FirstRow = uint32_t(Mcu / Across) * Comp.UnitRows;
    j_common_ptr Common = reinterpret_cast<j_common_ptr>(&Source_);
    for (uint32_t Row = FirstRow; Row < FirstRow + Comp.UnitRows; ++Row) {
      const JBLOCKROW Blocks =
          Row < Info.height_in_blocks ? (*Source_.mem->access_virt_barray)(Common, Coefficients_[C], Row, 1, FALSE)[0]
                                      : nullptr;
      for (uint32_t Column = FirstColumn; Column < FirstColumn + Comp.UnitColumns; ++Column)
        Visit(Blocks && Column < Info.width_in_blocks ? static_cast<const JCOEF*>(Blocks[Column]) : nullptr);
    }
  }

  // The DC value the output codes for a block; a padding block repeats the one before it.
  static int CodedDc(const JCOEF* Block, int Before) { return Block ? Block[0] : Before; }

  // Notes each DC category and AC run/size symbol of an MCU as the output codes it.
  void CheckMcu(uint64_t Mcu, uint32_t Across) {
    const unsigned Interval = Source_.restart_interval;
    const bool Restarts = Mcu == 0 || (Interval && Mcu % Interval == 0);  // the DC prediction starts at 0
    for (int C = 0; C < Source_.num_components; ++C) {
      bool(&Dc)[256] = Symbols_.Needed[DcClass][Source_.comp_info[C].dc_tbl_no];
      bool(&Ac)[256] = Symbols_.Needed[AcClass][Source_.comp_info[C].ac_tbl_no];
      int Predictor = 0;
      if (!Restarts)
        ForEachBlock(Mcu - 1, Across, C, [&Predictor](const JCOEF* Block) { Predictor = CodedDc(Block, Predictor); });
      ForEachBlock(Mcu, Across, C, [&](const JCOEF* Block) {
        JBLOCK Padding = {};  // what the writer codes past the edge: AC zero, the DC of the block before
        if (!Block) {
          Padding[0] = JCOEF(Predictor);
          Block = Padding;
        }
        if (!NoteBlockSymbols(Block, Predictor, Dc, Ac)) Symbols_.Codable = false;
      });
    }
  }

  // Gives each missing symbol a code of its own: the longest code of at most 15 bits is split in two,
  // one half for the symbol that had it, the other for the missing one. The code space stays as full
  // as it was (the all-ones code stays free); a symbol or two of the rarest grow by a bit. False when
  // a table has no code to split.
  bool MakeCodesForMissingSymbols() {
    for (int Class : {DcClass, AcClass})
      for (int Slot = 0; Slot < NUM_HUFF_TBLS; ++Slot)
        for (int Missing = 0; Missing < 256; ++Missing) {
          if (!Symbols_.Missing[Class][Slot][Missing]) continue;
          uint8_t (&Length)[256] = Symbols_.Length[Class][Slot];
          int Split = -1;
          for (int Symbol = 0; Symbol < 256; ++Symbol)
            if (Length[Symbol] && Length[Symbol] < 16 && (Split < 0 || Length[Symbol] >= Length[Split])) Split = Symbol;
          if (Split < 0) return false;
          Length[Missing] = ++Length[Split];
        }
    return true;
  }

  // The source's tables in the same slots, each component on the tables the source coded it with; a
  // table given codes for missing symbols lists its symbols in the source's order, the new ones after
  // the others of their length.
  void UseSourceHuffmanTables() {
    j_common_ptr Common = reinterpret_cast<j_common_ptr>(&Output_);
    for (int Class : {DcClass, AcClass})
      for (int Slot = 0; Slot < NUM_HUFF_TBLS; ++Slot) {
        const JHUFF_TBL* From = SourceTable(Class, Slot);
        if (!From) continue;
        JHUFF_TBL*& To = Class == DcClass ? Output_.dc_huff_tbl_ptrs[Slot] : Output_.ac_huff_tbl_ptrs[Slot];
        if (!To) To = jpeg_alloc_huff_table(Common);
        std::memcpy(To->bits, From->bits, sizeof(To->bits));
        std::memcpy(To->huffval, From->huffval, sizeof(To->huffval));
        const bool (&Missing)[256] = Symbols_.Missing[Class][Slot];
        if (std::none_of(std::begin(Missing), std::end(Missing), [](bool M) { return M; })) continue;
        const uint8_t (&Length)[256] = Symbols_.Length[Class][Slot];
        size_t Symbols = 0;
        for (const UINT8 Count : From->bits) Symbols += Count;
        std::memset(To->bits, 0, sizeof(To->bits));
        size_t Next = 0;
        for (int Bits = 1; Bits <= 16; ++Bits) {
          const size_t First = Next;
          for (size_t I = 0; I < Symbols; ++I)
            if (Length[From->huffval[I]] == Bits) To->huffval[Next++] = From->huffval[I];
          for (int Symbol = 0; Symbol < 256; ++Symbol)
            if (Missing[Symbol] && Length[Symbol] == Bits) To->huffval[Next++] = UINT8(Symbol);
          To->bits[Bits] = UINT8(Next - First);
        }
      }
    for (int C = 0; C < Source_.num_components; ++C) {
      Output_.comp_info[C].dc_tbl_no = Source_.comp_info[C].dc_tbl_no;
      Output_.comp_info[C].ac_tbl_no = Source_.comp_info[C].ac_tbl_no;
    }
  }

  const uint8_t* Data_;
  size_t Size_;
  uint64_t MaxPixels_;
  const TJpegBlockEdit& Edit_;
  TDrawRegion Draw_;
  void* Context_;
  std::vector<uint8_t>& Out_;
  TJpegBlockStats& Stats_;

  TJpegHeader Header_;
  std::string HeaderFault_;
  JHUFF_TBL HeaderTables_[2][NUM_HUFF_TBLS] = {};
  TJpegErrors Errors_;
  bool Reading_ = true;
  const char* Failure_ = nullptr;
  TVectorDestination Destination_{};
  jpeg_decompress_struct Source_{}, RegionRead_{}, Redrawn_{};
  jpeg_compress_struct RegionWrite_{}, Redraw_{}, Output_{};
  bool SourceCreated_ = false, RegionWriteCreated_ = false, RegionReadCreated_ = false;
  bool RedrawCreated_ = false, RedrawnCreated_ = false, OutputCreated_ = false;
  jvirt_barray_ptr* Coefficients_ = nullptr;
  jvirt_barray_ptr* RedrawnCoefficients_ = nullptr;

  uint32_t UnitWidth_ = 0, UnitHeight_ = 0, UnitsAcross_ = 0, UnitsDown_ = 0;
  TComponent Components_[MaxComponents];
  TArea Region_, Decoded_;
  TSymbols Symbols_;
  TBlockArrays& Arrays_;
  TPixelBuffer& Pixels_;
  std::vector<uint8_t>&Before_, &RegionBytes_, &RedrawBytes_, &Segment_, &Changed_, &Row_;
  TBlockWorkspace& Workspace_;

  // The copying writer's.
  bool Own_ = false;  // the scan read on our own: the band of coefficients, not libjpeg's arrays
  uint32_t BandFirst_ = 0, BandEnd_ = 0;              // MCU rows
  size_t BandRowBase_[MaxComponents] = {};            // each component's first row in the band's row table
  JHUFF_TBL Tables_[2][NUM_HUFF_TBLS] = {};
  THuffmanCodes Codes_[2][NUM_HUFF_TBLS] = {};
  bool SlotUsed_[2][NUM_HUFF_TBLS] = {};
};

TBlockWorkspace& ThisWorkersWorkspace() {
  thread_local TBlockWorkspace Workspace;
  return Workspace;
}

}  // namespace

TCodecResult EditJpegBlocks(const uint8_t* Data, size_t Size, uint64_t MaxPixels, const TJpegBlockEdit& Edit,
                            TDrawRegion Draw, void* Context, std::vector<uint8_t>& Out, TJpegBlockStats* Stats) {
  Out.clear();
  TJpegBlockStats Ignored;
  TJpegBlockStats& Counts = Stats ? *Stats : Ignored;
  Counts = TJpegBlockStats{};
  TBlockEditor Editor(Data, Size, MaxPixels, Edit, Draw, Context, Out, Counts, ThisWorkersWorkspace());
  TCodecResult Result;
  Result.Problem = Editor.Run();
  if (Result.Ok()) return Result;
  Result.Detail = Editor.FailureText();
  Out.clear();
  return Result;
}

void ReleaseJpegBlockMemory() {
  TBlockWorkspace& Workspace = ThisWorkersWorkspace();
  Workspace.SourceArrays.ReleaseMemory();
  Workspace.Band.Release();
  Workspace.Written.Release();
  Workspace.Scan.Unstuffed.Release();
  std::vector<uint64_t>().swap(Workspace.Scan.McuStart);
  std::vector<JBLOCKROW>().swap(Workspace.BandRows);
  Workspace.Pixels = TPixelBuffer{};
  for (std::vector<uint8_t>* Bytes : {&Workspace.Before, &Workspace.RegionBytes, &Workspace.RedrawBytes,
                                      &Workspace.Segment, &Workspace.Changed, &Workspace.Row})
    std::vector<uint8_t>().swap(*Bytes);
}

}  // namespace imagefile
