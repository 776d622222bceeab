// The console writes every program here shares: whole lines after what stdio buffered, write
// errors reported, the "program: message" form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/Console.h"

namespace {

// Reads until read returns 0, which comes only once every write end of the pipe is closed; an
// error (-1) also ends the loop, keeping what was read so far.
std::string ReadAll(int Fd) {
  std::string Text;
  char Buffer[256];
  for (ssize_t Got; (Got = read(Fd, Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, size_t(Got));
  return Text;
}

// The fputs text waits in the stream's buffer, so the expected output proves PrintLine writes its
// line after what stdio held. fclose closes the stream's descriptor, the pipe's only write end, so
// ReadAll then sees the end.
TEST(Console, ALineFollowsWhatStdioHeldAndArrivesWhole) {
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  FILE* Stream = fdopen(Pipe[1], "w");
  ASSERT_NE(Stream, nullptr);
  std::fputs("buffered first; ", Stream);
  EXPECT_TRUE(platform::PrintLine(Stream, platform::ProgramLine("lumstamp", "photo.jpg: truncated")));
  std::fclose(Stream);
  EXPECT_EQ(ReadAll(Pipe[0]), "buffered first; lumstamp: photo.jpg: truncated\n");
  close(Pipe[0]);
}

// /dev/full fails every write with ENOSPC. errno is cleared first so the check shows WriteText set
// it.
TEST(Console, AFullDeviceIsAWriteErrorNotSilence) {
  const int Full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (Full < 0) GTEST_SKIP() << "no /dev/full here";
  errno = 0;
  EXPECT_FALSE(platform::WriteText(Full, "a line\n"));
  EXPECT_EQ(errno, ENOSPC);
  FILE* Stream = fdopen(Full, "w");
  ASSERT_NE(Stream, nullptr);
  // Through a buffered stream too, the full device must come back as false.
  EXPECT_FALSE(platform::PrintLine(Stream, "a line"));
  std::fclose(Stream);
}

}  // namespace
