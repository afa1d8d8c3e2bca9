// The pure parts behind the reader's extras: online attachments found in a
// message, the digest's folds and reply, the PDF viewer's arithmetic and the
// texts with values.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/attachments/cloud_links.h"
#include "app/attachments/digest_record.h"
#include "app/attachments/pdf_state.h"
#include "app/texts/date_texts.h"
#include "app/texts/attachment_texts.h"

namespace {

using namespace kelv::app::attachments;
namespace t = kelv::app::texts;
namespace ui = kelv::app::ui;

// Checks plain functions and one state object with hand-written inputs, without a window or a bus.
// The link tests pass HTML, text or both to the finder and look at order, captions and limits. The
// digest tests build folds from a digest, flip them and rebuild the record, which is a snapshot.
// The PDF tests take a view state through loading, page heights, render requests and closing, in
// that order, since a load drops the pages known before. Each test builds its own objects, so none
// depends on another.
std::vector<std::string> urls(const std::vector<CloudLink>& links) {
  std::vector<std::string> out;
  for (const auto& l : links) out.push_back(l.url);
  return out;
}

// Near misses sit beside the matches: a SharePoint path of another form, a Dropbox path with a
// capital S, a Drive "open" link without an id, and a Dropbox-like path on a foreign host all give
// no link.
TEST(CloudLinks, ProvidersAreRecognisedByHostAndPath) {
  struct Case {
    const char* url;
    const char* provider;  // "" for none
  };
  for (const auto& c : {Case{"https://1drv.ms/b/s!abc", "OneDrive"}, Case{"https://onedrive.live.com/?id=1", "OneDrive"},
                        Case{"https://contoso.sharepoint.com/:W:/g/x", "SharePoint"},
                        Case{"https://contoso.sharepoint.com/sites/team/doc", "SharePoint"},
                        Case{"https://contoso.sharepoint.com/other", ""},
                        Case{"https://www.dropbox.com/s/abc/file.pdf", "Dropbox"},
                        Case{"https://www.dropbox.com/S/abc/file.pdf", ""},
                        Case{"https://docs.google.com/document/d/1/edit", "Google Drive"},
                        Case{"https://drive.google.com/drive/u/0/folders/xyz", "Google Drive"},
                        Case{"https://drive.google.com/open?id=abc", "Google Drive"},
                        Case{"https://drive.google.com/open?usp=x", ""},
                        Case{"https://we.tl/t-abc", "WeTransfer"},
                        Case{"https://eu.wetransfer.com/downloads/abc", "WeTransfer"},
                        Case{"https://www.swisstransfer.com/d/abc", "SwissTransfer"},
                        Case{"https://example.org/s/abc", ""}}) {
    // Passed as message text, with no HTML part.
    auto links = find_cloud_links(std::nullopt, std::string(c.url));
    if (std::string(c.provider).empty()) {
      EXPECT_TRUE(links.empty()) << c.url;
    } else {
      // Fatal, because the next line reads the first element.
      ASSERT_EQ(links.size(), 1U) << c.url;
      EXPECT_EQ(links[0].provider, c.provider) << c.url;
    }
  }
}

TEST(CloudLinks, AnchorsFirstThenTextThenVisibleTextEachOnceAndAtMostTen) {
  const std::string html =
      "<p><a href=\"https://www.dropbox.com/s/a/one.pdf\">Quarterly report</a> "
      "<A HREF='https://we.tl/t-two'>https://we.tl/t-two</A> "
      "<a href=\"https://www.dropbox.com/s/b/x?dl=0&amp;raw=1\">dropbox</a> "
      "<a href=\"https://1drv.ms/u/long-target\">short</a> see https://1drv.ms/u/long</p>"
      "<p>https://we.tl/t-visible</p>";
  // The bracket and full stop around three.pdf are not part of its address, and one.pdf repeats an
  // anchor, so this text adds one link.
  const std::string text = "Also (https://www.dropbox.com/s/c/three.pdf). and https://www.dropbox.com/s/a/one.pdf";
  auto links = find_cloud_links(html, text);
  // Four links from anchors, then one from the text, then one from the visible HTML text.
  EXPECT_EQ(urls(links), (std::vector<std::string>{"https://www.dropbox.com/s/a/one.pdf", "https://we.tl/t-two",
                                                   "https://www.dropbox.com/s/b/x?dl=0&raw=1",
                                                   "https://1drv.ms/u/long-target",
                                                   "https://www.dropbox.com/s/c/three.pdf", "https://we.tl/t-visible"}));
  // A caption that is an address or the service's name is dropped.
  EXPECT_EQ(links[0].label, std::optional<std::string>("Quarterly report"));
  EXPECT_EQ(links[1].label, std::nullopt);
  EXPECT_EQ(links[2].label, std::nullopt);

  std::string many;
  // Twelve different links, two more than are kept.
  for (int i = 0; i < 12; ++i) many += "https://we.tl/t-" + std::to_string(i) + "\n";
  EXPECT_EQ(find_cloud_links(std::nullopt, many).size(), 10U);
  EXPECT_TRUE(find_cloud_links(std::nullopt, std::nullopt).empty());
  // Other schemes are passed over, and so is an https address of 14 + 2049 = 2063 characters.
  EXPECT_TRUE(find_cloud_links(std::nullopt, "mailto:a@b.c ftp://we.tl/x https://we.tl/" + std::string(2049, 'a')).empty());
}

// Covers how captions, hosts, entities and tags are reduced to short plain text.
TEST(CloudLinks, CaptionsAreCollapsedAndCut) {
  const std::string caption(300, 'x');
  // The first caption loses its outer spaces and is cut from 300 to 120 characters. The second is
  // only white space and gives no label at all, not an empty one.
  auto links = find_cloud_links("<a href=\"https://we.tl/t-1\">  " + caption + "  </a>"
                                "<a href=\"https://we.tl/t-2\"> \n </a>",
                                std::nullopt);
  ASSERT_EQ(links.size(), 2U);
  EXPECT_EQ(links[0].label->size(), 120U);
  EXPECT_EQ(links[1].label, std::nullopt);
  // Every leading "www." goes, a host made only of them leaves nothing; a
  // link that is not a URL keeps its whole text.
  const struct {
    const char* link;
    const char* host;
  } hosts[] = {
      {"https://www.dropbox.com/s/a", "dropbox.com"},
      {"https://www.www.example.org/f", "example.org"},
      {"https://www.www./f", ""},
      {"https://we.tl/t-1", "we.tl"},
      {"www.example.org/plain", "www.example.org/plain"},
  };
  for (const auto& h : hosts) {
    auto rows = cloud_link_rows({{h.link, std::nullopt, "Cloud"}});
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].host, h.host) << h.link;
    EXPECT_EQ(rows[0].url, h.link);
  }
  // Hexadecimal and decimal references both decode (A, B), &nbsp; becomes a space, an unknown name
  // stays as written, and the lone surrogate D800 becomes U+FFFD, here as its three UTF-8 bytes.
  EXPECT_EQ(decode_html_entities("&#x41;&#66;&lt;&nbsp;&amp;&bogus;&#xD800;"), "AB< &&bogus;\xEF\xBF\xBD");
  // A complete tag leaves a space, so the words around it don't run together; a "<" that is never
  // closed stays as text.
  EXPECT_EQ(strip_tags("a<b>c<d"), "a c<d");
}

