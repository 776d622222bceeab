// The part of the GDI+ flat API that the watermark and lumstamp use, under one set of names:
// Windows' own <gdiplus.h> in the Windows build, our own declarations of libgdiplus's exports
// (the same flat API, UTF-16 strings as char16_t) in the native build, which has no Windows headers.
#pragma once

#include <cstdint>

#ifdef _WIN32

#include <windows.h>
#include <objidl.h>

#include <algorithm>

// The GDI+ headers of some SDKs use unqualified min and max, which NOMINMAX hides.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

// Expands to the calling convention of the flat functions, WINGDIPAPI here and nothing in the
// native build, so TDrawApi's pointer types match the real functions in both.
#define LUM_GDIPAPI WINGDIPAPI

namespace gdip {
using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using GpChar = WCHAR;  // UTF-16 code unit of GDI+ strings
using INT = ::INT;
using UINT = ::UINT;
using BOOL = ::BOOL;
using GpLangId = LANGID;
using GpDC = HDC;
using GpRect = Gdiplus::Rect;
using GpRectF = Gdiplus::RectF;
using GpPixelFormat = Gdiplus::PixelFormat;
using GpStartupToken = ULONG_PTR;
using GUID = ::GUID;
using CLSID = ::CLSID;
using PROPID = ::PROPID;
}  // namespace gdip

#else  // libgdiplus

#define LUM_GDIPAPI

namespace gdip {

using GpChar = char16_t;
using GpLangId = uint16_t;
using GpDC = void*;
using ARGB = uint32_t;
using REAL = float;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using GpStartupToken = uintptr_t;
using GpPixelFormat = int32_t;

// The numbers cross the C boundary as each function's return value, so they must equal
// libgdiplus's own; Ok is 0, and any nonzero value is a failure.
enum Status {
  Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4,
  InsufficientBuffer = 5, NotImplemented = 6, Win32Error = 7, WrongState = 8, Aborted = 9,
  FileNotFound = 10, ValueOverflow = 11, AccessDenied = 12, UnknownImageFormat = 13,
  FontFamilyNotFound = 14, FontStyleNotFound = 15, NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17, GdiplusNotInitialized = 18, PropertyNotFound = 19,
  PropertyNotSupported = 20
};
using GpStatus = Status;

// Only the enumerators the callers name are declared, each with the library's number, since an
// enumerator reaches libgdiplus as a plain integer.
enum SmoothingMode { SmoothingModeAntiAlias = 4 };
enum GpUnit { UnitWorld = 0, UnitPixel = 2 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum GpMatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum GpFillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum RotateFlipType {
  RotateNoneFlipNone = 0, Rotate90FlipNone = 1, Rotate180FlipNone = 2, Rotate270FlipNone = 3,
  RotateNoneFlipX = 4, Rotate90FlipX = 5, Rotate180FlipX = 6, Rotate270FlipX = 7
};
enum EncoderParameterValueType { EncoderParameterValueTypeLong = 4 };
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum InterpolationMode { InterpolationModeHighQualityBicubic = 7 };
enum PixelOffsetMode { PixelOffsetModeHalf = 4 };
enum WrapMode { WrapModeTileFlipXY = 3 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
using GraphicsState = UINT;
using PROPID = uint32_t;

// Kept as int32_t constants rather than an enum, like the Windows PixelFormat, so a format read
// back by GdipGetImagePixelFormat compares with them directly; their values must equal
// libgdiplus's.
constexpr GpPixelFormat PixelFormatIndexed = 0x00010000;
constexpr GpPixelFormat PixelFormatAlpha = 0x00040000;
constexpr GpPixelFormat PixelFormat16bppGrayScale = 0x00101004;
constexpr GpPixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr GpPixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr GpPixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr GpPixelFormat PixelFormat32bppPARGB = 0x000E200B;

// Same field layout as the Windows GUID, 16 bytes in all, so a CLSID built here can be handed to
// the encoder functions by pointer.
struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};
using CLSID = GUID;

// The four-argument constructor matches the one Gdiplus::Rect has, so code that builds a layout
// rectangle for GdipAddPathStringI compiles on both builds; the default one zeroes every field.
struct Rect {
  INT X, Y, Width, Height;
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
};
using GpRect = Rect;

struct RectF {
  REAL X, Y, Width, Height;
  RectF() : X(0), Y(0), Width(0), Height(0) {}
};
using GpRectF = RectF;

// Twenty-five REALs with no padding, passed by pointer to GdipSetImageAttributesColorMatrix;
// m[i][j] is row i, column j.
struct ColorMatrix {
  REAL m[5][5];
};

// The defaults make a plain default-constructed value a valid input to GdiplusStartup: version 1,
// no debug callback, and neither the background thread nor external codecs suppressed.
struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = 0;
  BOOL SuppressExternalCodecs = 0;
};

// Entries[1] stands for Count entries that follow in the same block, so the buffer passed to
// GdipGetImagePalette must be allocated at the byte size GdipGetImagePaletteSize reports, not at
// sizeof(ColorPalette).
struct ColorPalette {
  UINT Flags;
  UINT Count;
  ARGB Entries[1];
};

// Value points to NumberOfValues items of the kind Type names, such as
// EncoderParameterValueTypeLong; the caller owns that memory and keeps it alive through the save
// call.
struct EncoderParameter {
  GUID Guid;
  uint32_t NumberOfValues;
  uint32_t Type;
  void* Value;
};
// Same trailing-array pattern as ColorPalette: with Count above 1, the block must be allocated
// large enough for Count entries.
struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};

