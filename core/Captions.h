#pragma once
// Every text the program shows: the window's title, the buttons' captions
// and the hint, and the small notice shown before the desktop first asks
// whether we may take a picture of the screen. Plain UTF-8; the shuffle
// switch sets two of them, the window and the notice the rest.

namespace tilvero::captions {

// The title the window manager shows.
inline constexpr const char* kTitle = "Form1";
inline constexpr const char* kShuffle = "Вперед!";  // the shuffle button, as the window opens
inline constexpr const char* kStop = "Стоп";        // the shuffle button while shuffling
// The shuffle button once shuffling is switched off: without the "!" it opened with, on purpose.
inline constexpr const char* kShuffleAgain = "Вперед";
inline constexpr const char* kExit = "Выход";
inline constexpr const char* kHint = "Сдвигайте плитки и соберите экран заново!";

// The notice before the desktop's screenshot question: its title and line.
inline constexpr const char* kNoticeTitle = "Tilvero";
inline constexpr const char* kNotice =
    "Сейчас система спросит, можно ли Tilvero снять экран: из снимка получится головоломка.";

}  // namespace tilvero::captions
