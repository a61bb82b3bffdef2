#pragma once
// Every text the window shows: its title, the buttons' captions and the
// hint. Plain UTF-8; the shuffle switch sets two of them, the window the rest.

namespace tilvero::captions {

// The title the window manager shows.
inline constexpr const char* kTitle = "Form1";
inline constexpr const char* kShuffle = "Вперед!";  // the shuffle button, as the window opens
inline constexpr const char* kStop = "Стоп";        // the shuffle button while shuffling
// The shuffle button once shuffling is switched off: without the "!" it opened with, on purpose.
inline constexpr const char* kShuffleAgain = "Вперед";
inline constexpr const char* kExit = "Выход";
inline constexpr const char* kHint = "Сдвигайте плитки и соберите экран заново!";

}  // namespace tilvero::captions
