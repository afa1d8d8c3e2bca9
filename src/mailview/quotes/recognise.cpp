/*
 * Recognises the lines that open or make up a quoted or forwarded message, matching their
 * whitespace-collapsed form against anchored patterns or a table of field names. Header lines go
 * through parse_quote_header_line, which parse_block calls line by line to gather a block, and
 * which header_block_start calls first to turn away a line that is not a From line. Marker and
 * attribution patterns are tried in order until one fits. No state is kept between calls except
 * the pattern and keyword tables, each built on first use.
 */
#include "mailview/quotes/recognise.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

#include "base/text/unicode.h"
#include "base/text/unicode_pattern.h"

namespace kelv::mailview::quotes {

namespace text = base::text;
using text::UnicodePattern;

namespace {

bool is_space(char32_t cp) { return cp == 0xFEFF || text::is_white_space(cp); }

// The ASCII characters with the White_Space property: tab to carriage
// return, and the space.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The patterns and tables below are made once and never destroyed: the
// reader's signature and quote threads may still be matching a long text
// while the program exits, after its statics are gone.
const UnicodePattern& forwarded_marker(std::size_t i) {
  // The language runs this initialiser once even when several threads arrive together, so no lock
  // is needed. The index must be 0 or 1, as operator[] does not check it.
  static const auto& p = *new std::array<UnicodePattern, 2>{
      UnicodePattern::fixed("(?i)^-{2,}\\s*(?:Forwarded message|Message transféré|Weitergeleitete Nachricht|Mensaje reenviado|"
              "Messaggio inoltrato|Doorgestuurd bericht|Wiadomość przekazana dalej|Mensagem encaminhada|"
              "Mensagem reencaminhada|Vidarebefordrat meddelande|Videresendt meddelelse|Videresendt melding|"
              "Välitetty viesti|Přeposlaná zpráva|İletilen ileti|Προωθημένο μήνυμα|Пересылаемое сообщение|"
              "转发的邮件|転送されたメッセージ|전달된 메시지|הודעה שהועברה)\\s*-{2,}$"),
      UnicodePattern::fixed("(?i)^(?:Begin forwarded message|Début du message réexpédié|Anfang der weitergeleiteten Nachricht|"
              "Inicio del mensaje reenviado|Inizio messaggio inoltrato)\\s*:$"),
  };
  return p[i];
}

// The second pattern takes a bare rule of eight or more underscores as an original-message marker;
// seven are not enough.
const UnicodePattern& original_marker(std::size_t i) {
  static const auto& p = *new std::array<UnicodePattern, 2>{
      UnicodePattern::fixed("(?i)^-{2,}\\s*(?:Original Message|Message d'origine|Message d\u2019origine|Message original|"
              "Ursprüngliche Nachricht|Originalnachricht|Mensaje original|Messaggio originale|"
              "Oorspronkelijk bericht|Mensagem original)\\s*-{2,}$"),
      UnicodePattern::fixed("^_{8,}$"),
  };
  return p[i];
}

// Captures the field name (1 to 24 characters, no colon or asterisk) and the value. Whitespace or
// the line's end must follow the colon, so "10:30" is no header line. The optional asterisks let
// "*From:* Ann" through, giving "From" and "Ann".
const UnicodePattern& header_line_pattern() {
  static const auto& p = *new UnicodePattern(UnicodePattern::fixed("^\\*?([^:：*]{1,24}?)\\*?\\s*[:：]\\*?(?:\\s+(.*))?$"));
  return p;
}

const UnicodePattern& bold_pattern() {
  static const auto& p = *new UnicodePattern(UnicodePattern::fixed("\\*([^*]+)\\*"));
  return p;
}

// Keys must be in lower case, because parse_quote_header_line lowers the name before it looks it
// up.
const std::unordered_map<std::string, HeaderKind>& header_keywords() {
  static const auto& map = *new std::unordered_map<std::string, HeaderKind>([] {
    std::unordered_map<std::string, HeaderKind> m;
    auto add = [&](HeaderKind k, std::initializer_list<const char*> names) {
      // emplace keeps the first kind given for a word, so adding a word again under another kind
      // has no effect.
      for (const char* n : names) m.emplace(n, k);
    };
    add(HeaderKind::From, {"from", "de", "von", "van", "da", "od", "från", "fra", "expéditeur", "absender",
                           "remitente", "mittente", "nadawca", "发件人", "寄件者", "差出人", "lähettäjä", "kimden",
                           "από", "от", "보낸 사람", "من", "מאת"});
    add(HeaderKind::Date, {"date", "datum", "sent", "envoyé", "envoyé le", "gesendet", "fecha", "data", "enviado",
                           "enviada", "enviado el", "verzonden", "inviato", "wysłano", "skickat", "sendt", "日期",
                           "发送时间", "時間", "送信日時", "lähetetty", "odesláno", "gönderildi", "gönderilme tarihi",
                           "αποστολή", "отправлено", "보낸 날짜", "تم الإرسال", "נשלח"});
    add(HeaderKind::Subject, {"subject", "objet", "sujet", "betreff", "asunto", "oggetto", "onderwerp", "assunto",
                              "temat", "ämne", "emne", "主题", "主旨", "件名", "aihe", "předmět", "konu", "θέμα",
                              "тема", "제목", "الموضوع", "נושא"});
    add(HeaderKind::To, {"to", "à", "a", "an", "para", "aan", "do", "pour", "till", "til", "收件人", "宛先",
                         "vastaanottaja", "komu", "kime", "προς", "кому", "받는 사람", "إلى", "אל"});
    add(HeaderKind::Cc, {"cc", "kopie", "cópia", "copie à", "抄送", "kopio", "bilgi", "κοιν.", "копия", "참조", "نسخة",
                         "עותק"});
    add(HeaderKind::Other, {"reply-to", "répondre à", "antwort an", "responder a", "bcc", "cci", "importance",
                            "priorité", "wichtigkeit"});
    return m;
  }());
  return map;
}

struct Attribution {
  const char* language;
  UnicodePattern pattern;
};

// Order matters: match_attribution_line takes the language of the first pattern that fits. The
// loosest one stands last, so "On Monday, Ann wrote:" gives "en" while "Ann wrote:" matches with
// no language.
const std::vector<Attribution>& attribution_patterns() {
  static const auto& list = *new std::vector<Attribution>([] {
    std::vector<Attribution> v;
    auto add = [&](const char* lang, const char* re) { v.push_back(Attribution{lang, UnicodePattern::fixed(re)}); };
    add("fr", "(?i)^Le\\s.+\\sa\\s+écrit\\s?:$");
    add("en", "(?i)^On\\s.+\\swrote\\s?:$");
    add("de", "(?i)^Am\\s.+\\sschrieb\\b.*:$");
    add("es", "(?i)^El\\s.+\\sescribió\\s?:$");
    add("it", "(?i)^Il\\s.+\\sha\\s+scritto\\s?:$");
    add("nl", "(?i)^Op\\s.+\\sschreef\\b.*:$");
    add("pl", "(?i)^W\\s+dniu\\s.+\\spisze\\s?:$");
    add("pl", "(?i)\\snapisał(?:\\(a\\)|a)?\\s?:$");
    add("pt", "(?i)^Em\\s.+\\sescreveu\\s?:$");
    // Several Scandinavian languages share this wording, so no language is given. Standing before
    // the "no" pattern, it also takes a line such as "Den 3. mai kl. 10 skrev Ola:", which both
    // would fit.
    add(nullptr, "(?i)^Den\\s.+\\sskrev\\b.*:$");
    add("no", "(?i)^.{1,120}\\skl\\.?\\s.{1,40}\\sskrev\\s.+:$");
    add("fi", "(?i)\\skirjoitti\\b.*:$");
    add("cs", "(?i)^Dne\\s.+\\snapsal(?:\\(a\\)|a)?\\s?:$");
    add("cs", "(?i)\\sodesílatel\\s.+\\snapsal(?:\\(a\\)|a)?\\s?:$");
    add("tr", "(?i)\\starihinde\\s.+\\s(?:şunu\\s+)?yazdı\\s?:$");
    add("el", "(?i)\\sέγραψε\\s?:$");
    add("ru", "(?i)\\s(?:пишет|написал(?:\\(а\\)|а)?)\\s?:$");
    // Needs no verb: a four-digit year after at most 40 characters, then "г. в" and a closing
    // colon, is enough.
    add("ru", "^.{0,40}\\d{4}\\s*г\\.\\s*в\\s.+:$");
    add("zh", "[写寫]道\\s?[:：]$");
    add("ja", "^\\d{4}年\\d{1,2}月\\d{1,2}日.{0,200}[:：]$");
    add("ja", "(?:のメール|は書きました)\\s?[:：]$");
    add("ko", "님이\\s*작성\\s?[:：]$");
    add("ar", "(?:^في\\s.+\\sكتب\\s.+|تمت كتابة ما يلي بواسطة\\s.+)\\s?:$");
    add("he", "(?:^בתאריך\\s.+\\sמאת\\s.+|\\sכתב(?:/ה|ה)?)\\s?:$");
    add(nullptr, "(?i)^.{1,160}\\s(?:wrote|a écrit|schrieb)\\s?:$");
    return v;
  }());
  return list;
}

// Gives a pointer into b, valid only as long as b is. It is null for Other, whose lines are
// counted but whose values are not kept.
std::optional<std::string>* slot(HeaderBlock& b, HeaderKind k) {
  switch (k) {
    case HeaderKind::From: return &b.from;
    case HeaderKind::Date: return &b.date;
    case HeaderKind::Subject: return &b.subject;
    case HeaderKind::To: return &b.to;
    case HeaderKind::Cc: return &b.cc;
    case HeaderKind::Other: return nullptr;
  }
  return nullptr;
}

// Returns a view into s, so the result must not outlive the text behind it.
std::string_view trim_ws(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t n = b;
    if (!is_space(text::next_code_point(s, n))) break;
    b = n;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Steps back over UTF-8 continuation bytes to the start of the last character, so that a space
    // of several bytes, such as U+3000, is decoded whole.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t n = start;
    if (!is_space(text::next_code_point(s, n))) break;
    e = start;
  }
  return s.substr(b, e - b);
}

// Skips blank lines, then reads header lines and their continuations up to a blank line, a line
// that belongs to neither, or the stop. A template, so that owned lines and views share one
// implementation.
template <class Lines>
HeaderBlock parse_block(const Lines& lines, std::size_t start, std::size_t end = SIZE_MAX) {
  HeaderBlock b;
  // Without an end of its own, a block is read from at most kMaxScanLines lines.
  const std::size_t stop = std::min(lines.size(), end != SIZE_MAX ? end : start + kMaxScanLines);
  std::size_t i = start;
  while (i < stop && only_whitespace(lines[i])) ++i;
  // Set before the early return, so that a start with nothing but blank lines after it still
  // reports where reading stopped, with a count of 0.
  b.end = i;
  if (i >= stop) return b;
  std::optional<HeaderKind> last;
  // Zero means that no header was found ahead: a found index is always greater than i, so it can
  // never be zero.
  std::size_t header_ahead = 0;
  for (; i < stop; ++i) {
    const std::string norm = collapse_whitespace(lines[i]);
    if (norm.empty()) break;
    if (auto h = parse_quote_header_line(lines[i])) {
      ++b.count;
      last = h->kind;
      // The first value of a kind wins, and a repeated header only adds to the count. An empty
      // value counts as given, leaving the next line to fill it.
      if (auto* s = slot(b, h->kind); s && !*s) *s = std::move(h->value);
      continue;
    }
    // Text before the first header line, or after a header whose value is not kept, has no value
    // to continue and ends the block.
    if (!last || *last == HeaderKind::Other) break;
    auto* s = slot(b, *last);
    const std::string v = s->value_or("");
    // A value that is empty or ends in a comma or semicolon is plainly unfinished, as is one
    // followed by "<": "To: Ann," and then "Bob" give "Ann, Bob". Any other line continues the
    // value only if a header line follows before the next blank line. "Subject: Trip to", "Rome",
    // "To: Ann" thus gives "Trip to Rome", while body text right under the last header stays out.
    if (!v.empty() && !v.ends_with(',') && !v.ends_with(';') && !norm.starts_with('<')) {
      // The header found ahead stays ahead for every line before it, so one
      // look-ahead serves a whole run of continuation lines.
      if (header_ahead <= i) {
        header_ahead = 0;
        for (std::size_t j = i + 1; j < stop; ++j) {
          if (only_whitespace(lines[j])) break;
          if (parse_quote_header_line(lines[j])) {
            header_ahead = j;
            break;
          }
        }
      }
      if (header_ahead <= i) break;
    }
    *s = std::string(trim_ws(v + " " + norm));
  }
  // Each break leaves i on the line that was not taken, which makes it the first line after the
  // block.
  b.end = i;
  return b;
}

// Needs a From line at i itself, then a date and either a subject or a recipient in the same
// block, so a lone "From:" in running text does not count. An index past the end is read as an
// empty line and gives false.
template <class Lines>
bool header_block_start(const Lines& lines, std::size_t i) {
  const auto h = parse_quote_header_line(i < lines.size() ? std::string_view(lines[i]) : std::string_view());
  if (!h || h->kind != HeaderKind::From) return false;
  const HeaderBlock b = parse_block(lines, i);
  return b.date && (b.subject || b.to);
}

}  // namespace

