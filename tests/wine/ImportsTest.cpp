// The program is one file: every DLL it imports ships with Windows, none
// comes from the compiler (its C++ runtime, libgcc, winpthreads).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "xdriver/Process.h"

#if !defined(TILVERO_WINDOWS_EXE) || !defined(TILVERO_OBJDUMP)
#error "tests/wine/CMakeLists.txt names the program and mingw-w64's objdump"
#endif

namespace tilvero::wine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Windows' own DLLs a Win32 program of this kind may use.
const std::set<std::string> kSystemDlls = {
    "kernel32.dll", "user32.dll",   "gdi32.dll",    "msvcrt.dll",        "advapi32.dll", "shell32.dll",
    "shlwapi.dll",  "ole32.dll",    "oleaut32.dll", "windowscodecs.dll", "shcore.dll",   "uxtheme.dll",
    "comctl32.dll", "winmm.dll",    "dwmapi.dll",   "imm32.dll",         "version.dll",  "msimg32.dll",
    "gdiplus.dll",  "comdlg32.dll", "ntdll.dll",    "bcrypt.dll",        "ucrtbase.dll"};

// DLL names are case-insensitive on Windows, while the set holds lower case only. The lambda takes
// unsigned char because tolower is undefined for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(Imports, OnlyWindowsOwnDlls) {
  const std::string exe = TILVERO_WINDOWS_EXE;
  ASSERT_TRUE(fs::exists(exe)) << "no program at " << exe;
  // The process id keeps test programs running at the same time from sharing a log.
  const fs::path log = fs::temp_directory_path() / ("tilvero-imports-" + std::to_string(getpid()) + ".txt");
  xdriver::ProcessOptions dump;
  dump.program = TILVERO_OBJDUMP;
  dump.args = {"-p", exe};
  dump.logPath = log.string();
  // The temporary process object lives to the end of this statement, so the wait is over before
  // the log is read.
  const auto status = xdriver::Process::Start(dump)->WaitFor(60s);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Removed ahead of the assertion, so a failed dump leaves no file behind.
  fs::remove(log);
  ASSERT_TRUE(status.has_value() && status->Success()) << TILVERO_OBJDUMP << " -p " << exe << " failed";

  // A set, so a DLL named more than once is reported once.
  std::set<std::string> imported;
  const std::string all = text.str();
  // The group takes the text up to the next white space: "DLL Name: KERNEL32.dll" is kept as
  // kernel32.dll.
  const std::regex name("DLL Name: ([^\\s]+)");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), name); it != std::sregex_iterator(); ++it) {
    imported.insert(Lower((*it)[1]));
  }
  std::string list;
  for (const std::string& dll : imported) list += " " + dll;
  std::cout << "[ imports  ]" << list << "\n";
  // Guards the loop below: if the output held no names in this form, the set would be empty and
  // the loop would pass without checking anything.
  ASSERT_TRUE(imported.count("kernel32.dll") && imported.count("user32.dll") && imported.count("gdi32.dll"))
      << "the import table does not read as a Win32 program's:" << list;
  for (const std::string& dll : imported) {
    EXPECT_TRUE(kSystemDlls.count(dll)) << dll << " does not ship with Windows (imports:" << list << ")";
  }
}

}  // namespace
}  // namespace tilvero::wine
