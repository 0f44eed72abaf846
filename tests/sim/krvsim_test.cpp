// krvsim as a separate process on a real pseudo-terminal (real time; every wait is bounded
// and ends as soon as its line or bytes are there).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/serial.h"
#include "sim/model.h"
#include "tests/sim/socat_pair.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::sim {
namespace {

namespace fs = std::filesystem;

// Starts krvsim as a child process and talks to it as a program would, through the COM device it
// publishes, while checking the registry entry and device link it creates and removes. Start
// launches it and keeps the "serving" line, which names the terminal; from then on OpenPort and
// Exchange carry commands and answers, and ActiveEntries shows what is registered. Tests that
// follow the clean-up send a signal or cut the line, wait for the exit code and look again. The
// commands are raw bytes ended by a carriage return, and many answers contain zero bytes, so
// strings are built with explicit lengths.
struct Entry {
  std::wstring key;
  std::wstring pnpId;
  std::wstring name;
  std::optional<DWORD> pid;
};

// A missing value and one too long for the buffer both come back empty. The size is passed in
// bytes, not characters.
std::wstring QueryString(HKEY key, const wchar_t* value) {
  wchar_t buffer[256] = {};
  DWORD size = sizeof buffer;
  if (RegQueryValueEx(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    return L"";
  }
  return buffer;
}

std::vector<Entry> ActiveEntries() {
  std::vector<Entry> entries;
  HKEY active = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\Active", 0, KEY_READ, &active) != ERROR_SUCCESS) {
    // No key at all counts as no entries, so callers need not tell the two apart.
    return entries;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // The call overwrites the length with that of the name found, so it is set again for every
    // key; otherwise a short name would limit the next one.
    DWORD length = 256;
    if (RegEnumKeyEx(active, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY sub = nullptr;
    // A key that disappears between being listed and being opened is passed over and does not end
    // the walk.
    if (RegOpenKeyEx(active, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    Entry e{name, QueryString(sub, L"PnpId"), QueryString(sub, L"Name"), std::nullopt};
    DWORD pid = 0, size = sizeof pid;
    if (RegQueryValueEx(sub, L"Pid", nullptr, nullptr, reinterpret_cast<BYTE*>(&pid), &size) ==
        ERROR_SUCCESS) {
      e.pid = pid;
    }
    entries.push_back(e);
    RegCloseKey(sub);
  }
  RegCloseKey(active);
  return entries;
}

// Plants an entry as an earlier run or another driver would leave it. Without a pid the value is
// not written at all, which differs from a pid of 0.
void AddEntry(const std::wstring& number, const std::wstring& pnpId, const std::wstring& name,
              std::optional<DWORD> pid) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (L"Drivers\\Active\\" + number).c_str(), 0, nullptr,
                           0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The stored size counts the terminator: "COM5:" takes six wide characters.
  RegSetValueEx(key, L"PnpId", 0, REG_SZ, reinterpret_cast<const BYTE*>(pnpId.c_str()),
                static_cast<DWORD>((pnpId.size() + 1) * sizeof(wchar_t)));
  RegSetValueEx(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  if (pid)
    RegSetValueEx(key, L"Pid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*pid), sizeof *pid);
  RegCloseKey(key);
}

HANDLE OpenPort(const wchar_t* name, DWORD baud = 115200) {
  HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reads the current settings first, so the fields not assigned below keep their values.
  GetCommState(h, &dcb);
  dcb.BaudRate = baud;
  // Replaces the low fifteen flag bits as a whole and keeps those above them, so the flags do not
  // depend on what the port had before.
  SetDcbFlagWord(dcb, (GetDcbFlagWord(dcb) & ~0x7FFFu) | 0x145F);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  EXPECT_TRUE(SetCommState(h, &dcb));
  // A read ends when its buffer is full or after one second in total, with whatever has arrived; a
  // write also has one second.
  COMMTIMEOUTS t{0, 0, 1000, 0, 1000};
  SetCommTimeouts(h, &t);
  return h;
}

// The last parameter is the number of bytes to wait for. Asking for more than the answer holds is
// allowed but costs the full time-out, and the result is cut to what came. A failed write returns
// a text of its own, so it cannot be mistaken for silence.
std::string Exchange(HANDLE h, std::string_view command, std::size_t answer) {
  DWORD n = 0;
  if (!WriteFile(h, command.data(), static_cast<DWORD>(command.size()), &n, nullptr))
    return "write failed";
  std::string buffer(answer, '\0');
  ReadFile(h, buffer.data(), static_cast<DWORD>(answer), &n, nullptr);
  buffer.resize(n);
  return buffer;
}

// Yields a pid that was real but no longer names a process: the child ends at once and is reaped
// here. Without the reaping it would remain as a zombie and still count as existing. The child
// leaves through _exit so that it does not run the test program's exit handlers.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class Krvsim : public testing::Test {
 protected:
  // Returns once the "serving" line has appeared. A failed start is recorded but the child is
  // still returned, so a test must assert m_serving before it dereferences it.
  std::unique_ptr<test::Child> Start(std::vector<std::string> args) {
    args.insert(args.begin(), KRVSIM_PATH);
    auto child = std::make_unique<test::Child>(args);
    m_serving = child->WaitForOutput("serving ");
    EXPECT_TRUE(m_serving) << child->err();
    return child;
  }
  // The link's name includes the colon, as in "COM5:".
  fs::path Device(int port) const {
    return m_root.path() / "dev" / ("COM" + std::to_string(port) + ":");
  }

  test::TempRoot m_root;
  std::optional<std::string> m_serving;
};

// Runs the same test once per signal, with the signal number as the parameter.
class KrvsimStops : public Krvsim, public testing::WithParamInterface<int> {};

TEST_P(KrvsimStops, ServesItsDeviceAndEntryAndRemovesBothOnTheSignal) {
  auto sim = Start({"--model", "KRV-AI10", "--port", "7", "--wire", "fast"});
  ASSERT_TRUE(m_serving);
  // The terminal's path is the last word of the line; the full line is then rebuilt from it and
  // compared.
  std::string slave = m_serving->substr(m_serving->rfind(' ') + 1);
  EXPECT_EQ(*m_serving, "serving COM7: (KRV-AI10) on " + slave);
  EXPECT_EQ(fs::read_symlink(Device(7)), slave);
  std::vector<Entry> entries = ActiveEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].pnpId, PnpId(Model::kAi10));
  EXPECT_TRUE(entries[0].pnpId.starts_with(L"VELMOR_DEVICES-KRV-AI10"));
  EXPECT_EQ(entries[0].name, L"COM7:");
  // The entry carries the simulator's own pid, by which a later start can tell a live owner from a
  // stale entry.
  EXPECT_EQ(entries[0].pid, static_cast<DWORD>(sim->pid()));

  HANDLE h = OpenPort(L"COM7:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(Exchange(h, "QU\r", 40).find("KRV-AI10"), std::string::npos);
  CloseHandle(h);

  sim->Signal(GetParam());
  // An exit code of 0 means that the signal was handled; a child killed by it would give -1.
  EXPECT_EQ(sim->Wait(), 0) << sim->err();
  EXPECT_TRUE(ActiveEntries().empty());
  // Examines the link itself. A plain existence check follows the link and would report a leftover
  // one as gone once its terminal has closed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Device(7))));
}

INSTANTIATE_TEST_SUITE_P(Signals, KrvsimStops, testing::Values(SIGTERM, SIGINT));

TEST_F(Krvsim, ReplacesAStaleEntryAndLinkAndLeavesOthersAlone) {
  // Three kinds of entry: one whose owner is dead, one for the same port in lower case without an
  // owner, and one for another driver that must survive.
  AddEntry(L"1", L"VELMOR_DEVICES-KRV-MX10-SIM", L"COM5:", static_cast<DWORD>(DeadPid()));
  AddEntry(L"2", L"VELMOR_DEVICES-KRV-AO10-SIM", L"com5:", std::nullopt);
  AddEntry(L"3", L"SERIAL_DRIVER", L"COM1:", std::nullopt);
  fs::create_directories(m_root.path() / "dev");
  // A dangling link, as left by a simulator that was killed before it could clean up.
  fs::create_symlink("/dev/pts/no-such-tty", Device(5));

  auto sim = Start({"--wire", "fast"});
  ASSERT_TRUE(m_serving);
  std::vector<Entry> entries = ActiveEntries();
  int forCom5 = 0;
  for (const Entry& e : entries) {
    if (e.name == L"COM5:") {
      ++forCom5;
      EXPECT_EQ(e.pid, static_cast<DWORD>(sim->pid()));
    }
  }
  EXPECT_EQ(forCom5, 1);
  // The count also covers the lower-case "com5:" entry, which the exact comparison in the loop
  // would miss.
  EXPECT_EQ(entries.size(), 2u) << "the COM1: driver stays";
  EXPECT_EQ(fs::read_symlink(Device(5)).string(), m_serving->substr(m_serving->rfind(' ') + 1));
  sim->Signal(SIGTERM);
  EXPECT_EQ(sim->Wait(), 0);
  ASSERT_EQ(ActiveEntries().size(), 1u);
  EXPECT_EQ(ActiveEntries()[0].name, L"COM1:");
}

TEST_F(Krvsim, RefusesAPortThatALiveProcessServes) {
  // This test process is certainly alive, so its pid stands for a running owner.
  AddEntry(L"1", L"VELMOR_DEVICES-KRV-MX10-SIM", L"COM5:", static_cast<DWORD>(getpid()));
  // Built directly, because Start would wait for a "serving" line that must not come.
  test::Child sim({KRVSIM_PATH, "--wire", "fast"});
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_NE(sim.err().find("COM5: is already served by process"), std::string::npos) << sim.err();
  ASSERT_EQ(ActiveEntries().size(), 1u);
  EXPECT_EQ(ActiveEntries()[0].pid, static_cast<DWORD>(getpid()));
  // The refusal comes before anything is published, so no link is left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Device(5))));
}

TEST_F(Krvsim, ServesOnAnExistingTtyAndRegistersOnlyTheFarEndItIsGiven) {
  test::SocatPair pair;
  ASSERT_TRUE(pair.ok()) << pair.log();
  auto sim = Start({"--tty", pair.first(), "--register", pair.second(), "--port", "6",
                    "--model", "KRV-AO10", "--wire", "real"});
  ASSERT_TRUE(m_serving);
  // The line names the registered end, the one programs open, not the end krvsim itself serves on.
  EXPECT_EQ(*m_serving, "serving COM6: (KRV-AO10) on " + pair.second());
  EXPECT_EQ(fs::read_symlink(Device(6)), pair.second());
  ASSERT_EQ(ActiveEntries().size(), 1u);
  EXPECT_EQ(ActiveEntries()[0].name, L"COM6:");
  // The second round shows that closing the port does not end the service on a terminal krvsim did
  // not create.
  for (int round = 0; round < 2; ++round) {
    HANDLE h = OpenPort(L"COM6:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << round;
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "RS\r", 3, &n, nullptr));
    EXPECT_NE(Exchange(h, "QU\r", 40).find("KRV-AO10"), std::string::npos) << round;
    CloseHandle(h);
  }
  sim->Signal(SIGTERM);
  EXPECT_EQ(sim->Wait(), 0) << sim->err();
  EXPECT_TRUE(ActiveEntries().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Device(6))));
}

TEST_F(Krvsim, OnAnExistingTtyRegistersNothingUnlessAsked) {
  test::SocatPair pair;
  ASSERT_TRUE(pair.ok()) << pair.log();
  auto sim = Start({"--tty", pair.first(), "--wire", "fast"});
  ASSERT_TRUE(m_serving);
  EXPECT_EQ(*m_serving, "serving (KRV-MX10) on " + pair.first() + ", unregistered");
  EXPECT_TRUE(ActiveEntries().empty());
  // Not even the folder for device links is made.
  EXPECT_FALSE(fs::exists(m_root.path() / "dev"));
  test::Child missing({KRVSIM_PATH, "--tty", "/dev/pts/no-such-tty"});
  EXPECT_EQ(missing.Wait(), 1);
  EXPECT_NE(missing.err().find("/dev/pts/no-such-tty: No such file"), std::string::npos)
      << missing.err();
}

TEST(KrvsimExit, EndsWithTheUsageStatusForANonsenseLineAndSuccessAfterHelp) {
  const test::Finished bad = test::RunToEnd({KRVSIM_PATH, "--model", "KRV-XX10"});
  // A bad command line ends with 2, whereas a failure at run time, such as a missing terminal,
  // ends with 1.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "krvsim: unknown model 'KRV-XX10'\n");
  EXPECT_EQ(bad.out, "");
  const test::Finished help = test::RunToEnd({KRVSIM_PATH, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("serving COMn: (MODEL) on TTY"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST_F(Krvsim, StopsWhenTheExistingTtyHangsUp) {
  test::SocatPair pair;
  ASSERT_TRUE(pair.ok()) << pair.log();
  auto sim = Start({"--tty", pair.first(), "--register", pair.second(), "--wire", "fast"});
  ASSERT_TRUE(m_serving);
  ASSERT_EQ(ActiveEntries().size(), 1u);
  // Stopping the pair takes the far side away, which the simulator sees as a hang-up.
  pair.Stop();
  // Waiting on a line that is gone would serve nothing forever (and spin doing it).
  EXPECT_EQ(sim->Wait(), 1) << sim->err();
  EXPECT_NE(sim->err().find(pair.first() + ": the line hung up"), std::string::npos)
      << sim->err();
  // The clean-up also runs when krvsim ends with an error, not only after a signal.
  EXPECT_TRUE(ActiveEntries().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Device(5))));
}

TEST_F(Krvsim, SurvivesTheProgramClosingAndReopeningTheLine) {
  auto sim = Start({"--wire", "fast"});
  for (int round = 0; round < 3; ++round) {
    HANDLE h = OpenPort(L"COM5:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << round;
    // Two zero bytes are expected each time, so leftovers from the previous round would show.
    EXPECT_EQ(Exchange(h, "RM1\r", 2), std::string(2, '\0')) << round;
    CloseHandle(h);
  }
}

TEST_F(Krvsim, AResetStopsABlockAnEarlierProgramLeftBehind) {
  auto sim = Start({"--wire", "real", "--verbose"});
  HANDLE h = OpenPort(L"COM5:");
  EXPECT_EQ(Exchange(h, "ML4\r", 2), std::string(2, '\0'));
  // Takes only the first 1000 bytes. At real line speed the rest is still on its way when the port
  // is closed.
  EXPECT_EQ(Exchange(h, "BB0\r", 1000).size(), 1000u);
  CloseHandle(h);  // some 31 KB still to come; the port drops what had arrived when it opens
  h = OpenPort(L"COM5:");
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "RS\r", 3, &n, nullptr));
  // What the adapter sent before the reset reached it is already on the line and cannot be
  // called back: read until a quiet 200 ms shows that the block has stopped.
  COMMTIMEOUTS quiet{0, 0, 200, 0, 1000};
  SetCommTimeouts(h, &quiet);
  // Discards everything until a read times out with nothing, since the amount still in transit is
  // not known.
  for (char stale[4096]; ReadFile(h, stale, sizeof stale, &n, nullptr) && n > 0;) {
  }
  // The identification has to stand at the very start, so a single leftover byte of the block
  // would fail the check.
  std::string id = Exchange(h, "QU\r", 40);
  EXPECT_TRUE(id.starts_with("VELMOR DEVICES KRV-MX10")) << id.substr(0, 8);
  CloseHandle(h);
}

TEST_F(Krvsim, AHangupClosesTheLineAndTheAdapterComesBackOnAFreshOne) {
  auto sim = Start({"--wire", "fast", "--verbose", "--fault", "hangup:TG,times=1"});
  // Remembers the old terminal, to show later that the link was moved to a new one.
  std::string before = fs::read_symlink(Device(5));
  HANDLE h = OpenPort(L"COM5:");
  // The line closes right after the answer, before the filling notice.
  EXPECT_EQ(Exchange(h, "ML1\rTG\r", 6), std::string("\0\0\x02\x01", 4));
  // Has to come before the link is read again, because the new terminal is published only when the
  // adapter returns.
  ASSERT_TRUE(sim->WaitForError("plugged in again")) << sim->err();
  // The old handle stays dead although the adapter is back; a program has to open the port again.
  EXPECT_EQ(Exchange(h, "HL\r", 2), "write failed");
  CloseHandle(h);
  EXPECT_NE(fs::read_symlink(Device(5)), before);
  h = OpenPort(L"COM5:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Four bytes this time: the same 02 01 that was seen before the hang-up, then the 02 02 notice
  // that the hang-up had cut off.
  EXPECT_EQ(Exchange(h, "TG\r", 4), std::string("\x02\x01\x02\x02", 4)) << "the fault struck once";
  CloseHandle(h);
}

TEST_F(Krvsim, HearsOnlyNoiseOnALineAtAnotherSpeed) {
  auto sim = Start({"--wire", "fast", "--verbose"});
  HANDLE h = OpenPort(L"COM5:", 9600);
  EXPECT_EQ(Exchange(h, "QU\r", 40), "");  // one real one-second time-out
  EXPECT_TRUE(sim->WaitForError("line set to 9600 8N1 rtscts")) << sim->err();
  // The three bytes are "QU" and its carriage return: they reached the simulator but were not
  // taken as a command.
  EXPECT_TRUE(sim->WaitForError("ignored 3 bytes"));
  CloseHandle(h);
}

TEST_F(Krvsim, VerboseLogsEveryCommandAndAnswer) {
  auto sim = Start({"--wire", "fast", "--verbose", "--model", "KRV-AO10"});
  HANDLE h = OpenPort(L"COM5:");
  // The result is ignored, because this test is about the log. Bytes that are not printable appear
  // there in lower-case hex and the carriage return as \r.
  Exchange(h, std::string("DB1 \x0F\xFF\r"), 2);
  Exchange(h, "TG\r", 2);
  EXPECT_TRUE(sim->WaitForError("<- DB1 \\x0f\\xff\\r  -> 2 bytes 00 00"));
  EXPECT_TRUE(sim->WaitForError("<- TG\\r  -> 2 bytes 00 03"));
  CloseHandle(h);
}

TEST_F(Krvsim, PinsAndLoopsScriptTheGpioInputs) {
  auto sim = Start({"--wire", "fast", "--pin", "b=0", "--loop", "D=C"});
  HANDLE h = OpenPort(L"COM5:");
  // A zero byte needs the explicit length, since the literal "\0" would convert to an empty
  // string. The digit after QP is the port's index, so 1 asks for B, which --pin holds low.
  EXPECT_EQ(Exchange(h, "QP1\r", 1), std::string(1, '\0'));
  EXPECT_EQ(Exchange(h, "QP0\r", 1), "\x01");
  // The first two commands return two zero bytes each, and the fifth byte is D's level, which
  // follows the 0 just put on C.
  EXPECT_EQ(Exchange(h, "GC2\rPC0\rQP3\r", 5), std::string(4, '\0') + '\0');
  // Raising C turns D to 1 through the loop, with no command sent to D.
  EXPECT_EQ(Exchange(h, "PC1\rQP3\r", 3), std::string(2, '\0') + '\x01');
  CloseHandle(h);
}

TEST(KrvsimOptions, RefusesWhatItCannotMean) {
  test::TempRoot root;
  const std::vector<std::string> cases[] = {
      {"--model", "KRV-XX10"},
      {"--signal0", "saw"},
      {"--signal1", "sine:freq=0"},
      {"--porta", "const:x"},
      {"--fault", "flaky"},
      {"--wire", "slow"},
      {"--trigger-after", "soon"},
      {"--port", "0"},
      {"--pin", "E=1"},
      {"--pin", "A=2"},
      {"--loop", "C=C"},
      {"--loop", "D"},
  };
  // Goes through the real program, to show that a refused value also ends the process and
  // registers nothing.
  for (const auto& args : cases) {
    std::vector<std::string> argv = {KRVSIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    test::Child sim(argv);
    std::optional<int> code = sim.Wait();
    // No value here would mean that krvsim was still running at the deadline, having accepted the
    // option.
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0) << args[0] << " " << args[1];
    EXPECT_FALSE(sim.err().empty());
    EXPECT_TRUE(ActiveEntries().empty());
  }
}

}  // namespace
}  // namespace krv::sim
