#include "app/texts/remote_image_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string join_with_dot(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!b.empty()) {
    out += " \u00b7 ";
    out += b;
  }
  return out;
}

std::string remote_tracker_count_text(Lang lang, const RemoteImageFacts& info) {
  if (info.trackers < 1) return {};
  // Loaded directly, the status already says the sender was told.
  if (same_code(info.kind, 6) && !info.gmail) return {};
  const Tri word = same_code(info.trackers, 1) ? Tri{" pisteur bloqué", " tracker blocked", " Tracker blockiert"}
                                               : Tri{" pisteurs bloqués", " trackers blocked", " Tracker blockiert"};
  return count_digits(info.trackers) + std::string(word.in(lang));
}

std::string remote_images_status(Lang lang, const RemoteImageFacts& info) {
  const std::string trackers = remote_tracker_count_text(lang, info);
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  if (same_code(info.kind, 1)) return join_with_dot(tri({"Images masquées", "Images hidden", "Bilder ausgeblendet"}), trackers);
  if (same_code(info.kind, 2)) {
    const std::string path = std::string(text(TextKey::SharedTexts_settings_label, lang)) + " \u203a " +
                             std::string(text(TextKey::SharedTexts_privacy_label, lang)) + " \u203a " +
                             tri({"Images", "Images", "Bilder"});
    return join_with_dot(
        tri({"Images distantes désactivées (", "Remote images are turned off (", "Externe Bilder sind deaktiviert ("}) +
            path + ").",
        trackers);
  }
  if (same_code(info.kind, 3)) {
    return tri({"Contenu distant jamais chargé : message chiffré sans protection contre la modification.",
                "Remote content never loaded: encrypted message without tamper protection.",
                "Externe Inhalte nie geladen: verschlüsselte Nachricht ohne Manipulationsschutz."});
  }
  if (same_code(info.kind, 4)) {
    return tri({"Images non chargées : ", "Images not loaded: ", "Bilder nicht geladen: "}) + std::string(info.reason);
  }
  if (same_code(info.kind, 5)) {
    const Tri reason = info.quota ? Tri{"Quota d'images du proxy atteint pour cette semaine",
                                        "The proxy's image quota is used up for this week",
                                        "Bildkontingent des Proxys für diese Woche erreicht"}
                                  : Tri{"Le proxy Kelvaran est indisponible", "The Kelvaran proxy is unavailable",
                                        "Der Kelvaran-Proxy ist nicht verfügbar"};
    return tri(reason) + tri({" : des images n'ont pas été chargées.", ": some images weren't loaded.",
                              ": Einige Bilder wurden nicht geladen."});
  }
  if (same_code(info.kind, 6)) {
    if (info.gmail) {
      return join_with_dot(
          tri({"Images chargées depuis votre appareil", "Images loaded from your device", "Bilder von Ihrem Gerät geladen"}),
          trackers);
    }
    const std::string who = info.trackers < 1 ? tri({"l'expéditeur voit votre adresse IP", "the sender can see your IP address",
                                                      "der Absender sieht Ihre IP-Adresse"})
                                              : tri({"ouverture signalée à l'expéditeur", "the sender was told you opened it",
                                                     "dem Absender wurde das Öffnen gemeldet"});
    return join_with_dot(tri({"Images chargées en direct", "Images loaded directly", "Bilder direkt geladen"}), who);
  }
  if (same_code(info.kind, 7)) return join_with_dot(tri({"Images affichées", "Images shown", "Bilder angezeigt"}), trackers);
  return {};
}

std::string remote_images_explanation(Lang lang, const RemoteImageFacts& info) {
  auto tri = [lang](const Tri& t) { return std::string(t.in(lang)); };
  if (same_code(info.kind, 5)) {
    return tri({"En direct, l'expéditeur peut voir votre adresse IP.",
                "When loading directly, the sender can see your IP address.",
                "Beim direkten Laden kann der Absender Ihre IP-Adresse sehen."});
  }
  if (same_code(info.kind, 6)) {
    if (info.gmail) return std::string(text(TextKey::SharedTexts_gmail_images_note, lang));
    if (info.trackers < 1) {
      return tri({"Images chargées directement : l'expéditeur peut voir votre adresse IP.",
                  "Images loaded directly: the sender can see your IP address.",
                  "Bilder direkt geladen: Der Absender kann Ihre IP-Adresse sehen."});
    }
    std::string who = tracker_count_label(lang, info.trackers);
    if (!info.tracker_names.empty()) who += " (" + std::string(info.tracker_names) + ")";
    return tri({"Images chargées directement : l'expéditeur peut voir votre adresse IP et ",
                "Images loaded directly: the sender can see your IP address, and ",
                "Bilder direkt geladen: Der Absender kann Ihre IP-Adresse sehen, und "}) +
           who + tri({" lui a signalé l'ouverture.", " reported the opening.", " hat ihm das Öffnen gemeldet."});
  }
  if (same_code(info.kind, 7)) {
    return tri({"Images chargées par le proxy Kelvaran : l'expéditeur ne voit pas votre IP.",
                "Images loaded by the Kelvaran proxy: the sender doesn't see your IP.",
                "Bilder über den Kelvaran-Proxy geladen: Der Absender sieht Ihre IP nicht."});
  }
  return {};
}

}  // namespace kelv::app::texts
