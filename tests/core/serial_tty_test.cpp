// The port API over a real tty: a pseudo-terminal whose master plays the adapter. These run
// in real time, so they are few; the time-out rules themselves are tested on the virtual
// clock with in-process devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/core/serial.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_root.h"

namespace krv {
namespace {

class TtyPort : public testing::Test {
 protected:
  void SetUp() override { pty.LinkAs("COM5:"); }
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  }

  static HANDLE Open(const wchar_t* name = L"COM5:") {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OVERLAPPED, nullptr);
  }

  // What the adapter link applies: 115200 8N1, CTS and DSR flow, one-second time-outs.
  void OpenLikeTheLink() {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetDcbFlagWord(dcb, (GetDcbFlagWord(dcb) & ~0x7FFFu) | 0x145F);
    ASSERT_TRUE(SetCommState(port, &dcb));
    COMMTIMEOUTS timeouts{0, 0, 1000, 0, 1000};
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  }

  test::TempRoot root;
  test::PseudoTerminal pty;
  HANDLE port = INVALID_HANDLE_VALUE;
};

// A hang-up is not silence: reads and writes fail at once, saying the device is gone.
TEST_F(TtyPort, AHungUpLineFailsEveryTransferAtOnce) {
  OpenLikeTheLink();
  pty.HangUp();
  const auto start = std::chrono::steady_clock::now();
  char buffer[8] = {};
  DWORD moved = 99;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(ReadFile(port, buffer, 4, &moved, nullptr)) << i;
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED) << i;
    EXPECT_FALSE(WriteFile(port, "HL\r", 3, &moved, nullptr)) << i;
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED) << i;
    EXPECT_EQ(moved, 0u);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
      << "no read waited out its one-second time-out";
}

void AbortOnSignal(int) { AbortTransfers(); }

// A signal whose handler aborts the transfers ends a read long before its time-out, on the
// thread that reads; after ResumeTransfers the line works again.
TEST_F(TtyPort, AbortTransfersEndsAWaitingReadAtOnce) {
  OpenLikeTheLink();
  COMMTIMEOUTS timeouts{0, 0, 30000, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  struct sigaction action {}, previous{};
  action.sa_handler = AbortOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  std::promise<pthread_t> reader;
  std::future<pthread_t> readerId = reader.get_future();
  DWORD error = 0;
  BOOL ok = TRUE;
  const auto start = std::chrono::steady_clock::now();
  std::thread read([&] {
    reader.set_value(pthread_self());
    char buffer[4];
    DWORD moved = 0;
    ok = ReadFile(port, buffer, 4, &moved, nullptr);
    error = GetLastError();
  });
  pthread_kill(readerId.get(), SIGUSR1);
  read.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  sigaction(SIGUSR1, &previous, nullptr);

  char buffer[4] = {};
  DWORD moved = 0;
  EXPECT_FALSE(ReadFile(port, buffer, 1, &moved, nullptr)) << "aborted until resumed";
  ResumeTransfers();
  pty.Send("x");
  EXPECT_TRUE(ReadFile(port, buffer, 1, &moved, nullptr));
  EXPECT_EQ(moved, 1u);
}

TEST_F(TtyPort, TheOtherSideSeesTheLineSettingsApplied) {
  OpenLikeTheLink();
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);  // raw: no line discipline
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 115200u);
  EXPECT_EQ(back.ByteSize, 8);
  EXPECT_EQ(back.Parity, NOPARITY);
  EXPECT_EQ(back.StopBits, ONESTOPBIT);
  // DSR flow and the rest that termios cannot hold are kept as set.
  EXPECT_EQ(GetDcbFlagWord(back) & 0x7FFFu, 0x145Fu);
}

