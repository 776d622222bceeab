// The COM stream over bytes in memory that GDI+ decodes from and encodes into.
#include "imagefile/codec/ByteStream_win.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace imagefile {

// The stream keeps only the pointer and does not copy the bytes. The stream is allocated with
// nothrow new, so a failed allocation returns null, which callers check through Get(). References_
// starts at 1, and the caller owns that reference.
TByteStream* TByteStream::ForReading(const uint8_t* Data, size_t Size) {
  auto* Stream = new (std::nothrow) TByteStream;
  if (Stream) {
    Stream->ReadData_ = Data;
    Stream->ReadSize_ = Size;
  }
  return Stream;
}

// Writable_ makes Size() and Data() use Written_, so Read, Seek from the end, CopyTo and Stat all
// see what has been written so far.
TByteStream* TByteStream::ForWriting() {
  auto* Stream = new (std::nothrow) TByteStream;
  if (Stream) Stream->Writable_ = true;
  return Stream;
}

// All three interfaces are answered with the same IStream pointer. The AddRef gives the caller its
// own reference, which it must Release.
HRESULT STDMETHODCALLTYPE TByteStream::QueryInterface(REFIID Iid, void** Object) {
  if (!Object) return E_POINTER;
  if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_ISequentialStream) || IsEqualIID(Iid, IID_IStream)) {
    *Object = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *Object = nullptr;
  return E_NOINTERFACE;
}

// The count is interlocked, so references taken and dropped on different threads keep it exact.
ULONG STDMETHODCALLTYPE TByteStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&References_)); }

// The count returned is the one after the decrement. When it reaches 0 the object is gone and must
// not be touched again.
ULONG STDMETHODCALLTYPE TByteStream::Release() {
  const auto Left = static_cast<ULONG>(InterlockedDecrement(&References_));
  if (Left == 0) delete this;
  return Left;
}

// Position_ may lie past the end after a Seek, so min clamps Available to 0 rather than letting it
// wrap. For example, with Size 10, Position 8 and Count 4, two bytes are copied, Position becomes
// 10 and the call returns S_FALSE.
HRESULT STDMETHODCALLTYPE TByteStream::Read(void* Buffer, ULONG Count, ULONG* Done) {
  const size_t Available = Size() - std::min(Position_, Size());
  const size_t Copied = std::min<size_t>(Count, Available);
  if (Copied) std::memcpy(Buffer, Data() + Position_, Copied);
  Position_ += Copied;
  if (Done) *Done = static_cast<ULONG>(Copied);
  return Copied == Count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TByteStream::Write(const void* Buffer, ULONG Count, ULONG* Done) {
  if (Done) *Done = 0;
  // A stream made for reading refuses every write, even one of 0 bytes.
  if (!Writable_) return STG_E_ACCESSDENIED;
  if (Count == 0) return S_OK;
  // Growing past a gap left by a seek fills the gap with zeros.
  if (Position_ + Count > Written_.size()) Written_.resize(Position_ + Count);
  // Bytes already present are overwritten in place. For example, with Size 10, Position 12 and
  // Count 3, Written_ grows to 15 bytes, bytes 10 and 11 become 0, and Position becomes 15.
  std::memcpy(Written_.data() + Position_, Buffer, Count);
  Position_ += Count;
  if (Done) *Done = Count;
  return S_OK;
}

// A target past the end is accepted: a Read there gets nothing, and a Write there zero-fills the
// gap. For example, with Size 100, STREAM_SEEK_END and Move -4, the position becomes 96.
HRESULT STDMETHODCALLTYPE TByteStream::Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* NewPosition) {
  int64_t Base = 0;
  switch (Origin) {
    case STREAM_SEEK_SET: Base = 0; break;
    case STREAM_SEEK_CUR: Base = static_cast<int64_t>(Position_); break;
    case STREAM_SEEK_END: Base = static_cast<int64_t>(Size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  const int64_t Target = Base + Move.QuadPart;
  if (Target < 0) return STG_E_INVALIDFUNCTION;
  Position_ = static_cast<size_t>(Target);
  if (NewPosition) NewPosition->QuadPart = static_cast<ULONGLONG>(Target);
  return S_OK;
}

// Position_ is left as it is, even when it now lies past the new end. Growing zero-fills the new
// bytes.
HRESULT STDMETHODCALLTYPE TByteStream::SetSize(ULARGE_INTEGER NewSize) {
  if (!Writable_) return STG_E_ACCESSDENIED;
  Written_.resize(static_cast<size_t>(NewSize.QuadPart));
  return S_OK;
}

// The bytes go to the target in one Write of at most ULONG max bytes. Position_ advances by the
// bytes offered, even if the target took fewer. Read reports the bytes offered, Written reports
// the target's count, and the target's result is returned.
HRESULT STDMETHODCALLTYPE TByteStream::CopyTo(IStream* Target, ULARGE_INTEGER Count, ULARGE_INTEGER* Read,
                                              ULARGE_INTEGER* Written) {
  const size_t Available = Size() - std::min(Position_, Size());
  const ULONG Copied = static_cast<ULONG>(
      std::min<ULONGLONG>({Count.QuadPart, Available, std::numeric_limits<ULONG>::max()}));
  ULONG Done = 0;
  const HRESULT Result = Target->Write(Data() + Position_, Copied, &Done);
  Position_ += Copied;
  if (Read) Read->QuadPart = Copied;
  if (Written) Written->QuadPart = Done;
  return Result;
}

// Writes go straight into memory, so there is nothing to commit.
HRESULT STDMETHODCALLTYPE TByteStream::Commit(DWORD) { return S_OK; }

// There is nothing buffered to revert.
HRESULT STDMETHODCALLTYPE TByteStream::Revert() { return S_OK; }

// Region locking is not offered.
HRESULT STDMETHODCALLTYPE TByteStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE TByteStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

// Zeroing leaves the name null and every time 0. The size is the current size.
HRESULT STDMETHODCALLTYPE TByteStream::Stat(STATSTG* Out, DWORD) {
  if (!Out) return STG_E_INVALIDPOINTER;
  std::memset(Out, 0, sizeof(*Out));
  Out->type = STGTY_STREAM;
  Out->cbSize.QuadPart = Size();
  Out->grfMode = Writable_ ? STGM_READWRITE : STGM_READ;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TByteStream::Clone(IStream** Out) {
  if (!Out) return E_POINTER;
  *Out = nullptr;
  // A clone reads the same bytes from its own position; what is being written is not shared.
  if (Writable_) return E_NOTIMPL;
  // The clone points at the same caller bytes, so those bytes must outlive it as well. Its single
  // reference passes to *Out.
  TByteStream* Copy = ForReading(ReadData_, ReadSize_);
  if (!Copy) return E_OUTOFMEMORY;
  Copy->Position_ = Position_;
  *Out = Copy;
  return S_OK;
}

}  // namespace imagefile