// Opaque objects, only ever handled through pointers.
struct GpGraphics;
struct GpFontCollection;
struct GpFontFamily;
struct GpPen;
// Given empty bodies so that derivation can be stated: a GpSolidFill* from GdipCreateSolidFill
// converts implicitly to the GpBrush* that GdipFillPath and GdipDeleteBrush take.
struct GpBrush {};
struct GpSolidFill : GpBrush {};
struct GpStringFormat;
struct GpPath;
struct GpMatrix;
struct GpImage {};
struct GpBitmap : GpImage {};
struct GpImageAttributes;
using DrawImageAbort = BOOL (*)(void* Data);

// libgdiplus's own way to encode into something other than a file: the encoder calls these for
// the one stream it writes (reads and seeks too, for TIFF), with no context of their own.
using GpGetBytesDelegate = int (*)(uint8_t* Buffer, int Size, BOOL Peek);
using GpPutBytesDelegate = int (*)(uint8_t* Buffer, int Size);
using GpSeekDelegate = int64_t (*)(int Offset, int Whence);  // SEEK_SET, SEEK_CUR, SEEK_END
using GpCloseDelegate = void (*)();
using GpSizeDelegate = int64_t (*)();

extern "C" {
// GdiplusStartup fills Token, which GdiplusShutdown takes back; the Gdip functions below belong
// between the two calls.
GpStatus GdiplusStartup(GpStartupToken* Token, const GdiplusStartupInput* Input, void* Output);
void GdiplusShutdown(GpStartupToken Token);

// Each object from a Create function is released by its matching Delete or Dispose function, for
// instance a graphics from GdipCreateFromHDC by GdipDeleteGraphics.
GpStatus GdipCreateFromHDC(GpDC Dc, GpGraphics** Graphics);
GpStatus GdipDeleteGraphics(GpGraphics* Graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* Graphics, SmoothingMode Mode);
GpStatus GdipSetCompositingMode(GpGraphics* Graphics, CompositingMode Mode);
GpStatus GdipSetInterpolationMode(GpGraphics* Graphics, InterpolationMode Mode);
GpStatus GdipSetPixelOffsetMode(GpGraphics* Graphics, PixelOffsetMode Mode);
GpStatus GdipSaveGraphics(GpGraphics* Graphics, GraphicsState* State);
GpStatus GdipRestoreGraphics(GpGraphics* Graphics, GraphicsState State);
GpStatus GdipScaleWorldTransform(GpGraphics* Graphics, REAL Sx, REAL Sy, GpMatrixOrder Order);
GpStatus GdipTranslateWorldTransform(GpGraphics* Graphics, REAL Dx, REAL Dy, GpMatrixOrder Order);
GpStatus GdipRotateWorldTransform(GpGraphics* Graphics, REAL Angle, GpMatrixOrder Order);
GpStatus GdipGetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix);
GpStatus GdipSetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix);
// GdipGetMatrixElements writes six REALs to Elements, in the order GdipCreateMatrix2 takes them:
// M11, M12, M21, M22, Dx, Dy.
GpStatus GdipCreateMatrix2(REAL M11, REAL M12, REAL M21, REAL M22, REAL Dx, REAL Dy, GpMatrix** Matrix);
GpStatus GdipDeleteMatrix(GpMatrix* Matrix);
GpStatus GdipGetMatrixElements(const GpMatrix* Matrix, REAL* Elements);
GpStatus GdipGetPathWorldBounds(GpPath* Path, GpRectF* Bounds, const GpMatrix* Matrix, const GpPen* Pen);
GpStatus GdipDrawPath(GpGraphics* Graphics, GpPen* Pen, GpPath* Path);
GpStatus GdipFillPath(GpGraphics* Graphics, GpBrush* Brush, GpPath* Path);
GpStatus GdipDrawImageRectI(GpGraphics* Graphics, GpImage* Image, INT X, INT Y, INT Width, INT Height);
GpStatus GdipDrawImageRectRect(GpGraphics* Graphics, GpImage* Image, REAL DstX, REAL DstY, REAL DstWidth,
                               REAL DstHeight, REAL SrcX, REAL SrcY, REAL SrcWidth, REAL SrcHeight, GpUnit SrcUnit,
                               const GpImageAttributes* Attributes, DrawImageAbort Abort, void* AbortData);
GpStatus GdipCreateImageAttributes(GpImageAttributes** Attributes);
GpStatus GdipDisposeImageAttributes(GpImageAttributes* Attributes);
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* Attributes, ColorAdjustType Type, BOOL Enable,
                                           const ColorMatrix* Colors, const ColorMatrix* Greys, ColorMatrixFlags Flags);
