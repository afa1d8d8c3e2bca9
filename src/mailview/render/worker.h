// The render thread of one message shown in the reader. It owns the page,
// takes requests from the user-interface thread, gathers what is waiting
// into one batch, applies the batch and posts pictures and results back.
// A failure of the engine during a batch drops the page and is reported;
// the thread goes on serving requests.
#pragma once
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "mailview/render/requests.h"
#include "shim/channel.h"

namespace kelv::mailview::render {

// What one batch of work may cost. A batch that runs past `budget` is given
// up from outside the engine: a watchdog posts RenderAbandoned at the
// deadline, whether or not the engine calls back, and whatever the batch
// still produces is dropped.
struct WorkerLimits {
  std::chrono::milliseconds budget = kLayoutBudget;
  page::NestingLimits nesting;
};

// The body of a render thread; returns when every sender is gone.
void run_mail_view_worker(shim::Receiver<MailViewRequest> rx, std::uint64_t view_id, const ResultPoster& post,
                          const WorkerLimits& limits = {});

// Has a render thread (render_threads.h) serve the view and returns the
// sending side; the thread is done with the view when the last copy of it is
// gone. Nothing when no thread could be had: the view is then shown some
// other way, with a word of why.
std::optional<shim::Sender<MailViewRequest>> start_mail_view_worker(std::uint64_t view_id, ResultPoster post);

// Moves one request into a render thread's channel. The channel is
// unbounded, so this never blocks; once the thread has ended the request is
// dropped without a word.
void send_mailview_request(const shim::Sender<MailViewRequest>& worker, MailViewRequest request);

// Process-wide render ids: 1, 2, 3, ...
std::uint64_t next_render_generation();

}  // namespace kelv::mailview::render
