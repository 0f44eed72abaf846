// cmake --install into a temporary prefix, then the installed tree used on its own, as a user
// would: the programs find the port finder in the installed libdir, and a C program builds
// against the installed header and library through the pkg-config file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(KrvComInstall, TheInstalledTreeWorksOnItsOwn) {
  TempRoot root;  // also the KRV_ROOT of the installed programs
  const fs::path prefix = root.path() / "prefix";
  Child install({CMAKE_COMMAND, "--install", KRV_BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.Wait(120000), 0) << install.out() << install.err();

  const fs::path bin = prefix / KRV_BINDIR;
  const fs::path lib = prefix / KRV_LIBDIR;
  const fs::path pkglib = prefix / KRV_PKGLIBDIR;
  for (const std::string& program : Words(KRV_INSTALLED_PROGRAMS)) {
    EXPECT_TRUE(fs::is_regular_file(bin / program)) << program;
  }
  // What no user types by name lies in the package's own folder; krv-setup leads there.
  for (const std::string& program : Words(KRV_PRIVATE_PROGRAMS)) {
    EXPECT_TRUE(fs::is_regular_file(pkglib / program)) << program;
    EXPECT_FALSE(fs::exists(bin / program)) << program;
  }
  if (fs::exists(pkglib / "setup")) {
    EXPECT_EQ(fs::canonical(bin / "krv-setup"), fs::canonical(pkglib / "setup"));
  }
  for (const fs::path& file :
       {lib / "libKRVCom.so", lib / "libKrvmx10.so", lib / "pkgconfig/krvcom.pc",
        prefix / KRV_INCLUDEDIR / "krvcom/krvcom.h"}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  // Programs run with the SONAME's file; the unversioned name is the link to build with.
  EXPECT_EQ(fs::read_symlink(lib / "libKRVCom.so"), "libKRVCom.so.1");
  EXPECT_FALSE(fs::is_symlink(lib / "libKrvmx10.so")) << "loaded by this name only";
  // What the installed setup installs when started outside their folder: beside it.
  for (const char* file : {"KRVMX10.CAB", "SetupMX.ini"}) {
    EXPECT_TRUE(fs::is_regular_file(pkglib / file)) << file;
  }

  Child sim({(bin / "krvsim").string(), "--wire", "fast", "--model", "KRV-AI10", "--port", "6"});
  ASSERT_TRUE(sim.WaitForOutput("serving COM6:")) << sim.err();
  Child info({(bin / "krvctl").string(), "info"});
  EXPECT_EQ(info.Wait(), 0) << info.err();
  EXPECT_EQ(info.out(), "port 6\nmodel KRV-AI10\n");

  setenv("PKG_CONFIG_PATH", (lib / "pkgconfig").c_str(), 1);
  Child libdir({PKG_CONFIG, "--variable=libdir", "krvcom"});
  ASSERT_EQ(libdir.Wait(), 0) << libdir.err();
  EXPECT_EQ(fs::canonical(Words(libdir.out()).at(0)), fs::canonical(lib));
  Child flags({PKG_CONFIG, "--cflags", "--libs", "krvcom"});
  ASSERT_EQ(flags.Wait(), 0) << flags.err();
  const fs::path client = root.path() / "client";
  std::vector<std::string> compile = {KRV_C_COMPILER,         "-std=c11",
                                      KRVCOM_C_CLIENT_SOURCE, "-o",
                                      client.string(),        "-Wl,-rpath," + lib.string()};
  for (const std::vector<std::string>& more : {Words(flags.out()), Words(KRV_SANITIZE_FLAGS)}) {
    compile.insert(compile.end(), more.begin(), more.end());
  }
  Child cc(compile);
  ASSERT_EQ(cc.Wait(60000), 0) << cc.err();
  Child run({client.string()});
  EXPECT_EQ(run.Wait(), 0) << run.err();
  EXPECT_TRUE(run.out().starts_with("COM6: ")) << run.out();
  EXPECT_NE(run.out().find("KRV-AI10"), std::string::npos) << run.out();

  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
}

}  // namespace
}  // namespace krv::test
