/*
 * Checks the quoting of text for output: the quoting styles, the set of extra characters to
 * escape, the translated quotation marks and the reusable result slots. Most tests quote into a
 * local buffer and compare the bytes and the returned length, which is the full length even when
 * the buffer is too short. Results depend on the process locale, the global options and the
 * message catalogue, so small guard objects set these for one test and put them back at its end.
 * The slot tests also compare pointers, since a slot's buffer is reused by later calls.
 */
#include "support/quote.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/messages.h"

namespace {

// Switches the whole locale for one test and restores the previous one.
struct scoped_locale {
  // Copied into a string before the constructor body runs, because the next setlocale call may
  // overwrite the text that the query returned.
  std::string previous;
  explicit scoped_locale(const char* name) : previous(setlocale(LC_ALL, nullptr)) {
    // A constructor cannot use the fatal assertions, so a missing locale is recorded as a failure
    // and the test goes on in the old one.
    if (setlocale(LC_ALL, name) == nullptr) ADD_FAILURE() << "locale " << name << " missing";
  }
  ~scoped_locale() { setlocale(LC_ALL, previous.c_str()); }
};

// Restores the global options a test changes.
struct scoped_global_options {
  // Taken when the object is created, so the guard has to be declared before the test first
  // changes the global options.
  quote_options saved = global_quote_options;
  ~scoped_global_options() { global_quote_options = saved; }
};

// Passes the length explicitly, so the text may contain null characters. The quoted form has to be
// shorter than 1024 bytes, as the returned count is the length of the whole result and not of the
// part stored.
std::string quoted(const std::string& text, quoting_style style, const quote_options* options) {
  char buffer[1024];
  size_t count = quote_buffer_in_style(buffer, sizeof buffer, text.data(), text.size(), style, options);
  EXPECT_LT(count, sizeof buffer);
  return std::string(buffer, count);
}

// The style set here does not matter to callers that pass a style of their own. Characters are
// marked byte by byte, so a multibyte character in the list marks each of its bytes.
quote_options with_extra(const char* extra) {
  quote_options options = {style_literal, {}};
  for (; *extra != '\0'; extra++) mark_quoted_char(&options, *extra, 1);
  return options;
}

// Input and output are strings with a length, so that a row can contain a null character; the
// extra characters are a plain C string and cannot include one.
struct quote_case {
  const char* locale;
  quoting_style style;
  std::string input;
  const char* extra;
  std::string output;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<quote_case>& quote_cases() {
  static const std::vector<quote_case> cases = {
      {"C", style_literal, "a b", "", "a b"},
      {"C", style_literal, "", "", ""},
      {"C", style_literal, "a\tb\x01\xff", " ", "a\tb\x01\xff"},
      {"C", style_shell, "abc", "", "abc"},
      {"C", style_shell, "a b", "", "'a b'"},
      {"C", style_shell, "it's", "", "'it'\\''s'"},
      {"C", style_shell, "#x", "", "'#x'"},
      {"C", style_shell, "x#y", "", "x#y"},
      {"C", style_shell, "~", "", "'~'"},
      {"C", style_shell, "x~", "", "x~"},
      {"C", style_shell, "", "", ""},
      {"C", style_shell, "a\tb", "", "'a\tb'"},
      {"C", style_shell, "a\nb", "", "'a\nb'"},
      {"C", style_shell, "a\rb", "", "'a\rb'"},
      {"C", style_shell, "a\a\b\v\f\x80\xff", "", "a\a\b\v\f\x80\xff"},
      {"C", style_shell, "a\\b", "", "'a\\b'"},
      {"C", style_shell, "a?", "", "'a?'"},
      {"C", style_shell, "a|b", "", "'a|b'"},
      {"C", style_shell, "x`y", "", "'x`y'"},
      {"C", style_shell, "@%+,-./:=]_{}", " ", "@%+,-./:=]_{}"},
      {"C", style_shell_always, "abc", "", "'abc'"},
      {"C", style_shell_always, "", "", "''"},
      {"C", style_shell_always, "it's", "", "'it'\\''s'"},
      {"C", style_shell_always, "a b\n#", " ", "'a b\n#'"},
      {"C", style_c, "a\"b", "", "\"a\\\"b\""},
      {"C", style_c, "a\\b", "", "\"a\\\\b\""},
      {"C", style_c, "a?\?=b", "", "\"a?\\?=b\""},
      {"C", style_c, "a??x", "", "\"a??x\""},
      {"C", style_c, "??", "", "\"??\""},
      {"C", style_c, "?\?\?/", "", "\"??\\?/\""},
      {"C", style_c, "?\?(?\?)", "", "\"?\\?(?\\?)\""},
      {"C", style_c, "a\nb", "", "\"a\\nb\""},
      {"C", style_c, "\a\b\t\n\v\f\r", "", "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {"C", style_c, "\x01\x7f", "", "\"\\001\\177\""},
      {"C", style_c, std::string("a\0b", 3), "", "\"a\\000b\""},
      {"C", style_c, "\xc3\xa9", "", "\"\\303\\251\""},
      {"C", style_c, "x@y", "@", "\"x\\@y\""},
      {"C", style_c, "a:b", ":", "\"a\\:b\""},
      {"C", style_escape, "a b", "", "a b"},
      {"C", style_escape, "a b", " ", "a\\ b"},
      {"C", style_escape, "'\"", "", "'\""},
      {"C", style_escape, "a?\?=b\n", "", "a?\?=b\\n"},
      {"C", style_escape, "\xff", "", "\\377"},
      {"C", style_locale, "it's", "", "`it\\'s'"},
      {"C", style_locale, "a b\t", " ", "`a\\ b\\t'"},
      {"C", style_clocale, "a\"b", "", "\"a\\\"b\""},
      {"C", style_clocale, "a?\?=b", "", "\"a?\?=b\""},
      {"C", style_clocale, "it's", "", "\"it's\""},
      {"C.UTF-8", style_c, "\xc3\xa9", "", "\"\xc3\xa9\""},
      {"C.UTF-8", style_c, "a\xffz", "", "\"a\\377z\""},
      {"C.UTF-8", style_c, "\xff\xc3\xa9", "", "\"\\377\xc3\xa9\""},
      {"C.UTF-8", style_c, "x\xc3", "", "\"x\\303\""},
      {"C.UTF-8", style_c, "x\xe2\x82", "", "\"x\\342\\202\""},
      {"C.UTF-8", style_c, "\x01\x7f", "", "\"\\001\\177\""},
      {"C.UTF-8", style_c, "x@y", "@", "\"x\\@y\""},
      {"C.UTF-8", style_c, "\xc2\x85", "", "\"\\302\\205\""},
      {"C.UTF-8", style_escape, "\xe2\x80\x9d", "\xe2\x80\x9d", "\xe2\x80\x9d"},
      {"C.UTF-8", style_shell, "\xc3\xa9\xff", "", "\xc3\xa9\xff"},
      {"C.UTF-8", style_shell, "\xc3\xa9 ", "", "'\xc3\xa9 '"},
      {"C.UTF-8", style_literal, "\xff\x01", "", "\xff\x01"},
      {"C.UTF-8", style_locale, "it's", "", "`it\\'s'"},
      {"C.UTF-8", style_clocale, "\xc3\xa9\"", "", "\"\xc3\xa9\\\"\""},
  };
  return cases;
}

TEST(QuoteBuffer, QuotesEveryCaseOfTheTable) {
  for (const quote_case& c : quote_cases()) {
    // Created anew for each row and undone at the end of the loop body, so rows for different
    // locales can be mixed freely.
    scoped_locale locale(c.locale);
    const quote_options options = with_extra(c.extra);
    EXPECT_EQ(quoted(c.input, c.style, &options), c.output)
        << "style " << c.style << " locale " << c.locale << " input " << c.input;
  }
}

TEST(QuoteBuffer, LooksAtNoByteBeyondAnExplicitLength) {
  const quote_options none = {style_literal, {}};
  char buffer[32];
  // The bytes after the length would complete a trigraph and a closing quote.
  EXPECT_EQ(quote_buffer_in_style(buffer, sizeof buffer, "a?\?=", 3, style_c, &none), 5u);
  EXPECT_STREQ(buffer, "\"a?\?\"");
  quote_options marks = {style_locale, {}};
  EXPECT_EQ(quote_buffer_in_style(buffer, sizeof buffer, "ab'", 2, style_locale, &marks), 4u);
  EXPECT_STREQ(buffer, "`ab'");
  // A NUL inside the length is quoted like any other byte and counted.
  EXPECT_EQ(quote_buffer_in_style(nullptr, 0, "a\0b", 3, style_literal, &none), 3u);
  // A null buffer of size 0 only measures. The count is two quotes, a, b and the four bytes of
  // \000, which makes 8.
  EXPECT_EQ(quote_buffer_in_style(nullptr, 0, "a\0b", 3, style_c, &none), 8u);
  // Without an explicit length the text ends at the null character, leaving "a" between two
  // quotes.
  EXPECT_EQ(quote_buffer_in_style(nullptr, 0, "a\0b", text_is_terminated, style_c, &none), 3u);
}

TEST(QuoteBuffer, StopsAtTheTerminatorWhenNoLengthIsGiven) {
  char buffer[32];
  EXPECT_EQ(quote_buffer_in_style(buffer, sizeof buffer, "a b\0c d", text_is_terminated,
                                  style_shell, nullptr),
            5u);
  // The call above returned 5, the three characters before the null and two quotes; the "c d"
  // behind it was not read.
  EXPECT_STREQ(buffer, "'a b'");
}

TEST(QuoteBuffer, UsesTheStyleOfTheRecordAndTheGlobalOneForNull) {
  scoped_global_options restore;
  char buffer[32];
  quote_options options = {style_c, {}};
  EXPECT_EQ(quote_buffer(buffer, sizeof buffer, "a b", text_is_terminated, &options), 5u);
  EXPECT_STREQ(buffer, "\"a b\"");
  global_quote_options = {style_escape, {}};
  // A null record stands for the global options, so this marks b for the next call that passes
  // null.
  mark_quoted_char(nullptr, 'b', 1);
  EXPECT_EQ(quote_buffer(buffer, sizeof buffer, "a b", text_is_terminated, nullptr), 4u);
  // Escape style adds no surrounding quotes; only the marked b gains a backslash, which makes 4
  // bytes.
  EXPECT_STREQ(buffer, "a \\b");
  // The explicit style wins; the null record still supplies the extra characters.
  EXPECT_EQ(quote_buffer_in_style(buffer, sizeof buffer, "ab", text_is_terminated, style_c, nullptr),
            5u);
  EXPECT_STREQ(buffer, "\"a\\b\"");
}

TEST(QuoteBuffer, ExtraCharactersOnlyMatterWithEscapes) {
  // The same set is used with each style below. Literal and the two shell styles have no backslash
  // escapes to apply it with, so a and b come out plain there.
  const quote_options options = with_extra("ab \xe9");
  EXPECT_EQ(quoted("a b", style_literal, &options), "a b");
  EXPECT_EQ(quoted("ab", style_shell, &options), "ab");
  EXPECT_EQ(quoted("ab", style_shell_always, &options), "'ab'");
  EXPECT_EQ(quoted("a b", style_escape, &options), "\\a\\ \\b");
  EXPECT_EQ(quoted("ab", style_locale, &options), "`\\a\\b'");
  scoped_locale locale("C.UTF-8");
  // A byte inside a multibyte character is never escaped for the set.
  EXPECT_EQ(quoted("\xc3\xa9", style_escape, &options), "\xc3\xa9");
}

TEST(QuoteBuffer, ShortBufferKeepsThePrefixWithoutTerminator) {
  char buffer[8];
  // The filler shows which bytes a call left alone.
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(quote_buffer_in_style(buffer, 3, "abc", text_is_terminated, style_shell_always, nullptr),
            5u);
  // Size 3 stores the first three of the five bytes. No room is given up for a terminator, so a
  // result cut short is not a valid C string.
  EXPECT_EQ(std::string(buffer, sizeof buffer), "'ab#####");
  EXPECT_EQ(quote_buffer_in_style(buffer, 6, "abc", text_is_terminated, style_shell_always, nullptr),
            5u);
  // Size 6 is the smallest that also takes the terminator; the byte after it must still be the
  // filler.
  EXPECT_EQ(std::string(buffer, 7), std::string("'abc'\0#", 7));
}

// Every size from 0 to one past the full length: the count never changes,
// nothing lands past size, and what is stored is a prefix of the full result
// (followed by the terminator when there was room for it).
TEST(QuoteBuffer, NeverWritesPastTheGivenSize) {
  // Between them the inputs need quotes, backslashes, trigraph splits, octal escapes and multibyte
  // characters, so the size limit falls at many points inside such sequences.
  const std::vector<std::string> inputs = {
      "", "abc", "a b", "it's", "#~x", "a\"b\\c", "a?\?=b?\?", "tab\there\n", "\x01\x7f\xff",
      "caf\xc3\xa9 \xe2\x80\x9d", "x\xc3", std::string("nul\0in", 6), "a:b@c"};
  const quoting_style styles[] = {style_literal, style_shell,  style_shell_always, style_c,
                                  style_escape,  style_locale, style_clocale};
  const quote_options options = with_extra(" :@");
  // This byte occurs in none of the inputs, so finding it unchanged means that nothing was written
  // there.
  constexpr char guard = '\x5a';
  for (const char* locale_name : {"C", "C.UTF-8"}) {
    scoped_locale locale(locale_name);
    for (quoting_style style : styles) {
      for (const std::string& input : inputs) {
        // Quoted with ample room first, to serve as the reference for all the shorter sizes.
        const std::string full = quoted(input, style, &options);
        for (size_t size = 0; size <= full.size() + 1; size++) {
          // The spare bytes give a write past the limit somewhere to land inside the vector, where
          // the guard check below sees it.
          std::vector<char> buffer(full.size() + 16, guard);
          const size_t count =
              quote_buffer_in_style(buffer.data(), size, input.data(), input.size(), style, &options);
          SCOPED_TRACE("locale " + std::string(locale_name) + " style " + std::to_string(style) +
                       " input " + input + " size " + std::to_string(size));
          ASSERT_EQ(count, full.size());
          const size_t stored = std::min(size, full.size());
          EXPECT_EQ(std::string(buffer.data(), stored), full.substr(0, stored));
          size_t untouched_from = stored;
          // The terminator is stored only when size exceeds the full length. For a result of 5
          // bytes, sizes 0 to 5 give the bare prefix and size 6 adds the null.
          if (size > full.size()) {
            EXPECT_EQ(buffer[full.size()], '\0');
            untouched_from = full.size() + 1;
          }
          for (size_t k = untouched_from; k < buffer.size(); k++) ASSERT_EQ(buffer[k], guard) << k;
        }
        // Measuring with a null buffer has to agree with the count from a real one.
        EXPECT_EQ(quote_buffer_in_style(nullptr, 0, input.data(), input.size(), style, &options),
                  full.size());
      }
    }
  }
}

TEST(QuoteOptions, MarkReturnsThePreviousBitAndTakesTheLowestBitOfOn) {
  quote_options options = {style_c, {}};
  EXPECT_EQ(mark_quoted_char(&options, ':', 1), 0);
  // The set is an array of 32-bit words, one bit per character code. ':' is 58, which is word 58 /
  // 32 = 1 and bit 58 - 32 = 26.
  EXPECT_EQ(options.extra_chars[1], 1u << (':' - 32));
  EXPECT_EQ(mark_quoted_char(&options, ':', 3), 1);
  // The lowest bit of 2 is 0, so this call clears the mark. It still returns 1, the state before
  // the call, and the next call sees 0.
  EXPECT_EQ(mark_quoted_char(&options, ':', 2), 1);
  EXPECT_EQ(mark_quoted_char(&options, ':', 0), 0);
  EXPECT_EQ(mark_quoted_char(&options, '\xff', 1), 0);
  // The code has to be taken as unsigned: 255 gives word 7, bit 31, whereas a signed char would
  // give -1.
  EXPECT_EQ(options.extra_chars[7], 1u << 31);
  EXPECT_EQ(mark_quoted_char(&options, '\0', 1), 0);
  EXPECT_EQ(options.extra_chars[0], 1u);
  // Word 1 is among these, which confirms that the mark for ':' was really cleared.
  for (int word = 1; word < 7; word++) EXPECT_EQ(options.extra_chars[word], 0u);
}

TEST(QuoteOptions, CopyStyleAndChangeWorkOnTheRecordOrTheGlobalOne) {
  scoped_global_options restore;
  quote_options options = {style_shell, {}};
  mark_quoted_char(&options, 'q', 1);
  // The copy is a separate heap block that the caller releases with free; changing its style must
  // leave the source as it was.
  quote_options* copy = copy_quote_options(&options);
  EXPECT_NE(copy, &options);
  // Compares the style and the whole character set at once, so the mark on q has to be copied too.
  EXPECT_EQ(memcmp(copy, &options, sizeof options), 0);
  change_quote_style(copy, style_escape);
  EXPECT_EQ(quote_style_of(copy), style_escape);
  EXPECT_EQ(quote_style_of(&options), style_shell);
  free(copy);

  // From here on null is passed, and each function must act on the global options instead of a
  // record.
  change_quote_style(nullptr, style_clocale);
  EXPECT_EQ(global_quote_options.style, style_clocale);
  EXPECT_EQ(quote_style_of(nullptr), style_clocale);
  EXPECT_EQ(mark_quoted_char(nullptr, 'z', 1), 0);
  quote_options* global_copy = copy_quote_options(nullptr);
  EXPECT_EQ(memcmp(global_copy, &global_quote_options, sizeof options), 0);
  free(global_copy);
}

TEST(TranslatedQuote, WithoutCatalogueGivesTheKeyOrTheDoubleQuoteForClocale) {
  scoped_locale locale("C");
  // Kept in a variable because the next check compares addresses: with no translation the key
  // itself is returned, not a copy.
  const char* grave = "`";
  EXPECT_EQ(translated_quote(grave, style_locale), grave);
  EXPECT_STREQ(translated_quote("'", style_locale), "'");
  EXPECT_STREQ(translated_quote(grave, style_clocale), "\"");
  EXPECT_STREQ(translated_quote("'", style_clocale), "\"");
}

// Appends the four bytes in the byte order of the machine, which the catalogue reader recognises
// from the first word.
void put_word(std::string* out, uint32_t word) { out->append(reinterpret_cast<char*>(&word), 4); }

// Writes a minimal message catalogue (sorted pairs, no hash table).
void write_catalogue(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& pairs) {
  const uint32_t count = static_cast<uint32_t>(pairs.size());
  // The header takes 28 bytes. Two tables follow with 8 bytes for each pair, a length and an
  // offset, and then the texts. With three pairs the translations start at 28 + 24 = 52 and the
  // texts at 76.
  const uint32_t originals = 28;
  const uint32_t translations = originals + 8 * count;
  uint32_t text_at = translations + 8 * count;
  std::string header, tables_original, tables_translated, texts;
  for (const auto& pair : pairs) {
    put_word(&tables_original, static_cast<uint32_t>(pair.first.size()));
    // Offsets count from the start of the file, so the current size of the text block is added to
    // where that block will begin. It must be read before the text is appended.
    put_word(&tables_original, text_at + static_cast<uint32_t>(texts.size()));
    // Each text is followed by a null that its recorded length does not include.
    texts += pair.first + '\0';
  }
  for (const auto& pair : pairs) {
    put_word(&tables_translated, static_cast<uint32_t>(pair.second.size()));
    put_word(&tables_translated, text_at + static_cast<uint32_t>(texts.size()));
    texts += pair.second + '\0';
  }
  // Seven words make up the 28 bytes that the table offsets assume; the last two say that there is
  // no hash table. Lookup is then a binary search, which is why the pairs must arrive sorted by
  // original text.
  for (uint32_t word : {0x950412deu, 0u, count, originals, translations, 0u, 0u})
    put_word(&header, word);
  const std::string whole = header + tables_original + tables_translated + texts;
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(whole.data(), 1, whole.size(), file), whole.size());
  fclose(file);
}

// A catalogue for C.UTF-8 that translates the quotation marks into the
// three-byte typographic quotes, bound to the program's domain for one test.
struct typographic_catalogue {
  // With a null directory the call only reports the current binding. Members are initialised
  // before the constructor body, so this is read before the domain is bound elsewhere.
  std::string previous_dir = bindtextdomain(message_domain, nullptr);
  std::string root;
  std::string file;
  typographic_catalogue() {
    // A writable array, since mkdtemp replaces the X characters in place with the name it created.
    char pattern[] = "/tmp/quote_test.XXXXXX";
    root = mkdtemp(pattern);
    // The library looks for its files under directory, locale name, LC_MESSAGES and domain name,
    // so the directory is named after the locale that the test selects.
    mkdir((root + "/C.UTF-8").c_str(), 0700);
    mkdir((root + "/C.UTF-8/LC_MESSAGES").c_str(), 0700);
    file = root + "/C.UTF-8/LC_MESSAGES/" + message_domain + ".mo";
    // The pairs are written in the order given, so ' (0x27) has to stand before ` (0x60). The
    // Content-Type line names the character set of the translations.
    write_catalogue(file, {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                           {"'", "\xe2\x80\x9d"},
                           {"`", "\xe2\x80\x9c"}});
    bindtextdomain(message_domain, root.c_str());
  }
  // Takes the binding back first, then removes the file and the directories from the inside out,
  // because rmdir accepts only empty ones.
  ~typographic_catalogue() {
    bindtextdomain(message_domain, previous_dir.c_str());
    unlink(file.c_str());
    rmdir((root + "/C.UTF-8/LC_MESSAGES").c_str());
    rmdir((root + "/C.UTF-8").c_str());
    rmdir(root.c_str());
  }
};

TEST(TranslatedQuote, UsesTheCatalogueTranslation) {
  // The plain C locale translates nothing, so another one must be active. Declared first, it is
  // also restored last, after the catalogue is gone.
  scoped_locale locale("C.UTF-8");
  typographic_catalogue catalogue;
  EXPECT_STREQ(translated_quote("`", style_locale), "\xe2\x80\x9c");
  // When a translation exists, the clocale style uses it as well and does not fall back to the
  // double quote.
  EXPECT_STREQ(translated_quote("'", style_clocale), "\xe2\x80\x9d");
  const quote_options none = {style_literal, {}};
  // Each occurrence of the several-byte closing mark gets one backslash.
  EXPECT_EQ(quoted("a\xe2\x80\x9d" "b\xe2\x80\x9d", style_locale, &none),
            "\xe2\x80\x9c" "a\\\xe2\x80\x9d" "b\\\xe2\x80\x9d" "\xe2\x80\x9d");
  // The marks are now the typographic ones, so the plain quotes inside the text do not clash with
  // them and need no backslash.
  EXPECT_EQ(quoted("it's \"x\"", style_clocale, &none),
            "\xe2\x80\x9c" "it's \"x\"" "\xe2\x80\x9d");
  // A partial mark at the end is no closing mark: it is a broken sequence.
  EXPECT_EQ(quoted("a\xe2\x80", style_locale, &none),
            "\xe2\x80\x9c" "a\\342\\200" "\xe2\x80\x9d");
}

// 300 lowercase letters: nothing in them needs escaping, so the quoted length is easy to predict,
// and it is more than 256 bytes.
std::string long_name() {
  std::string name;
  for (int k = 0; k < 300; k++) name += static_cast<char>('a' + k % 26);
  return name;
}

TEST(QuoteSlots, LongNameMovesSlotZeroToALargerBuffer) {
  scoped_global_options restore;
  global_quote_options = {style_shell_always, {}};
  const char* before = quote_default("x");
  EXPECT_STREQ(before, "'x'");
  const std::string name = long_name();
  const char* first = quote_default(name.c_str());
  // Compared before the next call, since another quote through slot 0 would overwrite the text
  // that the pointer refers to.
  EXPECT_EQ(std::string(first), "'" + name + "'");
  // The first short quote used the 256-byte static buffer, too small here.
  EXPECT_NE(first, before);
  // Slot 0 keeps the larger buffer for what follows.
  EXPECT_EQ(quote_default("y"), first);
  EXPECT_STREQ(first, "'y'");
  // The buffer is already large enough for the long name, so quoting it again must not move it.
  EXPECT_EQ(quote_default(name.c_str()), first);
  EXPECT_EQ(std::string(first), "'" + name + "'");
}

TEST(QuoteSlots, NumberedSlotsKeepTheirTextsApart) {
  scoped_global_options restore;
  global_quote_options = {style_shell, {}};
  // Slots are used out of order and with a gap, so asking for slot 3 must also make the ones below
  // it usable.
  const char* zero = quote_default_n(0, "a b");
  const char* three = quote_default_n(3, "c d");
  const char* two = quote_in_style_n(2, style_c, "e\nf");
  const std::string name = long_name();
  // The long name needs a bigger buffer for slot 5. The earlier pointers are checked only after
  // that, to show that they survive the growth.
  const char* five = quote_in_style_n(5, style_escape, name.c_str());
  EXPECT_STREQ(zero, "'a b'");
  EXPECT_STREQ(three, "'c d'");
  EXPECT_STREQ(two, "\"e\\nf\"");
  EXPECT_EQ(std::string(five), name);
  // Reusing slot 3 replaces only its own text; slots 0 and 2 must still read as before.
  EXPECT_STREQ(quote_default_n(3, "g"), "g");
  EXPECT_STREQ(zero, "'a b'");
  EXPECT_STREQ(two, "\"e\\nf\"");
}

TEST(QuoteSlots, MessageQuotingAddsTheColonToTheGlobalOptions) {
  scoped_global_options restore;
  global_quote_options = {style_c, {}};
  EXPECT_STREQ(quote_for_message("a:b"), "\"a\\:b\"");
  // The colon belongs to that one call. Its bit, in word 58 / 32 = 1, must not remain in the
  // global options, and the plain quote that follows shows no backslash.
  EXPECT_EQ(global_quote_options.extra_chars[':' / 32], 0u);
  EXPECT_STREQ(quote_default("a:b"), "\"a:b\"");
  EXPECT_STREQ(quote_with_char("a b", ' '), "\"a\\ b\"");
  global_quote_options = {style_literal, {}};
  // Literal style has no escapes, so the added colon mark has no effect; in the shell case below
  // it is the space that brings the quotes.
  EXPECT_STREQ(quote_for_message("a:b"), "a:b");
  global_quote_options = {style_shell, {}};
  EXPECT_STREQ(quote_for_message("a:b c"), "'a:b c'");
}

TEST(QuoteSlots, KeywordArgumentIgnoresTheGlobalOptions) {
  scoped_global_options restore;
  scoped_locale locale("C");
  global_quote_options = {style_c, {}};
  // If the global options were used, x would come out with a backslash and the marks would be
  // double quotes; the expected text shows neither.
  mark_quoted_char(nullptr, 'x', 1);
  EXPECT_STREQ(quote_keyword_arg(style_locale, "xy's"), "`xy\\'s'");
  EXPECT_STREQ(quote_keyword_arg(style_literal, "x y"), "x y");
}

}  // namespace
