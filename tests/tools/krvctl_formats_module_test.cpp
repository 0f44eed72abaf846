// krvctl as a process loads the capture formats' libraries (libsigrok, libzip, glib, cairo,
// through krvctl-formats.so) only for the commands and options that write or read such files,
// as the dynamic loader tells (LD_DEBUG=files); a copy of the program without a usable module
// still does everything else, and says why it cannot write the other formats.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

// The libraries whose names the formats' module brings.
constexpr const char* kFormatLibraries[] = {"krvctl-formats", "libsigrok", "libzip", "libglib",
                                            "libcairo"};

// A run of krvctl with the dynamic loader telling every file it loads into `folder`.
struct Traced {
  Finished run;
  std::vector<std::string> loaded;  // the names after "file=" in the loader's lines
};

Traced RunTraced(const std::vector<std::string>& argv, const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", (folder / "ld").c_str(), 1);
  Traced traced{RunToEnd(argv), {}};
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::istringstream lines(ReadFile(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      std::size_t at = line.find("file=");
      if (at != std::string::npos) {
        // "file=PATH [0];  needed by ...": a path may hold blanks, so it ends at " [".
        std::size_t end = line.find(" [", at);
        if (end == std::string::npos) end = line.find(';', at);
        traced.loaded.push_back(line.substr(at + 5, end - at - 5));
      }
    }
  }
  return traced;
}

std::string FormatLibrariesIn(const std::vector<std::string>& loaded) {
  std::string found;
  for (const std::string& file : loaded) {
    for (const char* library : kFormatLibraries) {
      if (file.find(library) != std::string::npos) found += file + " ";
    }
  }
  return found;
}

class KrvctlFormatsModule : public testing::Test {
 protected:
  void SetUp() override {
    m_sim = std::make_unique<Child>(std::vector<std::string>{
        KRVSIM_PATH, "--wire", "fast", "--model", "KRV-MX10", "--signal0", "const:1.0"});
    ASSERT_TRUE(m_sim->WaitForOutput("serving COM5:")) << m_sim->err();
  }

  std::string File(const std::string& name) const { return (m_root.path() / name).string(); }

  TempRoot m_root;
  std::unique_ptr<Child> m_sim;
};

TEST_F(KrvctlFormatsModule, OnlyTheCommandsOfTheOtherFormatsLoadTheirLibraries) {
  struct Case {
    std::vector<std::string> args;
    bool loadsFormats;
  };
  const Case cases[] = {
      {{"--version"}, false},
      {{"info"}, false},
      {{"read"}, false},
      {{"da", "0", "1.2"}, false},
      {{"gpio", "get", "D"}, false},
      {{"scan"}, false},
      {{"capture"}, false},
      {{"capture", "--csv", File("a.csv")}, false},
      {{"capture", "--output", File("b.csv")}, false},
      {{"capture", "--format", "csv", "--output", File("c.txt")}, false},
      {{"show", File("a.csv")}, false},
      {{"capture", "--output", File("d.sr")}, true},
      {{"capture", "--plot", File("e.png")}, true},
      {{"capture", "--csv", File("f.csv"), "--output", File("f.wav")}, true},
      {{"capture", "--list-formats"}, true},
      {{"show", File("d.sr")}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {KRVCTL_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Traced traced = RunTraced(argv, m_root.path() / "trace");
    const std::string shown = argv[1] + (argv.size() > 2 ? " " + argv.back() : "");
    ASSERT_EQ(traced.run.status, 0) << shown << "\n" << traced.run.err;
    // The loader told of the libraries the program needs: an empty trace would prove nothing.
    bool sawStdcxx = false;
    for (const std::string& file : traced.loaded) sawStdcxx |= file.find("libstdc++") != file.npos;
    EXPECT_TRUE(sawStdcxx) << shown;
    const std::string formats = FormatLibrariesIn(traced.loaded);
    if (c.loadsFormats) {
      for (const char* library : kFormatLibraries) {
        EXPECT_NE(formats.find(library), std::string::npos) << shown << ": " << library;
      }
    } else {
      EXPECT_EQ(formats, "") << shown;
    }
  }
}

// A copy of the program in a tree of its own, bin/krvctl beside lib/libKrvmx10.so, whose
// lib/krv/krvctl-formats.so is missing, no shared object, or one without the entry point.
TEST_F(KrvctlFormatsModule, WithoutAUsableModuleTheOtherFormatsSayWhyAndTheRestWorks) {
  const fs::path built = fs::path(KRVCTL_PATH).parent_path().parent_path();
  const fs::path tree = m_root.path() / "tree with spaces";
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "lib" / "krv");
  fs::copy_file(KRVCTL_PATH, tree / "bin" / "krvctl");
  fs::copy_file(built / "lib" / "libKrvmx10.so", tree / "lib" / "libKrvmx10.so");
  const std::string program = (tree / "bin" / "krvctl").string();
  const fs::path module = tree / "lib" / "krv" / "krvctl-formats.so";

  { std::ofstream(File("other.sr")) << "a session file, were the module there\n"; }
  enum class Kind { kMissing, kText, kOtherLibrary };
  struct Module {
    const char* what;
    Kind kind;
    std::string reason;  // what the dynamic loader says, from the module's path on
  };
  const Module modules[] = {
      {"missing", Kind::kMissing,
       module.string() + ": cannot open shared object file: No such file or directory"},
      {"no shared object", Kind::kText, module.string() + ": "},
      {"without the entry point", Kind::kOtherLibrary,
       module.string() + ": undefined symbol: krv_file_formats"},
  };
  for (const Module& m : modules) {
    fs::remove(module);
    if (m.kind == Kind::kText) std::ofstream(module) << "no shared object\n";
    if (m.kind == Kind::kOtherLibrary) fs::copy_file(built / "lib" / "libKrvmx10.so", module);

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"info"},
                                               {"capture"},
                                               {"capture", "--csv", File("ok.csv")},
                                               {"show", File("ok.csv")}}) {
      std::vector<std::string> argv = {program};
      argv.insert(argv.end(), args.begin(), args.end());
      Finished run = RunToEnd(argv);
      EXPECT_EQ(run.status, 0) << m.what << ": " << args[0] << "\n" << run.err;
    }
    // The versions the module was built against, known without it.
    Finished version = RunToEnd({program, "--version"});
    EXPECT_EQ(version.status, 0) << m.what;
    EXPECT_NE(version.out.find("\nlibsigrok "), std::string::npos) << m.what << version.out;

    const std::string cannot =
        "krvctl: cannot load the capture formats (" + module.string() + "): " + m.reason;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"capture", "--output", File("no.sr")},
             {"capture", "--csv", File("no.csv"), "--plot", File("no.png")},
             {"capture", "--format", "wav", "--output", File("no.wav")},
             {"capture", "--list-formats"},
             {"show", File("other.sr")}}) {
      std::vector<std::string> argv = {program};
      argv.insert(argv.end(), args.begin(), args.end());
      Finished run = RunToEnd(argv);
      EXPECT_EQ(run.status, 1) << m.what << ": " << args.back();
      EXPECT_TRUE(run.err.starts_with(cannot)) << m.what << ": " << args.back() << "\n" << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Refused before the adapter was asked: no file at all, the CSV asked beside one neither.
    EXPECT_FALSE(fs::exists(File("no.sr")));
    EXPECT_FALSE(fs::exists(File("no.csv")));
    EXPECT_FALSE(fs::exists(File("no.png")));
  }
}

}  // namespace
}  // namespace krv::test