std::string collapse_whitespace(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  bool pending_space = false;
  while (i < s.size()) {
    // Mail text is mostly ASCII: a run of ASCII bytes that are not space
    // is copied at once, without decoding it code point by code point.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      if (ascii_space(s[i])) {
        // A space is only noted here and written before the next word, so leading and trailing
        // ones vanish: "  a  b " becomes "a b".
        pending_space = !out.empty();
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80 && !ascii_space(s[end])) ++end;
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    const std::size_t at = i;
    const char32_t cp = text::next_code_point(s, i);
    if (is_space(cp)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    // Copies the character's own bytes rather than encoding it again.
    out.append(s.substr(at, i - at));
  }
  return out;
}

// Must accept the same spaces as collapse_whitespace: parse_block ends a block on an empty
// collapsed line but its look-ahead on this test.
bool only_whitespace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      if (!ascii_space(s[i])) return false;
      ++i;
      continue;
    }
    if (!is_space(text::next_code_point(s, i))) return false;
  }
  return true;
}

std::string strip_bidi_controls(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t at = i;
    const char32_t cp = text::next_code_point(s, i);
    if (cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) continue;
    out.append(s.substr(at, i - at));
  }
  return out;
}

LineMarker line_marker(std::string_view line) {
  // Every marker starts with "--" or "_" or ends with ':' (space aside):
  // most lines of a mail are none, and skip the patterns without being
  // collapsed.
  char first = 0, last = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (static_cast<unsigned char>(line[i]) < 0x80) {
      if (!ascii_space(line[i])) {
        if (!first) first = line[i];
        last = line[i];
      }
      ++i;
      continue;
    }
    if (!is_space(text::next_code_point(line, i))) {
      // Stands for any character outside ASCII. It only has to be non-zero, so that first is not
      // set again, and differ from '-', '_' and ':'.
      if (!first) first = '\x80';
      last = '\x80';
    }
  }
  // Looser than the patterns, which still decide: a signature's "--" gets past this test, matches
  // none of them and ends as Plain.
  if (first != '-' && first != '_' && last != ':') return LineMarker::Plain;
  const std::string norm = collapse_whitespace(line);
  for (std::size_t i = 0; i < 2; ++i)
    if (forwarded_marker(i).matches(norm)) return LineMarker::Forwarded;
  for (std::size_t i = 0; i < 2; ++i)
    if (original_marker(i).matches(norm)) return LineMarker::OriginalMessage;
  return LineMarker::Plain;
}

