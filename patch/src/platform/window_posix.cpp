// No window system here: the window never opens.
#include "platform/window.h"

namespace bs::platform {

std::unique_ptr<Window> Window::open(WindowHandler&) { return nullptr; }

Window::~Window() = default;

bool Window::exists() const { return false; }

void Window::run_message_loop() {}

void post_job_finished(std::uintptr_t) {}

void post_double_agent_files_checked(std::uintptr_t) {}

MonitorFacts primary_monitor_facts() { return {}; }

ui::FrameSize window_frame_at_dpi(std::int32_t) { return {}; }

}  // namespace bs::platform
