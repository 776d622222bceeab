// Test helper: runs a console program on a console it shares with this helper and presses Ctrl+C on
// that console, as a user at it would, once a directory holds enough hidden files (files being
// written). Usage: ctrlc DIR COUNT PROGRAM [ARGS...]. The program's output goes where this helper's
// standard error goes; its exit code is printed on standard output (0x%08lx). Exit code 0 when
// Ctrl+C was pressed, 1 when the program ended first, did not start or the files never came, 2 on bad
// usage. (Wine 8 delivers only Ctrl+C this way: GenerateConsoleCtrlEvent fails for Ctrl+Break.)
#include "wintools.h"

namespace {

// One argument quoted as CommandLineToArgvW and the C runtime split a command line.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote; the quote itself is escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

size_t HiddenFiles(const std::wstring& dir) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      ++count;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

// This helper stays: the Ctrl+C is for the program. (Not SetConsoleCtrlHandler(NULL, TRUE): the
// program would inherit that and ignore Ctrl+C too.)
BOOL WINAPI StayOnControlEvent(DWORD) { return TRUE; }

}  // namespace

int main() {
  std::vector<std::wstring> args = wintools::Arguments();
  if (args.size() < 3) {
    fputs("usage: ctrlc DIR COUNT PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const size_t wanted = wcstoul(args[1].c_str(), nullptr, 10);
  std::wstring command;
  for (size_t i = 2; i < args.size(); ++i) command += (i > 2 ? L" " : L"") + Quoted(args[i]);

  // Wine attaches a program started without a terminal to a console that takes no control events:
  // leave it and make one for the two of us.
  HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  if (!AllocConsole()) {
    fprintf(stderr, "ctrlc: cannot make a console (error %lu)\n", GetLastError());
    return 1;
  }
  SetConsoleCtrlHandler(StayOnControlEvent, TRUE);
  SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    fprintf(stderr, "ctrlc: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  bool pressed = false;
  for (const ULONGLONG deadline = GetTickCount64() + 120000; GetTickCount64() < deadline;) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
    if (HiddenFiles(args[0]) >= wanted) {
      pressed = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
      break;
    }
    Sleep(2);
  }
  if (!pressed) fputs("ctrlc: the program ended, or the files did not come, before Ctrl+C\n", stderr);
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  printf("0x%08lx\n", code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return pressed ? 0 : 1;
}
