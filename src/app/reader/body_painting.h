// The body of each shown message: chosen (HTML page, plain text, digest),
// a large HTML body read on a worker first, painted on the entry's render
// thread (dark adaptation, folds of quotes and signatures, the window's
// scale and settled widths), the frames and flags it sends back, a page
// given up shown as text, the pages released, and the pointer, copy and
// link gestures on a page. It owns the prepared bodies; the render views
// and pictures are the entries' and the context's. It calls the rows
// (publishing) and the loading (the loads a card unfolded starts).
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <map>

#include "app/reader/body_choice.h"
#include "app/reader/reader_context.h"
#include "mailview/render/requests.h"
#include "shim/clock.h"

namespace kelv::app::reader {

class ReaderRows;
class MessageLoading;

class BodyPainting {
 public:
  BodyPainting(ReaderContext& context, ReaderRows& rows, MessageLoading& loading)
      : c_(context), rows_(rows), loading_(loading) {}
  BodyPainting(const BodyPainting&) = delete;
  BodyPainting& operator=(const BodyPainting&) = delete;

  // The pages' callbacks of the global: widths, the band on screen, a card
  // unfolded, folds, pointer and copy, dark adaptation, the language.
  void install_callbacks();

  void render_reader_body(std::size_t index);
  void render_again(std::size_t index);
  // Sends each painted page the folds chosen since its render thread last
  // heard of them, and builds those rows again.
  void resend_render_options();
  // Every painted message gives its page back.
  void reader_views_release();
  void debounce_mail_view_widths(shim::Clock::Instant now);
  void apply_rendered_body(mailview::render::MailViewEvent result);

 private:
  // A large HTML body read for the reader on a worker (whether it is a
  // digest, the page or text to show), kept for the renders of its entry:
  // the scans take time in proportion to the body, the window must keep
  // answering.
  struct PreparedBody {
    std::size_t key = 0;
    bool ready = false;
    bool digest = false;
    BodyChoice body;
    // The body as a reply quotes it, made on the worker too.
    std::string quote_text;
  };
  // The entry's prepared body; none while a worker reads it (started at the
  // first call), the entry rendered again once it is done.
  const PreparedBody* prepared_body(std::size_t index, const core::records::MailDetail& detail);
  // Empties the page of a message put aside: its render thread drops the
  // document, the picture goes, and the next showing paints it again.
  void reader_view_release(std::size_t index);
  // The message's text in place of a page that was given up (kept so), or
  // of one that found no render thread (tried again at the next render).
  void show_given_up_page(std::size_t index, bool for_want_of_thread = false);
  // Flips the quoted text's (or the signature's) fold and asks the render
  // thread for the page again.
  void toggle_fold(std::size_t index, bool signature);

  ReaderContext& c_;
  ReaderRows& rows_;
  MessageLoading& loading_;
  std::map<std::uint64_t, PreparedBody> prepared_;  // by entry id
  // The context of this piece's Qt connections: they end with it.
  QObject slot_context_;
};

}  // namespace kelv::app::reader
