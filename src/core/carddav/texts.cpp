/*
 * Holds two independent lookups: interface messages in three languages and the phrases of HTTP
 * statuses. A message goes from its enumerator through texts_of, which yields all three wordings,
 * to carddav_text, which keeps the one for the current language. Both tables consist of string
 * literals, so the views taken from them stay valid for the whole run. Neither lookup fails: an
 * unmatched value gets a fallback text.
 */
#include "core/carddav/texts.h"

#include <array>
#include <utility>

#include "core/lang/ui_lang.h"

namespace kelv::core::carddav {

namespace {

// Filled by position, in the order French, English, German. Two swapped strings would still
// compile and show the wrong language.
struct Texts {
  std::string_view fr, en, de;
};

// The switch has no default, so a compiler that checks enum switches can report an enumerator
// without a text. A new CardDavText value needs its case here.
Texts texts_of(CardDavText t) {
  switch (t) {
    case CardDavText::EmptyAddress:
      return {"indiquez l'adresse du serveur de contacts", "enter the contacts server address",
              "Geben Sie die Adresse des Kontaktservers an"};
    // The colon and the final space belong to the text, because carddav_text adds no separator. A
    // wording that ends this way is a prefix, and the caller appends the detail directly; the
    // other prefixes below follow the same rule in all three languages.
    case CardDavText::InvalidAddress: return {"adresse invalide : ", "invalid address: ", "Ungültige Adresse: "};
    case CardDavText::HttpsRequired:
      return {"le serveur de contacts doit être en https", "the contacts server must use https",
              "Der Kontaktserver muss https verwenden"};
    case CardDavText::Client: return {"client HTTP : ", "HTTP client: ", "HTTP-Client: "};
    case CardDavText::Unreachable:
      return {"serveur de contacts injoignable : ", "contacts server unreachable: ", "Kontaktserver nicht erreichbar: "};
    case CardDavText::Rejected:
      return {"identifiant ou mot de passe refusé par le serveur de contacts",
              "username or password rejected by the contacts server",
              "Benutzername oder Passwort vom Kontaktserver abgelehnt"};
    case CardDavText::NotFound:
      return {"aucun carnet d'adresses à cette adresse", "no address book at this address",
              "Kein Adressbuch unter dieser Adresse"};
    case CardDavText::OtherStatus:
      // Ends in a space without a colon, since a status follows: appending "404 Not Found" gives
      // "contacts server: response 404 Not Found".
      return {"serveur de contacts : réponse ", "contacts server: response ", "Kontaktserver: Antwort "};
    case CardDavText::NoDestination:
      return {"redirection sans destination", "redirect without a destination", "Weiterleitung ohne Ziel"};
    case CardDavText::TooManyRedirects:
      return {"trop de redirections", "too many redirects", "Zu viele Weiterleitungen"};
    case CardDavText::Unreadable:
      return {"réponse du serveur de contacts illisible : ", "unreadable response from the contacts server: ",
              "Unlesbare Antwort des Kontaktservers: "};
    case CardDavText::TooLarge:
      return {"réponse du serveur de contacts trop volumineuse", "response from the contacts server too large",
              "Antwort des Kontaktservers zu groß"};
    case CardDavText::NoCardDav:
      return {"ce serveur ne propose pas de carnet d'adresses (CardDAV)",
              "this server does not offer an address book (CardDAV)",
              "Dieser Server bietet kein Adressbuch an (CardDAV)"};
    case CardDavText::NoHomeSet:
      return {"aucun dossier de carnets pour cet identifiant", "no address book folder for this username",
              "Kein Adressbuch-Ordner für diesen Benutzernamen"};
    case CardDavText::NoAddressBook:
      return {"aucun carnet d'adresses pour cet identifiant", "no address book for this username",
              "Kein Adressbuch für diesen Benutzernamen"};
    case CardDavText::PasswordMissing:
      return {"indiquez le mot de passe du serveur de contacts", "enter the contacts server password",
              "Geben Sie das Passwort des Kontaktservers an"};
    case CardDavText::UsernameMissing:
      return {"indiquez l'identifiant du serveur de contacts", "enter the contacts server username",
              "Geben Sie den Benutzernamen des Kontaktservers an"};
    case CardDavText::AccountNotPassword:
      // The German wording is two adjacent literals that the compiler joins; the space that ends
      // the first one keeps the words apart.
      return {"ce compte de messagerie ne se connecte pas par mot de passe : indiquez celui du serveur de contacts",
              "this mail account does not sign in with a password: enter the contacts server password",
              "Dieses E-Mail-Konto meldet sich nicht mit einem Passwort an: Geben Sie das Passwort des "
              "Kontaktservers an"};
    case CardDavText::RebuildFailed: return {"carnet d'adresses : ", "address book: ", "Adressbuch: "};
  }
  // Reached just for a value outside the enumerators, such as one cast from an integer. It gives
  // an empty message instead of running off the end of the function.
  return {"", "", ""};
}

}  // namespace

// The language is looked up at each call, and the result is an owned copy. A string built earlier
// therefore keeps its old language after the interface language changes.
std::string carddav_text(CardDavText t) {
  const Texts x = texts_of(t);
  return std::string(lang::tr(x.fr, x.en, x.de));
}

std::string_view http_reason_phrase(long status) {
  // The size must equal the number of entries. A smaller one does not compile, but a larger one
  // does: it adds entries of code 0 with an empty phrase, and status 0 would then get "" instead
  // of the fallback.
  static constexpr std::array<std::pair<long, std::string_view>, 62> kPhrases{{
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
      {425, "Too Early"},
  }};
  // A plain scan from the front, so the table needs no sorting: 425 stands last, after 511, and is
  // still found. Codes must stay unique, as the first match wins.
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return phrase;
  }
  // Codes the table lacks end here, among them 0, negative numbers and gaps such as 306. The
  // result is never empty, so a message built with it always has some phrase.
  return "<unknown status code>";
}

}  // namespace kelv::core::carddav
