// The remote-content banner: status, tracker count and explanation by kind.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/remote_image_texts.h"

namespace kelv::app::texts {
namespace {

// Checks the remote-content banner, whose texts are all worked out from one RemoteImageFacts value
// and a language. The kind chooses the sentence, and the other fields complete it or switch to a
// variant. remote_images_status gives the short line, remote_tracker_count_text the tracker count,
// and remote_images_explanation the longer account of who could see what.
TEST(RemoteImageTexts, StatusByKind) {
  struct Case {
    Lang lang;
    // Rows name only the fields that matter to them, and the others keep their defaults.
    // Designated initialisers must follow the order in which the struct declares its fields, so
    // reordering those breaks the rows.
    RemoteImageFacts info;
    std::string expected;
  };
  // Kinds 0 and 3 ignore the trackers, while 1, 2 and 7 append a count of them after a middle dot.
  // Kind 6 works the count into its sentence: 0 trackers says that the sender can see the address,
  // 2 says that the sender was told of the opening. With gmail set, the same 2 are reported as
  // blocked. For kind 5, quota chooses between a used-up allowance and an unavailable proxy.
  const Case cases[] = {
      {Lang::En, {.kind = 0, .trackers = 3}, ""},
      {Lang::En, {.kind = 1, .trackers = 0}, "Images hidden"},
      {Lang::En, {.kind = 1, .trackers = 1}, "Images hidden \u00b7 1 tracker blocked"},
      {Lang::Fr, {.kind = 1, .trackers = 2}, "Images masquées \u00b7 2 pisteurs bloqués"},
      {Lang::De, {.kind = 7, .trackers = 1}, "Bilder angezeigt \u00b7 1 Tracker blockiert"},
      {Lang::En, {.kind = 2}, "Remote images are turned off (Settings \u203a Privacy \u203a Images)."},
      {Lang::De, {.kind = 2}, "Externe Bilder sind deaktiviert (Einstellungen \u203a Datenschutz \u203a Bilder)."},
      {Lang::En, {.kind = 2, .trackers = 1},
       "Remote images are turned off (Settings \u203a Privacy \u203a Images). \u00b7 1 tracker blocked"},
      {Lang::En, {.kind = 3, .trackers = 3},
       "Remote content never loaded: encrypted message without tamper protection."},
      {Lang::Fr, {.reason = "délai", .kind = 4}, "Images non chargées : délai"},
      {Lang::En, {.kind = 5, .quota = true}, "The proxy's image quota is used up for this week: some images weren't loaded."},
      {Lang::Fr, {.kind = 5}, "Le proxy Kelvaran est indisponible : des images n'ont pas été chargées."},
      {Lang::En, {.kind = 6, .trackers = 0}, "Images loaded directly \u00b7 the sender can see your IP address"},
      {Lang::En, {.kind = 6, .trackers = 2}, "Images loaded directly \u00b7 the sender was told you opened it"},
      {Lang::En, {.kind = 6, .trackers = 2, .gmail = true}, "Images loaded from your device \u00b7 2 trackers blocked"},
  };
  for (const Case& c : cases) EXPECT_EQ(remote_images_status(c.lang, c.info), c.expected);
  // Without gmail, kind 6 means that the trackers did load, so no count of blocked ones may
  // appear, even with 2 of them.
  EXPECT_EQ(remote_tracker_count_text(Lang::En, {.kind = 6, .trackers = 2}), "");
  // A negative count is treated as none. The value 1.0000001 compiles inside braces only because
  // kind is a floating-point field.
  EXPECT_EQ(remote_tracker_count_text(Lang::En, {.kind = 1.0000001, .trackers = -1}), "");
}

TEST(RemoteImageTexts, Explanation) {
  struct Case {
    Lang lang;
    RemoteImageFacts info;
    std::string expected;
  };
  // Kind 1 needs no explanation. For kind 6 the sentence grows with the facts: no tracker gives
  // the address warning alone, 2 trackers add a clause with their names in brackets, and without
  // names the brackets go too. Setting gmail replaces the whole sentence.
  const Case cases[] = {
      {Lang::En, {.kind = 1, .trackers = 1}, ""},
      {Lang::En, {.kind = 7}, "Images loaded by the Kelvaran proxy: the sender doesn't see your IP."},
      {Lang::En, {.kind = 6}, "Images loaded directly: the sender can see your IP address."},
      {Lang::En, {.tracker_names = "Acme, Pixl", .kind = 6, .trackers = 2},
       "Images loaded directly: the sender can see your IP address, and 2 trackers (Acme, Pixl) reported the opening."},
      {Lang::Fr, {.kind = 6, .trackers = 1},
       "Images chargées directement : l'expéditeur peut voir votre adresse IP et 1 pisteur lui a signalé l'ouverture."},
      {Lang::De, {.kind = 6, .gmail = true},
       "Gmail über Google: Bilder laden von diesem Gerät (der Absender sieht Ihre IP-Adresse). Tracking-Pixel nie."},
  };
  for (const Case& c : cases) EXPECT_EQ(remote_images_explanation(c.lang, c.info), c.expected);
}

}  // namespace
}  // namespace kelv::app::texts
