// Reading a subscriber file for an import: the separator, the rows and
// cells (compared with Python's csv module on the fixtures and on many
// generated tables), the header and columns, and the counts of the rows
// left out.
#include "app/lists/subscriber_file.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace kelv::test::lists {

namespace {

using app::lists::SubscriberEntry;
using app::lists::SubscriberImport;
using app::lists::SubscriberTable;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KELV_TEST_DATA")) + "/lists/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows Python's csv module reads from each file with that delimiter.
std::vector<SubscriberTable> python_rows(const std::vector<std::string>& paths, char delimiter) {
  std::string command = "python3 '" KELV_CSV_REFERENCE "' " + std::to_string(int(delimiter));
  for (const auto& p : paths) command += " '" + p + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (pipe && !feof(pipe)) {
    const std::size_t n = fread(buffer, 1, sizeof buffer, pipe);
    out.append(buffer, n);
  }
  EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << out;
  return nlohmann::json::parse(out).get<std::vector<SubscriberTable>>();
}

std::string without_bom(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

TEST(SubscriberFile, FixturesSplitAsPythonsCsvDoes) {
  for (const char* name : {"plain_addresses.txt", "semicolon_export.csv", "tab_export.tsv", "cr_only.csv"}) {
    SCOPED_TRACE(name);
    const std::string text = without_bom(fixture(name));
    const char separator = app::lists::subscriber_file_separator(text);
    const std::string path = std::string(std::getenv("KELV_TEST_DATA")) + "/lists/" + name;
    EXPECT_EQ(app::lists::subscriber_table(text, separator), python_rows({path}, separator).at(0));
  }
}

TEST(SubscriberFile, GeneratedTablesSplitAsPythonsCsvDoes) {
  // Cells mixing the three separators, quotes, line ends and blanks, each
  // written as a spreadsheet would (quoted when it must be, sometimes
  // when it need not); a few rows end in CR only or carry stray quotes.
  TempDir dir;
  std::mt19937 random(20261219);
  const std::string alphabet[] = {"a", "b", "@", ".", " ", ",", ";", "\t", "\"", "\n", "\r\n", "é", "<", ">"};
  for (const char separator : {',', ';', '\t'}) {
    std::vector<std::string> texts, paths;
    for (int file = 0; file < 25; ++file) {
      std::string text;
      const int rows = 1 + static_cast<int>(random() % 12);
      for (int r = 0; r < rows; ++r) {
        const int cells = 1 + static_cast<int>(random() % 5);
        for (int c = 0; c < cells; ++c) {
          std::string cell;
          const int length = static_cast<int>(random() % 7);
          for (int k = 0; k < length; ++k) cell += alphabet[random() % std::size(alphabet)];
          const bool needs_quotes = cell.find_first_of(std::string(1, separator) + "\"\r\n") != std::string::npos;
          if (needs_quotes || random() % 5 == 0) {
            std::string quoted = "\"";
            for (char ch : cell) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            cell = quoted + "\"";
          }
          if (c > 0) text += separator;
          text += cell;
        }
        text += random() % 4 == 0 ? "\r" : random() % 3 == 0 ? "\r\n" : "\n";
      }
      paths.push_back((dir.path() / ("t" + std::to_string(paths.size()) + ".csv")).string());
      std::ofstream(paths.back(), std::ios::binary) << text;
      texts.push_back(std::move(text));
    }
    const auto expected = python_rows(paths, separator);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(app::lists::subscriber_table(texts[i], separator), expected[i]) << nlohmann::json(texts[i]).dump();
  }
}

TEST(SubscriberFile, SeparatorIsTheMostFrequentOfTheFirstFiveLines) {
  struct Case {
    const char* text;
    char expected;
  } cases[] = {
      {"a@b.cd\nc@d.ef\n", ','},
      {"a;b,c\n", ','},              // a tie keeps the comma
      {"a;b;c,d\n", ';'},
      {"a\tb\tc;d;e\n", ';'},        // tab needs strictly more than the winner
      {"a\tb\tc\td;e;f\n", '\t'},
      {"x\nx\nx\nx\nx\na;b;c;d\n", ','},  // the sixth line is not looked at
  };
  for (const auto& c : cases) EXPECT_EQ(app::lists::subscriber_file_separator(c.text), c.expected) << c.text;
}

TEST(SubscriberFile, AddressShape) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"anne@example.org", true},  {"a@b.cd", true},          {"@example.org", false},
      {"anne@example", false},     {"anne@.example", false},  {"anne@example.c", false},
      {"anne@@example.org", false}, {"an ne@example.org", false}, {"anne@exa\xC2\xA0mple.org", false},
      {"an\"ne@example.org", false}, {"anne@example.org;", false}, {"anne(x)@example.org", false},
      {"<anne@example.org>", false}, {"anne@sub.example.org", true}, {"", false},
      // Characters after the full stop, not bytes: one two-byte letter is one.
      {"anne@b.\xC3\xA9", false}, {"anne@b.\xC3\xA9\xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(app::lists::looks_like_address(c.text), c.valid) << c.text;
}

TEST(SubscriberFile, FixturesGiveTheirSubscribersAndReport) {
  struct Case {
    const char* file;
    std::vector<SubscriberEntry> entries;
    std::string email_column;
    std::optional<std::string> name_column;
    std::size_t invalid, duplicates;
  } cases[] = {
      {"plain_addresses.txt",
       {{"alice@example.org", std::nullopt}, {"bob@example.net", std::nullopt}, {"carol@example.com", std::nullopt}},
       "colonne 1", std::nullopt, 1, 1},
      {"semicolon_export.csv",
       {{"marie.dupont@exemple.fr", "Dupont; Marie"},
        {"jean.martin@exemple.fr", "Jean \"Le Grand\" Martin"},
        {"eloise@exemple.fr", "\xC3\x89lo\xC3\xAFse"}},
       "Adresse e-mail", "Nom", 1, 0},
      {"tab_export.tsv", {{"ada@example.org", "Ada Lovelace"}, {"grace@example.org", "Grace Hopper"}}, "E-mail",
       "Full name", 1, 0},
      {"cr_only.csv", {{"one@example.org", "Un"}, {"two@example.org", "Deux, bis"}}, "Courriel principal",
       "pr\xC3\xA9nom", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const SubscriberImport got = app::lists::parse_subscriber_file(fixture(c.file));
    EXPECT_EQ(got.entries, c.entries);
    EXPECT_EQ(got.email_column, c.email_column);
    EXPECT_EQ(got.name_column, c.name_column);
    EXPECT_EQ(got.invalid, c.invalid);
    EXPECT_EQ(got.duplicates, c.duplicates);
  }
}

// An address is lower-cased as a whole, accented capitals included, so the
// same address written in two letter cases is one subscriber.
TEST(SubscriberFile, AddressesAreLowerCasedBeyondAscii) {
  const auto got = app::lists::parse_subscriber_file(
      "\xC3\x89lodie@Exemple.fr\n\xC3\x89LODIE@EXEMPLE.FR\n<J\xC3\x96RG@Beispiel.de>\n");
  EXPECT_EQ(got.entries, (std::vector<SubscriberEntry>{{"\xC3\xA9lodie@exemple.fr", std::nullopt},
                                                       {"j\xC3\xB6rg@beispiel.de", std::nullopt}}));
  EXPECT_EQ(got.duplicates, 1u);
  EXPECT_EQ(got.invalid, 0u);
}

TEST(SubscriberFile, HeadersNamesAndEmptyFiles) {
  // A header the address keywords miss: the column with most addresses,
  // labelled with its header.
  auto by_content = app::lists::parse_subscriber_file("Who,Contact mail\nAnn,ann@example.org\nBen,ben@example.org\n");
  EXPECT_EQ(by_content.email_column, "Contact mail");
  EXPECT_EQ(by_content.name_column, std::nullopt) << "\"who\" is no name header";
  ASSERT_EQ(by_content.entries.size(), 2u);

  // Names: cut to 120 characters (not bytes), blanks give none.
  const std::string long_name(100, 'x');
  auto names = app::lists::parse_subscriber_file("email,name\na@example.org," + long_name + "\xC3\xA9\xC3\xA9" +
                                                 long_name + "\nb@example.org,   \n");
  ASSERT_EQ(names.entries.size(), 2u);
  EXPECT_EQ(names.entries[0].name, long_name + "\xC3\xA9\xC3\xA9" + std::string(18, 'x'));
  EXPECT_EQ(names.entries[1].name, std::nullopt);

  // A header whose address column holds nothing valid, and empty texts.
  for (const char* text : {"", "\xEF\xBB\xBF", "\n\n  \n", "email,name\nnobody,Nemo\n", ";;;\n"}) {
    const auto got = app::lists::parse_subscriber_file(text);
    EXPECT_TRUE(got.entries.empty()) << text;
  }
  EXPECT_EQ(app::lists::parse_subscriber_file("email,name\nnobody,Nemo\n").invalid, 1u);
  EXPECT_EQ(app::lists::parse_subscriber_file("x\ny\n").email_column, "") << "no column holds an address";
}

}  // namespace

}  // namespace kelv::test::lists
