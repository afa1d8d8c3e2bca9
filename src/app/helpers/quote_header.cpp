#include "app/helpers/quote_header.h"

#include <algorithm>
#include <unordered_map>

#include "app/helpers/trim.h"
#include "app/helpers/unicode_pattern.h"
#include "core/mail/text/unicode.h"

namespace kelv::app::helpers {

namespace text = core::mail::text;

namespace {

bool is_collapse_space(char32_t c) { return c == 0xFEFF || text::is_white_space(c); }

const std::unordered_map<std::string, QuoteHeaderKind>& header_keywords() {
  static const auto* table = [] {
    using K = QuoteHeaderKind;
    auto* m = new std::unordered_map<std::string, QuoteHeaderKind>;
    const std::pair<K, std::vector<const char*>> groups[] = {
        {K::From,
         {"from", "de", "von", "van", "da", "od", "från", "fra", "expéditeur", "absender", "remitente", "mittente",
          "nadawca", "发件人", "寄件者", "差出人", "lähettäjä", "kimden", "από", "от", "보낸 사람", "من", "מאת"}},
        {K::Date,
         {"date", "datum", "sent", "envoyé", "envoyé le", "gesendet", "fecha", "data", "enviado", "enviada",
          "enviado el", "verzonden", "inviato", "wysłano", "skickat", "sendt", "日期", "发送时间", "時間", "送信日時",
          "lähetetty", "odesláno", "gönderildi", "gönderilme tarihi", "αποστολή", "отправлено", "보낸 날짜",
          "تم الإرسال", "נשלח"}},
        {K::Subject,
         {"subject", "objet", "sujet", "betreff", "asunto", "oggetto", "onderwerp", "assunto", "temat", "ämne", "emne",
          "主题", "主旨", "件名", "aihe", "předmět", "konu", "θέμα", "тема", "제목", "الموضوع", "נושא"}},
        {K::To,
         {"to", "à", "a", "an", "para", "aan", "do", "pour", "till", "til", "收件人", "宛先", "vastaanottaja", "komu",
          "kime", "προς", "кому", "받는 사람", "إلى", "אל"}},
        {K::Cc, {"cc", "kopie", "cópia", "copie à", "抄送", "kopio", "bilgi", "κοιν.", "копия", "참조", "نسخة", "עותק"}},
        {K::Other,
         {"reply-to", "répondre à", "antwort an", "responder a", "bcc", "cci", "importance", "priorité",
          "wichtigkeit"}},
    };
    for (const auto& [kind, names] : groups) {
      for (const char* n : names) m->emplace(n, kind);
    }
    return m;
  }();
  return *table;
}

std::string remove_bold(std::string_view value) {
  // *word* → word, as the pattern \*([^*]+)\* replaced by its group would.
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == '*') {
      const auto close = value.find('*', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        out.append(value.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
    }
    out += value[i++];
  }
  return out;
}

std::optional<std::string>& slot(QuotedHeaderBlock& b, QuoteHeaderKind k) {
  switch (k) {
    case QuoteHeaderKind::From: return b.sender;
    case QuoteHeaderKind::Date: return b.date;
    case QuoteHeaderKind::Subject: return b.subject;
    case QuoteHeaderKind::To: return b.recipients;
    default: return b.copy_recipients;
  }
}

}  // namespace

std::string collapse_white_space(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t pos = 0, start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start) {
      if (!out.empty()) out += ' ';
      out.append(t.substr(start, end - start));
    }
  };
  while (pos < t.size()) {
    const std::size_t at = pos;
    if (is_collapse_space(text::next_code_point(t, pos))) {
      flush(at);
      start = pos;
    }
  }
  flush(t.size());
  return out;
}

std::optional<QuoteHeaderLine> parse_quote_header_line(std::string_view line) {
  static const auto pattern =
      UnicodePattern::compile("^\\*?([^:\xEF\xBC\x9A*]{1,24}?)\\*?\\s*[:\xEF\xBC\x9A]\\*?(?:\\s+(.*))?$");
  if (!pattern) return std::nullopt;
  const std::string normal = collapse_white_space(line);
  const auto groups = pattern->match(normal);
  if (!groups || groups->size() < 2 || !(*groups)[1]) return std::nullopt;
  const std::string name = text::lower_full(trim_code_points(*(*groups)[1], is_collapse_space, true, true));
  const auto& table = header_keywords();
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  std::string value;
  if (groups->size() > 2 && (*groups)[2]) {
    value = std::string(trim_code_points(remove_bold(*(*groups)[2]), is_collapse_space, true, true));
  }
  return QuoteHeaderLine{it->second, std::move(value)};
}

QuotedHeaderBlock read_quoted_header_block(const std::vector<std::string>& lines, std::size_t first,
                                           std::size_t end_index) {
  QuotedHeaderBlock b;
  end_index = std::min(end_index, lines.size());
  std::size_t i = first;
  while (i < end_index && collapse_white_space(lines[i]).empty()) ++i;
  if (i >= end_index) {
    b.end = std::max(first, end_index);
    return b;
  }
  std::optional<QuoteHeaderKind> last;
  constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::size_t stop = kUnknown;
  bool stop_is_header = false;
  for (; i < end_index; ++i) {
    const std::string normal = collapse_white_space(lines[i]);
    if (normal.empty()) {
      b.end = i;
      return b;
    }
    if (auto h = parse_quote_header_line(normal)) {
      ++b.header_lines;
      last = h->kind;
      if (h->kind != QuoteHeaderKind::Other) {
        auto& s = slot(b, h->kind);
        if (!s) s = std::move(h->value);
      }
      continue;
    }
    if (!last || *last == QuoteHeaderKind::Other) {
      b.end = i;
      return b;
    }
    auto& value = slot(b, *last);
    const std::string_view previous = value ? std::string_view(*value) : std::string_view();
    bool continuation = previous.empty() || previous.ends_with(',') || previous.ends_with(';') || normal.starts_with('<');
    if (!continuation) {
      // A wrapped value only counts when another field line follows before
      // the block's end or a blank line. The stop found is kept for the
      // next lines, so a long run of text is scanned once.
      if (!(stop > i && stop != kUnknown)) {
        stop = end_index;
        stop_is_header = false;
        for (std::size_t j = i + 1; j < end_index; ++j) {
          const std::string ahead = collapse_white_space(lines[j]);
          if (ahead.empty()) {
            stop = j;
            break;
          }
          if (parse_quote_header_line(ahead)) {
            stop = j;
            stop_is_header = true;
            break;
          }
        }
      }
      continuation = stop_is_header;
    }
    if (!continuation) {
      b.end = i;
      return b;
    }
    // Both parts are already trimmed: appending in place keeps a long
    // folded value linear.
    if (previous.empty()) {
      value = normal;
    } else {
      *value += ' ';
      *value += normal;
    }
  }
  b.end = end_index;
  return b;
}

}  // namespace kelv::app::helpers
