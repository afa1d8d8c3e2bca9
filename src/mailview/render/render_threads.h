// The threads that lay out and paint the reader's messages. A thread whose
// message has gone serves the next one, and at most two wait so, so that
// reading message after message keeps a thread or two, not one a message
// (a session that made one a message, each with a large stack, ran the
// process out of address space). A thread still busy with a page its
// message left behind is not handed another until it is done. When the
// system refuses a new thread, the caller is told (the message is shown
// another way), never the process stopped. Waiting threads end with the
// process's join of its worker threads.
#pragma once

#include <cstddef>
#include <functional>

namespace kelv::mailview::render {

// The stack of a render thread, as the process's main thread has: the
// engine recurses as deep as the page's nesting and its selectors' length,
// which the page's bounds keep to well under a megabyte of it (the deepest
// pages the bounds let through take at most about 600 KiB). Each thread had
// 64 MiB before.
inline constexpr std::size_t kRenderStackBytes = std::size_t{8} << 20;

// Runs `body` on a render thread: one left waiting by an earlier message when
// there is one, else a new one. False when no thread could be had; `body`
// then never runs.
bool run_on_render_thread(std::function<void()> body);

// Render threads alive (busy or waiting), and those waiting for a message.
std::size_t render_threads_alive();
std::size_t render_threads_waiting();

// While one lives, run_on_render_thread gives no thread, as when none is
// waiting and the system refuses a new one (tests of what the reader shows
// then).
class RefuseNewRenderThreads {
 public:
  RefuseNewRenderThreads();
  ~RefuseNewRenderThreads();
  RefuseNewRenderThreads(const RefuseNewRenderThreads&) = delete;
  RefuseNewRenderThreads& operator=(const RefuseNewRenderThreads&) = delete;
};

}  // namespace kelv::mailview::render
