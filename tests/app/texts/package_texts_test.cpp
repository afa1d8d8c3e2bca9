// Secure-transfer package texts in the reader.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/package_texts.h"

namespace kelv::app::texts {
namespace {

// Compares the texts about a secure package's check, sender, size and recipients with exact
// strings in English, French and German. Each row runs its formatter while the table is built, so
// the loop below only compares finished strings.
TEST(PackageTexts, VerdictsNotesAndCounts) {
  struct Case {
    std::string got, expected;
  };
  // Title code -1 gives the same text as 3. French counts zero as singular ("0 fichier") where
  // English uses the plural ("0 files"). An empty size is inserted as it is, so the English text
  // then starts with a blank.
  const Case cases[] = {
      {package_check_title(Lang::En, 3), "Sent by you"},
      {package_check_title(Lang::En, -1), "Sent by you"},
      {package_check_title(Lang::De, 0), "Paket verändert"},
      {package_check_detail(Lang::En, 6),
       "The key comes from the package itself: nothing guarantees the sender's identity."},
      {package_check_detail(Lang::Fr, 4), "Signé avec une clé de confiance, à l'adresse de l'expéditeur."},
      {verified_sender_text(Lang::Fr, "a@b"), "Expéditeur vérifié : a@b"},
      {unverified_sender_text(Lang::De, "ABCD 1234"), "Absender nicht überprüft: ABCD 1234"},
      {deferred_package_text(Lang::En, ""), " package: downloaded and verified only when you ask."},
      {deferred_package_text(Lang::Fr, "12 Mo"), "Paquet de 12 Mo : téléchargé et vérifié seulement à votre demande."},
      {files_count_text(Lang::En, 0), "0 files"},
      {files_count_text(Lang::Fr, 0), "0 fichier"},
      {files_count_text(Lang::De, 1), "1 Datei"},
      {files_count_text(Lang::De, 2), "2 Dateien"},
      {not_a_recipient_text(Lang::En), "Can't decrypt: none of your identities is a recipient of this package."},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace kelv::app::texts
