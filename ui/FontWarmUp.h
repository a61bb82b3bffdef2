#pragma once
// The toolkit reads the system's font configuration the first time any
// text is measured or drawn: for this window, in the middle of its first
// paint, while the user waits for it. Reading it on a worker thread as
// soon as the window is being made takes that wait away. The font
// database is one for all threads and guarded by the toolkit; each thread
// still makes its own font engines, which is quick.

#include <future>

namespace tilvero {

class FontWarmUp {
 public:
  // Starts reading the font configuration and looking up `family`.
  explicit FontWarmUp(const char* family);
  // Waits for the worker to finish.
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

 private:
  std::future<void> done_;
};

}  // namespace tilvero
