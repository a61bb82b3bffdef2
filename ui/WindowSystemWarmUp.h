#pragma once
// On Wayland the toolkit sets up how it shares buffers with the compositor
// (EGL, and with it the system's OpenGL driver) when the first window is
// shown, whether that window draws with OpenGL or not: a tenth of a second
// or more, spent after the screen's picture has come. Set up while the
// desktop is still taking the picture, the window shows at once.

namespace tilvero {

// Sets up now what the first window's show would. Does nothing outside
// Wayland: an X11 window that the toolkit paints loads no OpenGL at all.
void WarmUpWindowSystem();

}  // namespace tilvero
