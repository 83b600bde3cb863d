// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/quote.h"
#include <cstring>
#include "support/alloc.h"
quote_options global_quote_options = {style_literal, {}};
quote_options* copy_quote_options(const quote_options* o) { auto* c = static_cast<quote_options*>(alloc_or_die(sizeof(quote_options))); *c = o ? *o : global_quote_options; return c; }
quoting_style quote_style_of(const quote_options* o) { return (o ? o : &global_quote_options)->style; }
void change_quote_style(quote_options* o, quoting_style s) { (o ? o : &global_quote_options)->style = s; }
int mark_quoted_char(quote_options*, char, int) { return 0; }
size_t quote_buffer_in_style(char* b, size_t size, const char* t, size_t len, quoting_style, const quote_options*) {
  if (len == text_is_terminated) len = strlen(t);
  for (size_t i = 0; i < len && i < size; i++) b[i] = t[i];
  if (len < size) b[len] = 0;
  return len;
}
size_t quote_buffer(char* b, size_t size, const char* t, size_t len, const quote_options* o) { return quote_buffer_in_style(b, size, t, len, quote_style_of(o), o); }
const char* translated_quote(const char* key, quoting_style) { return key; }
char* quote_into_slot(int, const char* t, const quote_options*) { return const_cast<char*>(t); }
char* quote_default_n(int s, const char* t) { return quote_into_slot(s, t, nullptr); }
char* quote_default(const char* t) { return quote_into_slot(0, t, nullptr); }
char* quote_in_style_n(int s, quoting_style, const char* t) { return quote_into_slot(s, t, nullptr); }
char* quote_keyword_arg(quoting_style, const char* t) { return quote_into_slot(0, t, nullptr); }
char* quote_with_char(const char* t, char) { return quote_into_slot(0, t, nullptr); }
char* quote_for_message(const char* t) { return quote_into_slot(0, t, nullptr); }
