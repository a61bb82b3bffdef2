#include "FramePacer.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>

namespace tilvero::windows {

namespace {
// From Windows 10 1803 on; the older headers lack it.
constexpr DWORD kHighResolutionTimer = 0x00000002;
}  // namespace

FramePacer::FramePacer(double framesPerSecond, std::function<bool()> hasWork, std::function<void()> frameTick)
    : schedule_(framesPerSecond), hasWork_(std::move(hasWork)), frameTick_(std::move(frameTick)) {
  QueryPerformanceFrequency(&frequency_);
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  highResolution_ = timer_ != nullptr;
  // Older Windows: a plain timer, with the system's timer clock made fine
  // for as long as ticks run.
  if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

FramePacer::~FramePacer() {
  Disarm();
  if (timer_ != nullptr) CloseHandle(timer_);
}

double FramePacer::NowMs() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency_.QuadPart);
}

void FramePacer::Wake() {
  // Inside a frame the frame itself schedules the next one.
  if (stopped_ || inFrame_ || armed_ || !hasWork_()) return;
  const double now = NowMs();
  Arm(schedule_.Start(now) - now);
}

void FramePacer::Stop() {
  stopped_ = true;
  Disarm();
}

void FramePacer::OnTimer() {
  armed_ = false;
  if (stopped_) return;
  inFrame_ = true;
  frameTick_();
  inFrame_ = false;
  if (stopped_ || !hasWork_()) {
    Disarm();
    return;
  }
  const double now = NowMs();
  Arm(schedule_.Next(now) - now);
}

void FramePacer::Arm(double dueMs) {
  if (timer_ == nullptr) return;
  if (!highResolution_ && !fineClock_) fineClock_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  // Relative due times are negative, in 100 ns units; 0 would be "now".
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, std::llround(dueMs * 10000.0));
  armed_ = SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

void FramePacer::Disarm() {
  if (timer_ != nullptr) CancelWaitableTimer(timer_);
  armed_ = false;
  if (fineClock_) timeEndPeriod(1);
  fineClock_ = false;
}

}  // namespace tilvero::windows