// Follows one digest from its folds to the record and on to the reply made from an entry.
TEST(DigestFolds, PartsFlipAndTheRecordFollows) {
  kelv::mailview::digest::ListDigest d;
  d.preamble = "About the list";
  d.trailer = "Bye";
  d.messages.resize(2);
  d.messages[0].from = "Ann Lee <ann@example.org>";
  d.messages[0].subject = "First";
  d.messages[0].message_id = "<m1@example.org>";
  d.messages[0].references = {"<r0@example.org>"};
  // The folds are kept apart from the digest, and the record is computed from both.
  auto folds = initial_folds(d);
  auto record = digest_record(d, folds, 1);
  EXPECT_TRUE(record["is_digest"].toBool());
  EXPECT_FALSE(record["list_info_open"].toBool());
  // At the start the second message is open, while the list information is closed.
  EXPECT_TRUE(record["entries"].toList()[1].toMap()["open"].toBool());
  EXPECT_EQ(record["entries"].toList()[0].toMap()["sender"].toString(), QStringLiteral("Ann Lee"));
  // Parts are addressed by number: -1 is the list information, -2 the end, and 0 upwards the
  // messages. With two messages, 2 and -3 name nothing and return false.
  EXPECT_TRUE(toggle_part(folds, -1));
  EXPECT_TRUE(toggle_part(folds, -2));
  EXPECT_TRUE(toggle_part(folds, 1));
  EXPECT_FALSE(toggle_part(folds, 2));
  EXPECT_FALSE(toggle_part(folds, -3));
  // Built again, because the earlier record doesn't change with the folds.
  record = digest_record(d, folds, 1);
  EXPECT_TRUE(record["list_info_open"].toBool());
  EXPECT_TRUE(record["end_open"].toBool());
  EXPECT_FALSE(record["entries"].toList()[1].toMap()["open"].toBool());
  // Without a digest there is still a record, one that says so.
  EXPECT_FALSE(digest_record(std::nullopt, {}, 1)["is_digest"].toBool());

  const auto reply = digest_entry_message(d.messages[0]);
  // Fatal, because the sender is dereferenced next.
  ASSERT_TRUE(reply.from);
  EXPECT_EQ(reply.from->addr, "ann@example.org");
  EXPECT_EQ(reply.from->name, std::optional<std::string>("Ann Lee"));
  EXPECT_EQ(reply.messageId, std::optional<std::string>("<m1@example.org>"));
  // The reply source keeps the entry's own references; the entry's id is not added to them here.
  EXPECT_EQ(reply.references, std::vector<std::string>{"<r0@example.org>"});
}

