// What tilvero.exe carries, read from the built program as Windows reads
// it: the manifest's settings, the version identity, the icon's images and
// the background picture.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackgroundPicture.h"
#include "CaseName.h"
#include "ResourceIds.h"

namespace tilvero::testing {
namespace {

// The built program, found from this test program's own folder.
std::wstring ProgramPath() {
  wchar_t own[MAX_PATH];
  // The return value is the length without the terminating zero, so the string is built from it
  // rather than by searching the buffer.
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  path.erase(path.find_last_of(L"\\/") + 1);
  // Each char is widened on its own, which is right for ASCII paths but would not decode UTF-8.
  for (const char c : std::string(TILVERO_PROGRAM_FROM_TESTS)) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opened as data, the program runs none of its code and its imports are not resolved, yet the
    // resource functions accept the handle.
    program_ =
        LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // A fatal failure in SetUp skips the test's body but not TearDown, which is why TearDown tests
    // the handle for null.
    ASSERT_NE(program_, nullptr) << "cannot open the program, error " << GetLastError();
  }
  void TearDown() override {
    if (program_ != nullptr) FreeLibrary(program_);
  }

  // Gives a copy of the resource's bytes, zeros included since the size is passed along, or an
  // empty string when there is no such resource. The callers therefore check the size before they
  // read anything.
  std::string Resource(const wchar_t* type, int id) const {
    HRSRC found = FindResourceW(program_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program_, found)));
    return std::string(bytes, SizeofResource(program_, found));
  }

  HMODULE program_ = nullptr;
};

TEST_F(ProgramResources, ManifestAsksForPerMonitorDpiCommonControlsAndUtf8) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest";
  // These are plain substring searches, not XML parsing: quoting and spacing must match exactly.
  // EXPECT lets one run list every missing setting.
  for (const char* wanted : {"PerMonitorV2", "true/pm", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"",
                             ">UTF-8</activeCodePage>", "asInvoker"}) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << "the manifest lacks " << wanted << ":\n" << manifest;
  }
}

struct VersionString {
  const char* name;
  const wchar_t* key;
  const wchar_t* value;
};

// GoogleTest finds this by argument-dependent lookup and prints a case by its name instead of its
// raw bytes.
void PrintTo(const VersionString& key, std::ostream* out) { *out << key.name; }

class VersionStrings : public ::testing::TestWithParam<VersionString> {};

TEST_P(VersionStrings, ReadAsWindowsShowsThem) {
  const std::wstring path = ProgramPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  // The query goes to a single string table, chosen by its language and code page key; a string
  // stored under another key would not be found.
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + GetParam().key;
  wchar_t* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
  // The pointer leads into info, so the buffer has to live until this comparison. The match is
  // exact: 1.00 passes, 1.0 would not.
  EXPECT_EQ(std::wstring(value), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Keys, VersionStrings,
                         ::testing::Values(VersionString{"ProductName", L"ProductName", L"Tilvero"},
                                           VersionString{"InternalName", L"InternalName", L"Tilvero"},
                                           VersionString{"OriginalFilename", L"OriginalFilename", L"Tilvero.exe"},
                                           VersionString{"FileVersion", L"FileVersion", L"1.00"},
                                           VersionString{"ProductVersion", L"ProductVersion", L"1.00"}),
                         CaseName());

TEST_F(ProgramResources, VersionNumbersAreOneZeroZeroZero) {
  const std::wstring path = ProgramPath();
  DWORD ignored = 0;
  // A size of 0 means no version resource and gives an empty vector, caught on the next line
  // before any query.
  std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each 32-bit half packs two 16-bit numbers, the higher one first: 0x00010000 is 1 and 0. With a
  // low half of 0 the whole version reads 1.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
}

// The icon's directory, as the program carries it: three images in this
// order, 32 and 16 pixels in 16 colours, 48 pixels in 256.
TEST_F(ProgramResources, IconHasItsThreeImagesInOrder) {
  const std::string group = Resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, TILVERO_ICON);
  // The directory's header takes six bytes, and the count read below is its last two.
  ASSERT_GE(group.size(), 6u) << "no icon";
  // Through unsigned char, a byte above 127 stays positive where plain char may be signed.
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(group[at]); };
  // Words are stored low byte first: bytes 03 00 give 3 | 0 << 8 = 3.
  const auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  // Fatal, because the loop relies on three entries being there; the last starts at 6 + 14 * 2 =
  // 34.
  ASSERT_EQ(word(4), 3) << "images in the icon";
  struct Image {
    int side, colours, bits;
  };
  // The colour count is a single byte and cannot hold 256, so the third image has 0 there and its
  // 8 bits per pixel tell the depth.
  const Image expected[] = {{32, 16, 4}, {16, 16, 4}, {48, 0, 8}};
  for (size_t i = 0; i < 3; ++i) {
    const size_t entry = 6 + 14 * i;  // each entry of the directory is 14 bytes
    EXPECT_EQ(byte(entry), expected[i].side) << "image " << i << " width";
    EXPECT_EQ(byte(entry + 1), expected[i].side) << "image " << i << " height";
    EXPECT_EQ(byte(entry + 2), expected[i].colours) << "image " << i << " colours";
    EXPECT_EQ(word(entry + 6), expected[i].bits) << "image " << i << " bits per pixel";
  }
}

// The background picture, decoded from the JPEG when the program was
// built: a bitmap of the picture's full size that GDI reads as it is.
TEST_F(ProgramResources, CarriesTheBackgroundAsABitmap) {
  const std::string bitmap = Resource(MAKEINTRESOURCEW(2) /* RT_BITMAP */, TILVERO_BACKGROUND);
  ASSERT_GE(bitmap.size(), sizeof(BITMAPINFOHEADER)) << "no background bitmap";
  BITMAPINFOHEADER header;
  // Copied out rather than read through a cast pointer, so the string's alignment does not matter.
  std::memcpy(&header, bitmap.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 1280);
  // A negative height marks rows stored from the top down; either order is accepted.
  EXPECT_EQ(std::abs(header.biHeight), 1024);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(header.biBitCount, 24);
  // A row takes 1280 * 3 = 3840 bytes, already a multiple of four, so no padding is added. The
  // pixels need 3840 * 1024 = 3932160 bytes after the header.
  EXPECT_GE(bitmap.size(), header.biSize + 1280u * 3 * 1024) << "the bitmap's rows are cut short";
}

// Read from the test program's own copy of the resources.
TEST(BackgroundPicture, LoadsAtItsFullSize) {
  const windows::DibPicture picture = windows::LoadBackgroundPicture();
  ASSERT_FALSE(picture.Empty());
  EXPECT_EQ(picture.Width(), 1280);
  EXPECT_EQ(picture.Height(), 1024);
}

}  // namespace
}  // namespace tilvero::testing
