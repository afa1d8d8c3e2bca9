// Attachment kind labels and captions, the security sentence and the
// security panel's placement.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/reader_labels.h"

namespace kelv::app::texts {
namespace {

TEST(ReaderLabels, AttachmentKindsAndCaptions) {
  struct Case {
    std::string got, expected;
  };
  const Case cases[] = {
      {attachment_kind_label(Lang::Fr, 0), "Fichier"},
      {attachment_kind_label(Lang::En, 11), "File"},
      {attachment_kind_label(Lang::De, -1), "Datei"},
      {attachment_kind_label(Lang::De, 1), "PDF"},
      {attachment_kind_label(Lang::Fr, 7), "Audio"},
      {attachment_kind_label(Lang::De, 2), "Bild"},
      {attachment_kind_label(Lang::En, 2.0000001), "Image"},
      {attachment_caption(Lang::En, 4, "12", 1), "Spreadsheet \u00b7 12 KB"},
      {attachment_caption(Lang::Fr, 4, "12", 1), "Tableur \u00b7 12 Ko"},
      {attachment_caption(Lang::De, 10, "3", -1), "Einladung \u00b7 3 MB"},
      {attachment_caption(Lang::En, 10, "3", 3), "Invitation \u00b7 3 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReaderLabels, SecuritySentence) {
  EXPECT_EQ(security_status_sentence(Lang::En, -1, true), "");
  EXPECT_EQ(security_status_sentence(Lang::En, 0, false), "The signature is intact and belongs to the sender's address.");
  EXPECT_EQ(security_status_sentence(Lang::En, 0, true),
            "The signature is intact and belongs to the sender's address. Only part of the message is signed: anything "
            "added by a list or third party is not covered.");
  EXPECT_EQ(signature_status_text(Lang::De, 17), "Signatur nicht lesbar.");
  EXPECT_EQ(signature_status_text(Lang::Fr, 99), "Signature illisible.");
  EXPECT_EQ(signature_status_text(Lang::En, 10), "The signature does not match: the message or the signature was modified.");
  EXPECT_EQ(signature_status_text(Lang::Fr, 15),
            "Chiffrement sans protection contre la modification, sans signature : contenu distant jamais chargé.");
  for (int code = 0; code <= 17; ++code) EXPECT_FALSE(signature_status_text(Lang::De, code).empty()) << code;
}

TEST(ReaderLabels, SecurityPanelIsCentredWithMargins) {
  struct Case {
    double w, h, preferred;
    PanelGeometry expected;
  };
  const Case cases[] = {
      {1000, 800, 600, {200, 144, 600, 512}},
      {500, 400, 600, {24, 24, 452, 352}},
      {30, 30, 600, {15, 15, 0, 0}},
  };
  for (const Case& c : cases) {
    const PanelGeometry g = security_panel_geometry(c.w, c.h, c.preferred);
    EXPECT_DOUBLE_EQ(g.x, c.expected.x);
    EXPECT_DOUBLE_EQ(g.y, c.expected.y);
    EXPECT_DOUBLE_EQ(g.width, c.expected.width);
    EXPECT_DOUBLE_EQ(g.height, c.expected.height);
  }
}

}  // namespace
}  // namespace kelv::app::texts
