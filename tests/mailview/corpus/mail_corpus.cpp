/*
 * Builds synthetic HTML mails from a seed, so that tests can lay out the same pages again and
 * again. generate_corpus walks the families and sizes and draws one seed per page; generate_page
 * mixes that seed with the family and size, and gives it to a fresh Writer. The Writer picks an
 * accent colour and a font stack, writes the opening and closing markup of its family, then adds
 * random sections between them until the page reaches its size in bytes. Every choice comes from
 * one Random, so adding, dropping or moving a draw changes what follows it in the page.
 */
#include "mailview/corpus/mail_corpus.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <array>
#include <map>
#include <string_view>

namespace kelv::mailview::corpus {
namespace {

// SplitMix64: the same numbers on every machine and library, unlike the
// standard distributions.
class Random {
 public:
  // Any seed will do, 0 included: next() adds an odd constant to the state before mixing it.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state only ever steps by a fixed odd number, so it runs through all 2^64 values before
    // it repeats; the shifts and multiplications below only scramble the copy that is returned.
    // Unsigned overflow wraps by definition here.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. With n == 0 it returns 0 without calling next(), so such a call does not
  // move the sequence on.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  // True for the given share of draws: chance(8) holds for the values 0 to 7 out of 0 to 99. 0
  // never holds and 100 always does, yet both still use up a draw.
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& a) {
    // Returns a reference into the array, so the array has to outlive the use. An empty array
    // would be indexed at 0.
    return a[below(N)];
  }

 private:
  std::uint64_t state_;
};

// words() capitalises by arithmetic on the first byte and preformatted() cuts words by bytes, so
// the entries have to be non-empty lower-case ASCII. The declared size has to match the list: with
// too few entries the rest would be empty views.
constexpr std::array<std::string_view, 48> kLatin = {
    "lorem",   "ipsum",    "dolor",  "sit",     "amet",    "consectetur", "adipiscing", "elit",
    "sed",     "do",       "eiusmod", "tempor", "incididunt", "ut",       "labore",     "et",
    "dolore",  "magna",    "aliqua", "enim",    "ad",      "minim",       "veniam",     "quis",
    "nostrud", "exercitation", "ullamco", "laboris", "nisi", "aliquip",   "ex",         "ea",
    "commodo", "consequat", "duis",  "aute",    "irure",   "in",          "reprehenderit", "voluptate",
    "velit",   "esse",     "cillum", "fugiat",  "nulla",   "pariatur",    "excepteur",  "sint"};
constexpr std::array<std::string_view, 16> kHebrew = {"שלום",  "עולם",  "חדשות", "מבצע",  "הזמנה", "משלוח",
                                                      "לקוח",  "מחיר",  "היום",  "תודה",  "רבה",   "על",
                                                      "הקנייה", "שלך",  "בקרוב", "אצלך"};
constexpr std::array<std::string_view, 16> kArabic = {"مرحبا", "بالعالم", "أخبار", "عرض",   "طلب",    "شحن",
                                                      "عميل",  "سعر",     "اليوم", "شكرا",  "جزيلا",  "على",
                                                      "الشراء", "الخاص",  "قريبا", "لديك"};
// Chinese and Japanese entries are mixed in one pool and joined without spaces, so a line can only
// wrap between the characters themselves.
constexpr std::array<std::string_view, 24> kCjk = {"我们", "的",   "新品", "上市", "欢迎", "选购", "今天", "优惠",
                                                   "订单", "已经", "发货", "谢谢", "お知らせ", "です", "ます", "ありがとう",
                                                   "ございます", "新しい", "商品", "本日", "配送", "予定", "会員", "限定"};
constexpr std::array<std::string_view, 8> kEmoji = {"🎉", "🔥", "✨", "📦", "🛒", "❤️", "👍", "🌟"};
// Each colour goes both into CSS and through QColor in png(), so it must be in a form both read,
// such as #rrggbb. footer_cell() takes the first four by index.
constexpr std::array<std::string_view, 8> kAccents = {"#e4572e", "#2e86ab", "#17a398", "#f3a712",
                                                      "#6a4c93", "#c0392b", "#1b998b", "#2d3047"};
// Family names with a space are in single quotes because the stack is pasted into style attributes
// that are themselves in double quotes; a double quote would end the attribute.
constexpr std::array<std::string_view, 6> kFaces = {"Arial, Helvetica, sans-serif", "Helvetica, Arial, sans-serif",
                                                    "Verdana, sans-serif", "Georgia, serif",
                                                    "'Segoe UI', Tahoma, sans-serif", "Tahoma, Geneva, sans-serif"};

// A plain PNG of one colour, as a data: address (kept per size and colour).
std::string png(int w, int h, std::string_view colour) {
  // Lives until the process ends and is shared by all Writers, without a lock, so pages are to be
  // generated on one thread at a time. It holds no random state: a hit or a miss changes the time
  // taken, not the page.
  static std::map<std::string, std::string> made;
  // The x and the # keep the parts apart, as in 150x40#e4572e, so two different pictures cannot
  // share a key.
  const std::string key = std::to_string(w) + "x" + std::to_string(h) + std::string(colour);
  if (auto it = made.find(key); it != made.end()) return it->second;
  QImage img(w, h, QImage::Format_RGB32);
  // A new QImage has uninitialised pixels, so it has to be filled before it is saved. The colour
  // is passed with its length because a string_view need not end in a null.
  img.fill(QColor(QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size()))));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  std::string url = "data:image/png;base64," + bytes.toBase64().toStdString();
  made.emplace(key, url);
  return url;
}

