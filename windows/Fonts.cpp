/*
 * Builds fonts from a point size, with one face chosen on first use and kept for the rest of the
 * process. The designed face wins if it has Cyrillic letters, then the system's message font, then
 * a fixed name.
 */
#include "Fonts.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace tilvero::windows {

namespace {

constexpr wchar_t kDesignedFace[] = L"MS Sans Serif";
constexpr double kTwipsPerPoint = 20;

// Windows calls this only for a matching font, so being called at all is the answer; it goes back
// through the bool behind the last parameter.
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool HasCyrillicFace(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = RUSSIAN_CHARSET;
  // At most 31 characters are copied, and the zeroed structure supplies the terminator.
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The face every font of the window uses, found once.
const wchar_t* Face() {
  // The string is static because the pointer returned below must stay valid after the call.
  static const std::wstring face = [] {
    if (HasCyrillicFace(kDesignedFace)) return std::wstring(kDesignedFace);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0] != L'\0') {
      return std::wstring(metrics.lfMessageFont.lfFaceName);
    }
    return std::wstring(L"Segoe UI");
  }();
  return face.c_str();
}

}  // namespace

Font DefinedFont(const TwipScale& scale, double points, bool bold) {
  LOGFONTW font{};
  // At 15 twips per pixel, 8 points is 160 twips or 10.67 pixels, so the height becomes -11.
  font.lfHeight = -scale.PixelsY(points * kTwipsPerPoint);  // the character's height, not the cell's
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  wcsncpy(font.lfFaceName, Face(), LF_FACESIZE - 1);
  return Font(CreateFontIndirectW(&font));
}

}  // namespace tilvero::windows