GpStatus GdipSetImageAttributesWrapMode(GpImageAttributes* Attributes, WrapMode Wrap, ARGB Color, BOOL Clamp);

// Name is a null-terminated UTF-16 string, char16_t in this build; a null Collection selects the
// installed fonts.
GpStatus GdipCreateFontFamilyFromName(const GpChar* Name, GpFontCollection* Collection, GpFontFamily** Family);
GpStatus GdipDeleteFontFamily(GpFontFamily* Family);
GpStatus GdipCreatePen1(ARGB Color, REAL Width, GpUnit Unit, GpPen** Pen);
GpStatus GdipDeletePen(GpPen* Pen);
GpStatus GdipCreateSolidFill(ARGB Color, GpSolidFill** Brush);
GpStatus GdipDeleteBrush(GpBrush* Brush);
GpStatus GdipCreateStringFormat(INT Attributes, GpLangId Language, GpStringFormat** Format);
GpStatus GdipDeleteStringFormat(GpStringFormat* Format);
GpStatus GdipSetStringFormatAlign(GpStringFormat* Format, StringAlignment Align);
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* Format, StringAlignment Align);

GpStatus GdipCreatePath(GpFillMode Mode, GpPath** Path);
GpStatus GdipDeletePath(GpPath* Path);
GpStatus GdipStartPathFigure(GpPath* Path);
GpStatus GdipClosePathFigure(GpPath* Path);
GpStatus GdipAddPathRectangle(GpPath* Path, REAL X, REAL Y, REAL Width, REAL Height);
GpStatus GdipTransformPath(GpPath* Path, GpMatrix* Matrix);
// Style takes the font style bits that StyleWords lists; a Length of -1 means Text is
// null-terminated; the text is laid out inside the integer Rect Layout.
GpStatus GdipAddPathStringI(GpPath* Path, const GpChar* Text, INT Length, const GpFontFamily* Family,
                            INT Style, REAL EmSize, const Rect* Layout, const GpStringFormat* Format);

GpStatus GdipLoadImageFromFile(const GpChar* FileName, GpImage** Image);
GpStatus GdipSaveImageToFile(GpImage* Image, const GpChar* FileName, const CLSID* Encoder,
                             const EncoderParameters* Parameters);
// Because the delegates get no context pointer, whatever they read from or write into must be
// reached through static storage, which any encode running concurrently would share.
GpStatus GdipSaveImageToDelegate_linux(GpImage* Image, GpGetBytesDelegate GetBytes, GpPutBytesDelegate PutBytes,
                                       GpSeekDelegate Seek, GpCloseDelegate Close, GpSizeDelegate Size,
                                       const CLSID* Encoder, const EncoderParameters* Parameters);
// Releases an image from GdipLoadImageFromFile or a bitmap from GdipCreateBitmapFromScan0 alike.
GpStatus GdipDisposeImage(GpImage* Image);
GpStatus GdipGetImageWidth(GpImage* Image, UINT* Width);
GpStatus GdipGetImageHeight(GpImage* Image, UINT* Height);
GpStatus GdipGetImagePixelFormat(GpImage* Image, GpPixelFormat* Format);
GpStatus GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics);
GpStatus GdipImageRotateFlip(GpImage* Image, RotateFlipType Type);
// Count first, then list: the list call expects an array of Count GUIDs, and each GUID can go to
// GdipImageGetFrameCount.
GpStatus GdipImageGetFrameDimensionsCount(GpImage* Image, UINT* Count);
GpStatus GdipImageGetFrameDimensionsList(GpImage* Image, GUID* Dimensions, UINT Count);
GpStatus GdipImageGetFrameCount(GpImage* Image, const GUID* Dimension, UINT* Count);
GpStatus GdipGetPropertyCount(GpImage* Image, UINT* Count);
GpStatus GdipGetPropertyIdList(GpImage* Image, UINT Count, PROPID* Ids);
GpStatus GdipRemovePropertyItem(GpImage* Image, PROPID Id);
GpStatus GdipGetImagePaletteSize(GpImage* Image, INT* Size);
GpStatus GdipGetImagePalette(GpImage* Image, ColorPalette* Palette, INT Size);
// When Scan0 is given, the caller keeps the pixel memory, which must hold Height rows of Stride
// bytes and outlive the bitmap.
GpStatus GdipCreateBitmapFromScan0(INT Width, INT Height, INT Stride, GpPixelFormat Format,
                                   uint8_t* Scan0, GpBitmap** Bitmap);
// Colours come and go as packed ARGB, alpha in the top byte, the layout ColorToARGB builds.
GpStatus GdipBitmapGetPixel(GpBitmap* Bitmap, INT X, INT Y, ARGB* Color);
GpStatus GdipBitmapSetPixel(GpBitmap* Bitmap, INT X, INT Y, ARGB Color);
}

}  // namespace gdip

#endif