// Gives nothing when the line has no header shape or its name is not in the table, so "Note: call
// me" is ordinary text. A known name without a value gives an empty value instead, which
// parse_block can fill from the next line.
std::optional<HeaderLine> parse_quote_header_line(std::string_view line) {
  const std::string norm = collapse_whitespace(line);
  const auto groups = header_line_pattern().match(norm);
  if (!groups) return std::nullopt;
  const auto& field = (*groups)[1];
  if (!field) return std::nullopt;
  const std::string name = text::lower_full(trim_ws(*field));
  const auto& keywords = header_keywords();
  const auto it = keywords.find(name);
  if (it == keywords.end()) return std::nullopt;
  std::string value;
  if (groups->size() > 2) {
    if (const auto& given = (*groups)[2])
      value = bold_pattern().replace_all(*given, [](const auto& g) { return std::string(g[1].value_or("")); });
  }
  return HeaderLine{it->second, std::string(trim_ws(value))};
}

HeaderBlock parse_header_block(const std::vector<std::string>& lines, std::size_t start) {
  return parse_block(lines, start);
}
HeaderBlock parse_header_block(const std::vector<std::string_view>& lines, std::size_t start) {
  return parse_block(lines, start);
}
// An end past the last line is cut to it. SIZE_MAX reads as no end at all and brings the line
// limit back.
HeaderBlock parse_header_block(const std::vector<std::string>& lines, std::size_t start, std::size_t end) {
  return parse_block(lines, start, end);
}
bool is_header_block_start(const std::vector<std::string>& lines, std::size_t i) {
  return header_block_start(lines, i);
}
bool is_header_block_start(const std::vector<std::string_view>& lines, std::size_t i) {
  return header_block_start(lines, i);
}

AttributionMatch match_attribution_line(std::string_view t) {
  // Direction marks go first, since one before the opening word or after the colon would keep the
  // anchored patterns from matching.
  const std::string norm = collapse_whitespace(strip_bidi_controls(t));
  // The limit counts characters after collapsing, not bytes, and spares long paragraphs the run
  // through every pattern.
  if (norm.empty() || text::char_count(norm) > 400) return {};
  for (const auto& a : attribution_patterns()) {
    if (a.pattern.matches(norm)) {
      AttributionMatch m;
      m.matched = true;
      if (a.language) m.language = a.language;
      return m;
    }
  }
  return {};
}

}  // namespace kelv::mailview::quotes