// A digest entry's Date header is shown as the long local date and time,
// and dates the reply's attribution; a text that is no date is shown as
// written and dates nothing.
TEST(DigestDates, ADateHeaderIsShownLocallyAndDatesTheReply) {
  // The first date is 08:30 UTC and the second 14:30 UTC, so the instants lie 6 hours or 21600
  // seconds apart. The second also lacks the weekday and the seconds, which must not stop it from
  // being read.
  const struct {
    const char* text;
    std::optional<std::int64_t> instant;
  } cases[] = {
      {"Tue, 01 Dec 2026 09:30:00 +0100", 1796113800},
      {"1 Dec 2026 09:30 -0500", 1796135400},
      {"sometime last week", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    kelv::mailview::digest::ListDigest d;
    d.messages.resize(1);
    d.messages[0].from = "Ann Lee <ann@example.org>";
    d.messages[0].date = c.text;
    for (std::uint8_t lang : {0, 1, 2}) {
      const auto shown = digest_record(d, initial_folds(d), lang)["entries"].toList()[0].toMap()["date_text"].toString();
      // The expected text comes from the formatter itself, so the test holds in whatever time zone
      // it runs.
      const std::string expected = c.instant ? kelv::app::texts::format_long_datetime(c.instant, lang) : c.text;
      EXPECT_EQ(shown.toStdString(), expected);
    }
    EXPECT_EQ(digest_entry_message(d.messages[0]).date, c.instant);
  }
}

// The steps are 0.5, 0.75, 1, 1.25, 1.5, 2, 3 and 4, of which this table touches a part. A zoom of
// 0.9995 counts as 1, so zooming in goes to 1.25 and not to 1. Values outside the range return to
// its nearest end, and no value means there is no further step.
TEST(PdfZoom, StepsMoveAlongTheLadderWithATolerance) {
  struct Case {
    float zoom;
    std::optional<float> out, in;
  };
  for (const auto& c : {Case{1.0F, 0.75F, 1.25F}, Case{1.1F, 1.0F, 1.25F}, Case{0.5F, std::nullopt, 0.75F},
                        Case{4.0F, 3.0F, std::nullopt}, Case{0.9995F, 0.75F, 1.25F}, Case{0.2F, std::nullopt, 0.5F},
                        Case{9.0F, 4.0F, std::nullopt}}) {
    EXPECT_EQ(zoom_out_step(c.zoom), c.out) << c.zoom;
    EXPECT_EQ(zoom_in_step(c.zoom), c.in) << c.zoom;
  }
}

TEST(PdfPages, OffsetsStackEachPageAtZoomTimesScale) {
  struct Case {
    std::vector<float> heights;
    float gap, zoom, scale;
    std::vector<float> tops;
  };
  // Each top is the previous top plus height times zoom times scale plus the gap. With gap 16 and
  // scale 500: 16, then 16 + 707 + 16 = 739, then 739 + 500 + 16 = 1255.
  const Case cases[] = {
      {{800}, 16, 1, 1, {16}},
      {{1.414F, 1.0F, 0.5F}, 16, 1, 500, {16, 739, 1255}},
      // Zoom and scale count alike: only their product sizes the cards.
      {{1.414F, 1.0F, 0.5F}, 16, 2, 250, {16, 739, 1255}},
      {{1.0F, 1.0F}, 10, 1.5F, 100, {10, 170}},
      {{}, 16, 1, 500, {}},
  };
  for (const auto& c : cases) {
    PdfViewState s;
    // Loaded before the heights are set, as a load clears them.
    s.pdf_load_document({1}, "a.pdf");
    s.pdf_pages_loaded(c.heights, c.heights.size(), nullptr);
    EXPECT_EQ(s.pdf_page_offsets(c.gap, c.zoom, c.scale), c.tops) << c.heights.size() << " pages at " << c.zoom;
  }
  // The second page starts at 0.2 of the view: it is the current one.
  EXPECT_EQ(pdf_current_page({16, 160}, 0, 800), 2);
  // The line lies at 0.2 of 800, which is 160; a second page starting at 760 is still below it.
  EXPECT_EQ(pdf_current_page({16, 760}, 0, 800), 1);
  // Scrolling down makes the offset negative: 760 - 600 = 160, exactly on the line, which already
  // counts.
  EXPECT_EQ(pdf_current_page({16, 760}, -600, 800), 2);
}

TEST(PdfPages, APageIsRenderedAgainOnlyWhenItsScaleMovesTwoPercent) {
  PdfViewState s;
  s.pdf_load_document({1, 2, 3}, "a.pdf");
  s.pdf_pages_loaded({1.0F, 1.0F}, 2, nullptr);
  // Asking has an effect: a yes records the scale as requested, so the same question gets a no
  // next time.
  EXPECT_TRUE(s.pdf_should_render_page(0, 1.5F));
  EXPECT_FALSE(s.pdf_should_render_page(0, 1.5F));  // pending, its picture not in yet
  s.page_rendered(0);
  // The finished picture takes over the scale that was requested for it.
  EXPECT_EQ(s.rendered()[0], 1.5F);
  EXPECT_TRUE(s.pdf_should_render_page(1, 1.0F));
  s.page_rendered(1);
  // Against the picture at 1.0, 1.015 is a change of 1.5 percent and 1.025 one of 2.5 percent.
  EXPECT_FALSE(s.pdf_should_render_page(1, 1.015F));
  EXPECT_TRUE(s.pdf_should_render_page(1, 1.025F));
  // A zoom change forgets the pending request; the picture still counts.
  s.forget_requests();
  // With the request for 1.025 forgotten, 1.01 is compared with the picture at 1.0 and lies within
  // the two percent.
  EXPECT_FALSE(s.pdf_should_render_page(1, 1.01F));
  EXPECT_TRUE(s.pdf_should_render_page(1, 1.25F));
  // An index beyond the two pages is refused.
  EXPECT_FALSE(s.pdf_should_render_page(5, 1.0F));
}

TEST(PdfPages, LoadingAndClosingStartAFreshGenerationWithoutTheOldPages) {
  PdfViewState s;
  // Shared with the state, so the test can see when the state raises it.
  auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  s.set_render_handle(counter);
  // Lives on the stack: the state points to it without owning it.
  ui::RowModel<ui::PdfPage> model;
  const auto first = s.pdf_load_document({1, 2, 3}, "a.pdf");
  s.pdf_pages_loaded({1.414F, 1.0F}, 2, &model);
  EXPECT_EQ(s.pdf_page_model(), &model);
  // The heights come with the generation they belong to, so a reader can tell whether they are
  // still current.
  EXPECT_EQ(s.pdf_page_heights(), (std::pair<std::uint64_t, std::vector<float>>{first, {1.414F, 1.0F}}));
  // One entry per page, where 0 means nothing has been requested.
  EXPECT_EQ(s.requested(), (std::vector<float>{0, 0}));

  // A new generation of the same document: the number rises while bytes and name stay.
  const auto [again, bytes] = s.pdf_next_generation();
  EXPECT_GT(again, first);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(s.pdf_name_and_bytes().first, "a.pdf");

  // A second document: its pages are not known yet, so no page of the
  // first one takes a late picture.
  const auto second = s.pdf_load_document({4}, "b.pdf");
  EXPECT_GT(second, again);
  EXPECT_EQ(s.pdf_page_model(), nullptr);
  EXPECT_TRUE(s.pdf_page_heights().second.empty());
  EXPECT_FALSE(s.pdf_should_render_page(0, 1.0F));
  EXPECT_EQ(*s.pdf_document_bytes(), (std::vector<std::uint8_t>{4}));
  // Two loads and a new generation have left the counter alone; closing is what raises it, as the
  // end of this test shows.
  EXPECT_EQ(counter->load(), 0U);

  // A new poll replaces, and so stops, the one before it.
  QPointer<QTimer> old_poll = new QTimer;
  // The state takes ownership, and the QPointer turns null once the timer is deleted, which makes
  // the deletion visible.
  s.pdf_set_poll_timer(std::unique_ptr<QTimer>(old_poll.data()));
  QPointer<QTimer> poll = new QTimer;
  s.pdf_set_poll_timer(std::unique_ptr<QTimer>(poll.data()));
  EXPECT_TRUE(old_poll.isNull());
  EXPECT_EQ(s.pdf_poll_timer(), poll.data());

  // Gives the second document pages and a model again, so that closing has something to clear.
  s.pdf_pages_loaded({1.0F}, 1, &model);
  s.pdf_close_document();
  EXPECT_TRUE(poll.isNull());
  // Closing takes a generation of its own, so an answer carrying the second document's number no
  // longer matches.
  EXPECT_GT(s.generation(), second);
  // The pointer to the bytes stays usable after closing; the vector behind it is empty.
  EXPECT_TRUE(s.pdf_document_bytes()->empty());
  EXPECT_EQ(s.pdf_page_model(), nullptr);
  EXPECT_EQ(s.page_count(), 0U);
  // The PDF thread's renders asked for the closed document are stale.
  EXPECT_EQ(counter->load(), 1U);
}

TEST(AttachmentTexts, CountsAndLabelsInTheThreeLanguages) {
  using L = kelv::app::texts::Lang;
  struct Case {
    L lang;
    int n;
    const char* count;
    const char* digest;
  };
  // Zero is the case that differs: French uses the singular for it, English and German the plural.
  for (const auto& c : {Case{L::Fr, 0, "0 pièce jointe", "Recueil : 0 message"},
                        Case{L::En, 0, "0 attachments", "Digest: 0 messages"},
                        Case{L::De, 0, "0 Anhänge", "Sammelnachricht: 0 Nachrichten"},
                        Case{L::Fr, 1, "1 pièce jointe", "Recueil : 1 message"},
                        Case{L::En, 1, "1 attachment", "Digest: 1 message"},
                        Case{L::De, 1, "1 Anhang", "Sammelnachricht: 1 Nachricht"},
                        Case{L::Fr, 3, "3 pièces jointes", "Recueil : 3 messages"}}) {
    EXPECT_EQ(t::attachment_count_text(c.lang, c.n), c.count);
    EXPECT_EQ(t::digest_title_text(c.lang, c.n), c.digest);
  }
  EXPECT_EQ(t::save_attachment_label(L::De, "a.pdf"), "a.pdf speichern");
  // An empty name is inserted as it is, leaving the trailing space.
  EXPECT_EQ(t::save_attachment_label(L::En, ""), "Save ");
  // An empty subject, by contrast, is replaced by a phrase in the chosen language. The quotation
  // marks follow the language too, and German puts its verb last.
  EXPECT_EQ(t::digest_reply_accessible_text(L::En, ""), "Reply to \u201c(no subject)\u201d");
  EXPECT_EQ(t::digest_reply_accessible_text(L::De, "Hi"), "Auf \u201eHi\u201c antworten");
  EXPECT_EQ(t::digest_reply_accessible_text(L::Fr, "Hi"), "Répondre à « Hi »");
  // The page number is shown as passed, so callers count from 1.
  EXPECT_EQ(t::pdf_page_accessible_text(L::De, "a.pdf", 1, 12), "a.pdf, Seite 1 von 12");
}

}  // namespace
