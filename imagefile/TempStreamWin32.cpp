// An IStream over a file handle that we open ourselves, so that the share mode is ours to choose.
#include "imagefile/TempStream.h"

#include <windows.h>
#include <objidl.h>

#include <new>

namespace imagefile {

namespace {

// Disk-full errors become STG_E_MEDIUMFULL so the encoder can report that the disk is out of
// space; any other write error becomes a general write fault.
HRESULT WriteError(DWORD Error) {
  return Error == ERROR_DISK_FULL || Error == ERROR_HANDLE_DISK_FULL ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

// Owns File from construction and closes it in the destructor. The stream starts with one
// reference, which goes to the caller of OpenTempStream. The destructor is private, so only
// Release can end the stream.
class TFileStream final : public IStream {
 public:
  explicit TFileStream(HANDLE File) : File_(File) {}
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Only IUnknown, ISequentialStream and IStream are answered, all through the same pointer. Each
  // success adds a reference the caller must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Out) override {
    if (!Out) return E_POINTER;
    if (Id != __uuidof(IUnknown) && Id != __uuidof(ISequentialStream) && Id != __uuidof(IStream)) {
      *Out = nullptr;
      return E_NOINTERFACE;
    }
    *Out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&References_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG Left = InterlockedDecrement(&References_);
    if (Left == 0) delete this;
    return ULONG(Left);
  }

  // A read that stops early, as at the end of the file, still reports the bytes it got and returns
  // S_FALSE rather than an error.
  HRESULT STDMETHODCALLTYPE Read(void* Data, ULONG Size, ULONG* Got) override {
    DWORD Done = 0;
    const BOOL Ok = ReadFile(File_, Data, Size, &Done, nullptr);
    if (Got) *Got = Done;
    if (!Ok) return STG_E_READFAULT;
    return Done == Size ? S_OK : S_FALSE;
  }
  // A write that succeeds but writes fewer than Size bytes is treated as a full medium.
  HRESULT STDMETHODCALLTYPE Write(const void* Data, ULONG Size, ULONG* Put) override {
    DWORD Done = 0;
    const BOOL Ok = WriteFile(File_, Data, Size, &Done, nullptr);
    if (Put) *Put = Done;
    if (!Ok) return WriteError(GetLastError());
    return Done == Size ? S_OK : STG_E_MEDIUMFULL;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* Position) override {
    // STREAM_SEEK_SET, _CUR and _END are FILE_BEGIN, _CURRENT and _END.
    if (Origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER Now{};
    if (!SetFilePointerEx(File_, Move, &Now, Origin)) return STG_E_INVALIDPOINTER;
    if (Position) Position->QuadPart = ULONGLONG(Now.QuadPart);
    return S_OK;
  }
  // Moves to the new end, cuts or extends the file there, then returns to the old position. For
  // example, at position 100, SetSize(50) leaves a 50-byte file with the pointer still at 100.
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER Size) override {
    LARGE_INTEGER Zero{}, Was{}, NewEnd{};
    NewEnd.QuadPart = LONGLONG(Size.QuadPart);
    if (!SetFilePointerEx(File_, Zero, &Was, FILE_CURRENT) || !SetFilePointerEx(File_, NewEnd, nullptr, FILE_BEGIN))
      return STG_E_INVALIDFUNCTION;
    const BOOL Ok = SetEndOfFile(File_);
    // Read before the pointer is restored, since that call could replace the error code.
    const DWORD Error = GetLastError();
    SetFilePointerEx(File_, Was, nullptr, FILE_BEGIN);
    return Ok ? S_OK : WriteError(Error);
  }
  // Copies in chunks of up to 16 KiB, so Size 40000 goes as 16384, 16384 and 7232 bytes. It stops
  // at the end of the file, on a failure or on a short write. The counts read and written are
  // reported either way.
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* To, ULARGE_INTEGER Size, ULARGE_INTEGER* Read,
                                   ULARGE_INTEGER* Written) override {
    ULONGLONG In = 0, Out = 0;
    HRESULT Result = S_OK;
    BYTE Buffer[16384];
    while (In < Size.QuadPart) {
      const ULONGLONG Left = Size.QuadPart - In;
      ULONG Got = 0, Put = 0;
      Result = this->Read(Buffer, Left < sizeof Buffer ? ULONG(Left) : ULONG(sizeof Buffer), &Got);
      In += Got;
      if (FAILED(Result) || Got == 0) break;
      Result = To->Write(Buffer, Got, &Put);
      Out += Put;
      if (FAILED(Result) || Put != Got) break;
    }
    if (Read) Read->QuadPart = In;
    if (Written) Written->QuadPart = Out;
    return FAILED(Result) ? Result : S_OK;
  }
  // Durability is FlushDurably's, after the encoder is done.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  // Stat fills only the type, mode, size and times. The times are left zero if GetFileTime fails.
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* Out, DWORD) override {
    if (!Out) return STG_E_INVALIDPOINTER;
    // No name, whatever is asked: it would have to come from COM's allocator.
    *Out = STATSTG{};
    Out->type = STGTY_STREAM;
    Out->grfMode = STGM_READWRITE | STGM_SHARE_DENY_WRITE;
    LARGE_INTEGER Size{};
    FILETIME Created{}, Accessed{}, Modified{};
    if (!GetFileSizeEx(File_, &Size)) return STG_E_ACCESSDENIED;
    GetFileTime(File_, &Created, &Accessed, &Modified);
    Out->cbSize.QuadPart = ULONGLONG(Size.QuadPart);
    Out->ctime = Created;
    Out->atime = Accessed;
    Out->mtime = Modified;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** Out) override {
    if (Out) *Out = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~TFileStream() { CloseHandle(File_); }

  HANDLE File_;
  LONG References_ = 1;
};

}  // namespace

// The file must already exist, since OPEN_EXISTING does not create one. Emptying it at position 0
// gives the encoder a fresh file without recreating it.
IStream* OpenTempStream(const TPath& TempPath) {
  // Opened as it is and then emptied: Windows refuses to create a file anew over a hidden one unless
  // asked with the same attribute.
  const HANDLE File = CreateFileW(TempPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return nullptr;
  if (!SetEndOfFile(File)) {
    CloseHandle(File);
    return nullptr;
  }
  // From here the stream owns the handle; if the allocation fails, the handle is closed here
  // instead.
  IStream* Stream = new (std::nothrow) TFileStream(File);
  if (!Stream) CloseHandle(File);
  return Stream;
}

}  // namespace imagefile