TEST_F(TtyPort, OtherSettingsReadBackAndOnesTheLineRefusesChangeNothing) {
  port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = 0;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  ASSERT_TRUE(SetCommState(port, &dcb));
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8 | CSTOPB));

  // A pseudo-terminal carries 8-bit bytes only, without parity; Linux has no 14400 baud.
  const std::pair<BYTE, DWORD> refused[] = {{7, 9600}, {8, 14400}};
  for (auto [size, baud] : refused) {
    DCB other = dcb;
    other.ByteSize = size;
    other.Parity = size == 8 ? NOPARITY : EVENPARITY;
    other.BaudRate = baud;
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &other)) << int{size} << " " << baud;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
  }
}

TEST_F(TtyPort, EveryByteValueCrossesUnchangedBothWays) {
  OpenLikeTheLink();
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(port, all.data(), 256, &count, nullptr));
  EXPECT_EQ(count, 256u);
  EXPECT_EQ(pty.Receive(256), all);

  pty.Send(all);
  std::string back(256, '\0');
  ASSERT_TRUE(ReadFile(port, back.data(), 256, &count, nullptr));
  EXPECT_EQ(count, 256u);
  EXPECT_EQ(back, all);
}

TEST_F(TtyPort, BytesLeftUnreadBeforeTheOpenAreNotDelivered) {
  pty.Send("left over\n");  // a whole line, so it is readable whatever mode the line is in
  {
    // Wait until the bytes have reached the slave's queue, so the open really has them to drop.
    int peek = ::open(pty.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(peek, 0);
    pollfd ready{peek, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    ::close(peek);
  }
  OpenLikeTheLink();
  pty.Send("\x02\x03");
  char buffer[2] = {};
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(port, buffer, 2, &count, nullptr));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "\x02\x03");
}

TEST_F(TtyPort, OneByteOfTwoReturnsAfterTheRealTimeout) {
  OpenLikeTheLink();
  pty.Send("\x02");
  pty.WaitUntilQueued(1);
  char buffer[2] = {0, 0x55};
  DWORD count = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ReadFile(port, buffer, 2, &count, nullptr));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], '\x02');
  EXPECT_EQ(buffer[1], '\x55');
  EXPECT_GE(elapsed, std::chrono::milliseconds(995));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1900));
}

TEST_F(TtyPort, NoModemLinesMeansNothingHeldAndEscapesStillSucceed) {
  OpenLikeTheLink();
  pty.Send("abcd");
  COMSTAT status{};
  DWORD errors = 99;
  // The bytes cross the pair at once, but give them a moment to land in the input queue.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    ASSERT_TRUE(ClearCommError(port, &errors, &status));
  } while (status.cbInQue < 4 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.fCtsHold, 0u);
  EXPECT_EQ(status.fDsrHold, 0u);
  EXPECT_EQ(status.cbInQue, 4u);
  EXPECT_EQ(status.cbOutQue, 0u);
  for (DWORD function : {CLRRTS, SETRTS, CLRDTR, SETDTR}) {
    EXPECT_TRUE(EscapeCommFunction(port, function)) << function;
  }
}

TEST_F(TtyPort, OneOpenAtATimeInThisProcessAndAcrossProcesses) {
  port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(Open(L"com5:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A child process tries the same device: 0 = it opened, 1 = refused as busy, 2 = other.
  auto childOpens = [] {
    pid_t pid = fork();
    if (pid == 0) {
      HANDLE h = Open();
      _exit(h != INVALID_HANDLE_VALUE ? 0 : GetLastError() == ERROR_ACCESS_DENIED ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(childOpens(), 1);
  ASSERT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  EXPECT_EQ(childOpens(), 0);
}

TEST_F(TtyPort, NamesWithoutALiveTtyAreNotFound) {
  const std::filesystem::path dev = root.path() / "dev";
  std::filesystem::create_symlink(root.path() / "missing", dev / "COM6:");
  std::ofstream(root.path() / "plain") << "not a tty";
  std::filesystem::create_symlink(root.path() / "plain", dev / "COM7:");
  for (const wchar_t* name : {L"COM6:", L"COM7:", L"COM8:"}) {
    SetLastError(0);
    EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

}  // namespace
}  // namespace krv
