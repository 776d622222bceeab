// A COM stream over bytes in memory for GDI+ to decode from and encode into: reads straight from the
// caller's bytes (no copy), and writes into a vector whose every byte is defined, so that a byte an
// encoder skips over (a TIFF's padding before an IFD) is 0 and the output the same every run, where a
// stream on an HGLOBAL leaves such bytes as whatever the memory held.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagefile {

class TByteStream final : public IStream {
 public:
  // A stream to read Size bytes at Data, which must outlive it (and every clone).
  static TByteStream* ForReading(const uint8_t* Data, size_t Size);
  // An empty stream to write into; Bytes() holds what was written.
  static TByteStream* ForWriting();

  const std::vector<uint8_t>& Bytes() const { return Written_; }

  // IUnknown and IStream. The stream is deleted when its last reference is released.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Read(void* Buffer, ULONG Count, ULONG* Done) override;
  HRESULT STDMETHODCALLTYPE Write(const void* Buffer, ULONG Count, ULONG* Done) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* NewPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER NewSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* Target, ULARGE_INTEGER Count, ULARGE_INTEGER* Read,
                                   ULARGE_INTEGER* Written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Count, DWORD Type) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Count, DWORD Type) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* Out, DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** Out) override;

 private:
  TByteStream() = default;
  virtual ~TByteStream() = default;
  size_t Size() const { return Writable_ ? Written_.size() : ReadSize_; }
  const uint8_t* Data() const { return Writable_ ? Written_.data() : ReadData_; }

  LONG References_ = 1;
  bool Writable_ = false;
  const uint8_t* ReadData_ = nullptr;
  size_t ReadSize_ = 0;
  std::vector<uint8_t> Written_;
  size_t Position_ = 0;
};

// Owns one reference to a stream.
class TByteStreamRef {
 public:
  explicit TByteStreamRef(TByteStream* Stream) : Stream_(Stream) {}
  ~TByteStreamRef() {
    if (Stream_) Stream_->Release();
  }
  TByteStreamRef(const TByteStreamRef&) = delete;
  TByteStreamRef& operator=(const TByteStreamRef&) = delete;
  TByteStream* operator->() const { return Stream_; }
  TByteStream* Get() const { return Stream_; }

 private:
  TByteStream* Stream_;
};

}  // namespace imagefile
