#pragma once
// Routes a window's messages to the C++ object that made it: the object
// comes with the window's creation and is kept in the window's user data.
// The object's class has `void Attach(HWND)` and
// `LRESULT Handle(UINT, WPARAM, LPARAM)`, and befriends this function.

#include <windows.h>

namespace tilvero::windows {

template <class Object>
LRESULT CALLBACK RouteToObject(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* object = static_cast<Object*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    object->Attach(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  }
  auto* object = reinterpret_cast<Object*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return object != nullptr ? object->Handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace tilvero::windows