// Writes one page. The section helpers return complete fragments (a table row, a cell's content, a
// div) and the family methods put them where such a fragment may stand. Make a new Writer for each
// page: a second call would go on from where the generator stopped and give different text.
class Writer {
 public:
  Writer(Family family, std::uint64_t seed) : family_(family), r_(seed) {
    // Drawn before anything else and kept for the whole page, so its headings, buttons and links
    // share one colour and one font stack.
    accent_ = r_.pick(kAccents);
    face_ = r_.pick(kFaces);
  }

  // Joins n random words. As a sentence it gets a capital, a full stop and, after about 8% of the
  // words, a comma; otherwise it is bare lower-case text for titles and alt attributes. Only the
  // sentence form draws for commas, so the flag also changes how far the generator moves. With n
  // == 0 a sentence is just the full stop.
  std::string words(std::size_t n, bool sentence = true) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      std::string w(r_.pick(kLatin));
      if (i == 0 && sentence) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      out += w;
      // The last word is left out so that a comma never meets the full stop.
      if (sentence && i + 1 < n && r_.chance(8)) out += ',';
    }
    if (sentence) out += '.';
    return out;
  }

  // The same for the other scripts, one draw per word: the caller gives the separator (empty for
  // Chinese and Japanese) and the closing punctuation, since neither commas nor capitals are added
  // here.
  template <std::size_t N>
  std::string script_words(const std::array<std::string_view, N>& pool, std::size_t n, std::string_view sep,
                           std::string_view end) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += sep;
      out += r_.pick(pool);
    }
    out += end;
    return out;
  }

  // Gives one of the two usual shapes of a mail button, at even odds: a coloured table cell as
  // wide as its label plus 2 × 26 pixels of padding, or an inline-block link of fixed width, which
  // with its border takes 180 + 2 = 182 pixels. The second does not shrink, which matters in
  // narrow cells (see grid).
  std::string button(std::string_view label) {
    const std::string a(accent_);
    if (r_.chance(50)) {
      return "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" align=\"center\"><tr>"
             "<td bgcolor=\"" + a + "\" style=\"border-radius:4px;padding:12px 26px\" align=\"center\">"
             "<a href=\"https://shop.example.com/p/" + std::to_string(r_.below(10000)) +
             "\" style=\"color:#ffffff;text-decoration:none;font-weight:bold;font-family:" + face_ + ";font-size:15px\">" +
             std::string(label) + "</a></td></tr></table>";
    }
    return "<a href=\"https://shop.example.com/c/" + std::to_string(r_.below(10000)) +
           "\" style=\"background-color:" + a +
           ";border:1px solid " + a + ";border-radius:3px;color:#ffffff;display:inline-block;font-family:" + face_ +
           ";font-size:14px;line-height:40px;text-align:center;text-decoration:none;width:180px\">" +
           std::string(label) + "</a>";
  }

  // An empty row h pixels high, made either from a cell or from a stretched 1 × 1 picture. The
  // zero font size and line height keep the non-breaking space from making the cell taller than h,
  // and display:block keeps the picture off a text baseline, which would add space below it.
  std::string spacer(int h) {
    if (r_.chance(50)) return "<tr><td height=\"" + std::to_string(h) + "\" style=\"font-size:0;line-height:0\">&nbsp;</td></tr>";
    return "<tr><td><img src=\"" + png(1, 1, "#ffffff") + "\" width=\"1\" height=\"" + std::to_string(h) +
           "\" alt=\"\" style=\"display:block\"></td></tr>";
  }

  std::string paragraph_cell(std::string_view align) {
    // An empty align leaves the attribute out, so the cell takes its alignment from its
    // surroundings or the default.
    return "<tr><td style=\"padding:10px 30px;font-family:" + face_ + ";font-size:16px;line-height:24px;color:#333333\"" +
           (align.empty() ? std::string() : " align=\"" + std::string(align) + "\"") + "><h2 style=\"margin:0 0 8px 0;font-size:22px;color:" +
           std::string(accent_) + "\">" + words(3 + r_.below(4), false) + "</h2><p style=\"margin:0\">" +
           words(30 + r_.below(40)) + " " + words(10 + r_.below(20)) + "</p></td></tr>";
  }

  std::string product(int img_w) {
    const std::string colour(r_.pick(kAccents));
    // The picture is made at img_w by two thirds of it in whole pixels (160 gives 106), and the
    // style lets it shrink with its cell but never grow past img_w.
    return "<img src=\"" + png(img_w, img_w * 2 / 3, colour) + "\" width=\"" + std::to_string(img_w) +
           "\" alt=\"" + words(2, false) + "\" style=\"display:block;border:0;width:100%;max-width:" +
           std::to_string(img_w) + "px;height:auto\"><p style=\"margin:10px 0 4px 0;font-family:" + face_ +
           ";font-size:15px;font-weight:bold;color:#222222\">" + words(2 + r_.below(3), false) +
           "</p><p style=\"margin:0 0 10px 0;font-family:" + face_ + ";font-size:14px;color:#666666\">" +
           std::to_string(5 + r_.below(200)) + ",99 &euro;</p>" + button("Acheter");
  }

  // One row of product cells for the 600-pixel column. With three columns the cells are tight: 600
  // less 20 of outer padding is 580, 33% of that is about 191, and 20 of cell padding leave about
  // 171, less than the 182 of a link button, so such a button widens the column. With two columns
  // about 270 are left.
  std::string grid(int columns) {
    // Whole-number division: 2 columns give pictures of 300 - 40 = 260 pixels, 3 columns 200 - 40
    // = 160.
    const int inner = 600 / columns;
    std::string out = "<tr><td style=\"padding:0 10px\"><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>";
    for (int c = 0; c < columns; ++c) {
      out += "<td class=\"col\" width=\"" + std::to_string(100 / columns) + "%\" valign=\"top\" style=\"padding:10px\">" +
             product(inner - 40) + "</td>";
    }
    return out + "</tr></table></td></tr>";
  }

  // Everything up to the end of the head; the caller opens the body. extra_css comes after the
  // shared rules, so at equal weight it wins over them.
  std::string head(std::string_view extra_css = {}) {
    std::string doctype;
    // A third of the pages each get the XHTML Transitional doctype, the HTML5 one, or none, which
    // browsers lay out in limited-quirks, standards and quirks mode.
    switch (r_.below(3)) {
      case 0: doctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"; break;
      case 1: doctype = "<!DOCTYPE html>\n"; break;
      default: break;
    }
    return doctype +
           "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta name=\"color-scheme\" content=\"light dark\"><meta name=\"supported-color-schemes\" content=\"light dark\">"
           "<title>" + words(4, false) + "</title><style type=\"text/css\">"
           "body{margin:0;padding:0;-webkit-text-size-adjust:100%}table,td{border-collapse:collapse}"
           "img{border:0;outline:none;text-decoration:none}a{color:" + std::string(accent_) + "}"
           "@media only screen and (max-width:620px){.container{width:100% !important}.col{display:block !important;width:100% !important}}"
           "@media (prefers-color-scheme: dark){.dark-bg{background-color:#111111 !important}.dark-text{color:#eeeeee !important}}" +
           std::string(extra_css) + "</style></head>\n";
  }

  std::string footer_cell() {
    std::string social = "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" align=\"center\"><tr>";
    // The bound must not pass the size of kAccents, which is indexed here. The icons have the same
    // four colours on every page, so after the first footer they come from the cache in png().
    for (int i = 0; i < 4; ++i)
      social += "<td style=\"padding:0 6px\"><a href=\"https://social.example.com/" + std::to_string(i) + "\"><img src=\"" +
                png(32, 32, kAccents[static_cast<std::size_t>(i)]) + "\" width=\"32\" height=\"32\" alt=\"s\"></a></td>";
    social += "</tr></table>";
    return "<tr><td align=\"center\" style=\"padding:20px 30px;font-family:" + face_ +
           ";font-size:12px;line-height:18px;color:#999999\">" + social + "<p style=\"margin:12px 0 0 0\">" + words(20) +
           "<br><a href=\"https://shop.example.com/unsubscribe\" style=\"color:#999999\">Se désabonner</a> &middot; 12 rue "
           "des Lilas, 75011 Paris</p></td></tr>";
  }

  // Sections are added until the page reaches its size; `close` is what
  // ends the page.
  template <class Section>
  std::string fill(std::string page, std::size_t target, const std::string& close, Section&& section) {
    while (page.size() + close.size() < target) page += section();
    return page + close;
  }

  // The page is left open inside the 600-pixel table, so each section has to be one or more whole
  // rows. The conditional comments are read by Outlook alone; the one opened here is closed in
  // `close`, and the two have to stay paired.
  std::string centred(std::size_t target) {
    std::string page = head() + "<body style=\"margin:0;padding:0;background-color:#f2f2f2\" class=\"dark-bg\">"
        "<!--[if mso]><table width=\"600\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><![endif]-->"
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" bgcolor=\"#f2f2f2\"><tr>"
        "<td align=\"center\" style=\"padding:20px 0\">"
        "<table class=\"container\" role=\"presentation\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" align=\"center\" bgcolor=\"#ffffff\" style=\"width:600px\">"
        "<tr><td style=\"padding:20px 30px\" align=\"left\"><img src=\"" + png(150, 40, accent_) +
        "\" width=\"150\" height=\"40\" alt=\"Logo\"></td></tr>"
        "<tr><td><img src=\"" + png(600, 220, r_.pick(kAccents)) + "\" width=\"600\" alt=\"\" style=\"display:block;width:100%;height:auto\"></td></tr>";
    // Built before the first section because fill() needs its length, so the footer's draws come
    // ahead of those of the sections shown above it.
    const std::string close = footer_cell() + "</table></td></tr></table><!--[if mso]></td></tr></table><![endif]--></body></html>";
    return fill(std::move(page), target, close, [&] {
      switch (r_.below(5)) {
        case 0: return paragraph_cell(r_.chance(50) ? "center" : "");
        case 1: return grid(2);
        case 2: return grid(3);
        case 3: return spacer(10 + static_cast<int>(r_.below(20))) + "<tr><td align=\"center\" style=\"padding:10px\">" + button("Découvrir") + "</td></tr>";
        default: return paragraph_cell(r_.chance(30) ? "justify" : "left");
      }
    });
  }

  // Each section is a row that holds a table within a table, itself within the two tables of the
  // page: four levels deep. The innermost has 600 - 2 × 20 = 560 pixels, of which 120 go to the
  // coloured cell.
  std::string nested(std::size_t target) {
    std::string page = head() + "<body style=\"margin:0\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#e9eef2\"><tr><td align=\"center\">"
        "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 auto\" bgcolor=\"#ffffff\">";
    const std::string close = footer_cell() + "</table></td></tr></table></body></html>";
    return fill(std::move(page), target, close, [&] {
      const std::string colour(r_.pick(kAccents));
      std::string s = "<tr><td><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 20px\">"
                      "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" background=\"" + png(8, 8, "#f7f7f7") + "\"><tr>"
                      "<td width=\"120\" height=\"" + std::to_string(60 + 20 * r_.below(3)) + "\" valign=\"middle\" align=\"center\" bgcolor=\"" + colour +
                      "\" style=\"color:#ffffff;font-family:" + face_ + ";font-size:20px;font-weight:bold\">" +
                      std::to_string(1 + r_.below(99)) + "%</td>"
                      "<td valign=\"" + (r_.chance(50) ? "middle" : "top") + "\" style=\"padding:0 14px;font-family:" + face_ +
                      ";font-size:14px;color:#333333\"><p>" + words(12 + r_.below(20)) + "</p><p>" + words(6 + r_.below(10)) +
                      "</p></td></tr></table></td></tr></table></td></tr>";
      return s;
    });
  }

  // Columns without a table: inline-block divs of at most 300 pixels, which stand side by side in
  // 600 and wrap on a narrower screen. Only Outlook sees the table in the conditional comments.
  std::string hybrid(std::size_t target) {
    std::string page = head(".col{display:inline-block;vertical-align:top}") +
        "<body style=\"margin:0;background:#fafafa\"><center style=\"width:100%;background:#fafafa\">"
        "<div style=\"max-width:600px;margin:0 auto;background:#ffffff\">"
        "<!--[if mso]><table role=\"presentation\" width=\"600\" align=\"center\"><tr><td><![endif]-->";
    const std::string close = "<!--[if mso]></td></tr></table><![endif]--></div></center></body></html>";
    return fill(std::move(page), target, close, [&] {
      if (r_.chance(40)) {
        return "<div style=\"padding:16px 24px;font-family:" + face_ + ";font-size:15px;line-height:22px;color:#444444;text-align:" +
               (r_.chance(40) ? "justify" : "left") + "\"><h3 style=\"margin:0 0 6px 0\">" + words(4, false) + "</h3>" +
               words(40 + r_.below(30)) + "</div>";
      }
      // The two columns fill the 600 pixels exactly, so the smallest gap between them would push
      // the second onto a line of its own. The zero font size gives any white space no width; each
      // column's inner div sets a size again for its text.
      std::string row = "<div style=\"font-size:0;text-align:center\"><!--[if mso]><table role=\"presentation\" width=\"100%\"><tr><td width=\"300\" valign=\"top\"><![endif]-->";
      for (int c = 0; c < 2; ++c) {
        // 300 pixels less 2 × 12 of padding leave the 276 given to product().
        row += "<div class=\"col\" style=\"display:inline-block;width:100%;max-width:300px;vertical-align:top\">"
               "<div style=\"padding:12px;font-size:14px;text-align:left;font-family:" + face_ + "\">" + product(276) + "</div></div>";
        // Only between the two columns: it ends the first Outlook cell and opens the second. The
        // last one is closed by the return below.
        if (c == 0) row += "<!--[if mso]></td><td width=\"300\" valign=\"top\"><![endif]-->";
      }
      return row + "<!--[if mso]></td></tr></table><![endif]--></div>";
    });
  }

  // A receipt in a table of three columns. Every row has to add up to three, by cells or by
  // colspan, or the columns would shift: the title and the steps span 3, the total spans 2 + 1 and
  // an item has three cells.
  std::string transactional(std::size_t target) {
    std::string page = head() + "<body style=\"margin:0;font-family:" + face_ + ";color:#222222\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:24px 0\">"
        "<table width=\"560\" cellpadding=\"0\" cellspacing=\"0\" style=\"border:1px solid #dddddd\">"
        "<tr><td colspan=\"3\" style=\"padding:20px;font-size:22px;font-weight:bold\">Reçu de commande n&deg; " +
        std::to_string(100000 + r_.below(900000)) + "</td></tr>"
        "<tr><td colspan=\"3\" style=\"padding:0 20px 16px 20px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>";
    for (int step = 0; step < 4; ++step) {
      page += std::string("<td width=\"25%\" style=\"padding:4px\"><div style=\"height:6px;background:") +
              (step <= 1 ? std::string(accent_) : std::string("#dddddd")) + "\"></div><div style=\"font-size:12px;padding-top:4px\">" +
              std::array<std::string, 4>{"Commandé", "Expédié", "En route", "Livré"}[static_cast<std::size_t>(step)] + "</div></td>";
    }
    page += "</tr></table></td></tr>"
            "<tr><th align=\"left\" style=\"padding:8px 20px;border-bottom:2px solid #222222\">Article</th>"
            "<th style=\"padding:8px;border-bottom:2px solid #222222\">Qté</th>"
            "<th align=\"right\" style=\"padding:8px 20px;border-bottom:2px solid #222222\">Prix</th></tr>";
    // The total is a random number drawn before any item exists; it is not the sum of the prices.
    const std::string close = "<tr><td colspan=\"2\" align=\"right\" style=\"padding:12px 8px;font-weight:bold\">Total</td>"
                              "<td style=\"padding:12px 20px;font-weight:bold;text-align:end\">" + std::to_string(r_.below(9000)) +
                              ",00 &euro;</td></tr><tr><td colspan=\"3\" style=\"padding:16px 20px;font-size:13px;color:#666666\">" +
                              words(30) + "</td></tr></table></td></tr></table></body></html>";
    return fill(std::move(page), target, close, [&] {
      return "<tr><td style=\"padding:8px 20px;border-bottom:1px solid #eeeeee;font-size:14px\">" + words(3 + r_.below(5), false) +
             "<br><span style=\"color:#888888;font-size:12px\">Réf. " + std::to_string(r_.below(100000)) + "</span></td>"
             "<td align=\"center\" style=\"padding:8px;border-bottom:1px solid #eeeeee\">" + std::to_string(1 + r_.below(5)) +
             "</td><td align=\"right\" style=\"padding:8px 20px;border-bottom:1px solid #eeeeee;white-space:nowrap\">" +
             std::to_string(r_.below(500)) + ",90 &euro;</td></tr>";
    });
  }

  std::string reply(std::size_t target) {
    std::string page = head() + "<body style=\"font-family:" + face_ + ";font-size:14px\"><div dir=\"ltr\">" + words(20) +
                       "<br><br>" + words(8) + "</div><br><div class=\"gmail_quote\"><div dir=\"ltr\" class=\"gmail_attr\">Le lun. 4 janv. 2027 à 10:12, Camille &lt;camille@example.org&gt; a écrit&nbsp;:<br></div>"
                       "<blockquote class=\"gmail_quote\" style=\"margin:0 0 0 .8ex;border-left:1px #ccc solid;padding-left:1ex\">";
    const std::string close = "</blockquote></div></body></html>";
    // Counts the quotes opened by sections, not the one the page opens with. The lambda holds it
    // by reference, so it carries over from one section to the next.
    int depth = 0;
    return fill(std::move(page), target, close, [&] {
      std::string s;
      // At most four quotes are open beyond the first. At depth 4 the draw is skipped, so the
      // depth also steers how far the generator moves.
      if (depth < 4 && r_.chance(20)) {
        ++depth;
        s += "<div>---------- Message transféré ---------<br>De : <b>Dominique</b> &lt;dom@example.net&gt;<br>Date : 3 janv. 2027<br>Objet : " +
             words(4, false) + "<br></div><blockquote type=\"cite\" style=\"margin:0 0 0 .8ex;border-left:2px solid #1010ff;padding-left:1ex\">";
      }
      s += "<div>" + words(15 + r_.below(30)) + "</div>";
      if (r_.chance(30)) s += "<p>" + words(10 + r_.below(10)) + "</p>";
      // The check on depth keeps a section from closing the blockquote opened in `page`, which
      // belongs to `close`. A section that has just opened a quote may close it again here, after
      // its text.
      if (depth > 0 && r_.chance(15)) {
        --depth;
        s += "</blockquote>";
      }
      return s;
    });
  }

  std::string rtl(std::size_t target) {
    // Half of the pages set the direction once on the body; the others leave the body
    // left-to-right and set it on the elements that need it.
    const bool whole = r_.chance(50);
    std::string page = head() + (whole ? "<body dir=\"rtl\" style=\"margin:8px;font-family:" : "<body style=\"margin:8px;font-family:") +
                       face_ + ";font-size:16px\">";
    const std::string close = "</body></html>";
    return fill(std::move(page), target, close, [&] {
      // Drawn once per section, so all the text of a section is in one script.
      const bool hebrew = r_.chance(50);
      auto text = [&](std::size_t n) {
        std::string t = hebrew ? script_words(kHebrew, n, " ", ".") : script_words(kArabic, n, " ", ".");
        // Puts a Latin word and a number between two right-to-left runs, so that the line has to
        // be reordered for display.
        if (r_.chance(40)) t += " Kelvaran " + std::to_string(r_.below(1000)) + " " + (hebrew ? script_words(kHebrew, 3, " ", ".") : script_words(kArabic, 3, " ", "."));
        return t;
      };
      switch (r_.below(5)) {
        case 0: return "<p dir=\"rtl\" style=\"text-align:justify\">" + text(30 + r_.below(20)) + "</p>";
        // Both paragraphs end up at the left edge: the end of a right-to-left line and the start
        // of a left-to-right one are the same side.
        case 1: return "<p dir=\"rtl\" style=\"text-align:end\">" + text(8) + "</p><p dir=\"ltr\" style=\"text-align:start\">" + words(12) + "</p>";
        case 2: return "<table dir=\"rtl\" width=\"600\" align=\"center\" cellpadding=\"8\" cellspacing=\"0\" style=\"border:1px solid #cccccc\"><tr>"
                       "<td width=\"30%\" bgcolor=\"#eef3ff\">" + text(4) + "</td><td>" + text(12) + "</td></tr></table>";
        case 3: return "<div dir=\"rtl\">" + text(15 + r_.below(15)) + "<br>" + text(6) + "</div>";
        // A bare paragraph is used only where the body is right-to-left, so that the direction is
        // inherited; elsewhere it states its own.
        default: return std::string(whole ? "<p>" : "<p dir=\"rtl\">") + text(20 + r_.below(20)) + "</p>";
      }
    });
  }

  // Each section is a heading and a paragraph of unbroken Chinese and Japanese text, with a marked
  // run and emoji in the middle of the line. The pool is joined without separators, so the only
  // spaces are those written here.
  std::string cjk(std::size_t target) {
    std::string page = head() + "<body style=\"margin:0;padding:16px;font-family:sans-serif;font-size:15px;line-height:1.6\">";
    const std::string close = "</body></html>";
    return fill(std::move(page), target, close, [&] {
      std::string h = "<h2 style=\"font-size:20px\">" + std::string(r_.pick(kEmoji)) + " " + script_words(kCjk, 4, "", "") + "</h2>";
      std::string p = "<p>" + script_words(kCjk, 30 + r_.below(40), "", "。") + " <mark>" + script_words(kCjk, 3, "", "") + "</mark> " +
                      std::string(r_.pick(kEmoji)) + script_words(kCjk, 10, "", "！") + "</p>";
      return h + p;
    });
  }

  std::string preformatted(std::size_t target) {
    std::string page = head() + "<body style=\"margin:8px;font-family:" + face_ + "\">";
    const std::string close = "</body></html>";
    return fill(std::move(page), target, close, [&] {
      std::string s;
      switch (r_.below(4)) {
        case 0: {
          s = std::string("<pre") + (r_.chance(50) ? " style=\"tab-size:4\"" : "") + ">";
          for (int l = 0; l < 6; ++l) {
            // The first word is cut to 1 to 7 letters. At the default tab size of 8 the number
            // then always starts at column 8; at a tab size of 4 it starts at column 4 after two
            // letters and at 8 after seven, so the rows no longer line up.
            s += std::string(r_.pick(kLatin)).substr(0, 1 + r_.below(7)) + "\t" + std::to_string(r_.below(1000)) + "\t" +
                 std::string(r_.pick(kLatin)) + "\n";
          }
          return s + "</pre>";
        }
        case 1:
          // The words are in lower case in the source; the capitals come from the style, and the
          // spacing is 1 to 4 pixels.
          return "<h3 style=\"letter-spacing:" + std::to_string(1 + r_.below(4)) + "px;text-transform:uppercase\">" + words(3, false) + "</h3>";
        case 2:
          // Uses both ways to write the property, a number that enlarges and a percentage that
          // shrinks.
          return "<div style=\"zoom:" + std::string(r_.chance(50) ? "1.25" : "80%") + "\"><p>" + words(20) + "</p></div>";
        default:
          return "<p style=\"text-align:" + std::string(r_.chance(50) ? "justify" : "end") + "\">" + words(40) + "</p>";
      }
    });
  }

  std::string page(std::size_t target) {
    switch (family_) {
      case Family::CentredNewsletter: return centred(target);
      case Family::NestedTables: return nested(target);
      case Family::HybridColumns: return hybrid(target);
      case Family::Transactional: return transactional(target);
      case Family::Reply: return reply(target);
      case Family::RightToLeft: return rtl(target);
      case Family::Cjk: return cjk(target);
      case Family::Preformatted: return preformatted(target);
    }
    // Reached only by a value outside the enumeration. Without a default case the compiler can
    // warn when a new family is not handled above.
    return {};
  }

 private:
  Family family_;
  Random r_;
  // A view into the literals of kAccents, which last as long as the program. It has to be made a
  // std::string before it can be joined with +.
  std::string_view accent_;
  std::string face_;
};

}  // namespace

// These names are also keys: they begin the page names, which the differential test uses as file
// names, and that test looks up each family's floor and its family filter by them. A name missing
// from its table gets the floor of 0.90.
const char* family_name(Family f) {
  switch (f) {
    case Family::CentredNewsletter: return "centred";
    case Family::NestedTables: return "nested";
    case Family::HybridColumns: return "hybrid";
    case Family::Transactional: return "transactional";
    case Family::Reply: return "reply";
    case Family::RightToLeft: return "rtl";
    case Family::Cjk: return "cjk";
    case Family::Preformatted: return "pre";
  }
  return "?";
}

GeneratedPage generate_page(Family family, std::size_t target_size, std::uint64_t seed) {
  // The family and the size go into the seed too, so pages of one seed do not all start from the
  // same draws. The arithmetic is unsigned and may wrap.
  Writer w(family, seed * 0x100000001B3ull + static_cast<std::uint64_t>(family) + target_size);
  // For example, the centred family at 300 × 1024 bytes with seed 7 is named centred-300k-7.
  GeneratedPage p{std::string(family_name(family)) + "-" + std::to_string(target_size / 1024) + "k-" + std::to_string(seed),
                  family, target_size, w.page(target_size)};
  return p;
}

// The families change fastest: the first kFamilyCount pages are one of each at the first size, the
// next ones one of each at the second, and after the last size it starts over. One seed is drawn
// per page, in order, so a shorter corpus is the beginning of a longer one of the same seed: the
// 60 pages of the usual test run are the first 60 of the 240.
std::vector<GeneratedPage> generate_corpus(std::uint64_t seed, std::size_t count) {
  Random r(seed);
  std::vector<GeneratedPage> out;
  out.reserve(count);
  constexpr std::size_t kFamilyCount = std::size(kFamilies);
  for (std::size_t i = 0; i < count; ++i) {
    const Family f = kFamilies[i % kFamilyCount];
    const std::size_t size = kSizes[(i / kFamilyCount) % std::size(kSizes)];
    // The remainder keeps the seed in the page's name to five digits at most. It also makes the
    // page reproducible on its own, through generate_page with the family, size and seed its name
    // shows.
    out.push_back(generate_page(f, size, r.next() % 100000));
  }
  return out;
}

}  // namespace kelv::mailview::corpus
