// Swaps sensitive values in a text for numbered placeholders and can swap them back. The user's
// terms are searched first, then a fixed table of patterns, each over the text as the previous
// step left it. Both ask the same token function for placeholders, and its list of value and
// placeholder pairs is what revealing reads, so the object that hid a text must be the one to
// reveal it. The width macro has to be defined before pcre2.h is included, since it selects the
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "anon/anonymizer.hpp"

#include <pcre2.h>

#include <algorithm>

#include "anon/pattern.hpp"
#include "anon/white_space.hpp"
#include "percent/utf8.hpp"

namespace quilo::anon {

namespace {

const char* const first_names =
    "Alessandro Alessandra Alberto Alessio Andrea Angelo Angela Anna Antonio Antonella Arianna Beatrice "
    "Benedetta Carlo Carla Caterina Chiara Claudio Claudia Cristian Cristina Daniele Daniela Davide Debora "
    "Diego Domenico Elena Elisa Elisabetta Emanuele Enrico Enrica Fabio Fabrizio Federico Federica Filippo "
    "Francesco Francesca Franco Gabriele Gabriella Giacomo Gianluca Giorgio Giorgia Giovanni Giovanna Giulio "
    "Giulia Giuseppe Giuseppina Giuliano Ilaria Irene Jessica Laura Leonardo Lorenzo Luca Lucia Luigi Luisa "
    "Manuel Marco Marta Maria Mario Marina Martina Massimo Matteo Mattia Maurizio Michele Michela Monica "
    "Nicola Nicoletta Paolo Paola Pietro Raffaele Riccardo Roberto Roberta Rosa Salvatore Sara Serena Silvia "
    "Simone Simona Stefano Stefania Tommaso Valentina Valerio Vincenzo Viviana Teresa Tiziana Ugo Vittorio "
    "Veronica";

// Joins the names with "|" inside one group. The white space required after the group makes a name
// match only as a whole word, so "Carlo" does not match in "Carlotta". One capitalised word must
// follow and a second may.
std::string first_name_pattern() {
  std::string alternatives;
  std::string_view rest = first_names;
  while (!rest.empty()) {
    auto space = rest.find(' ');
    if (!alternatives.empty()) alternatives += '|';
    alternatives += rest.substr(0, space);
    // The last name has no space after it, so the rest becomes empty and the loop ends.
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return "\\b(?:" + alternatives + ")\\s+[A-ZÀ-Ü][a-zà-ÿ']+(?:\\s[A-ZÀ-Ü][a-zà-ÿ']+)?\\b";
}

// The dialect's word characters are letters, marks, decimal digits and
// connector punctuation. PCRE2's UCP "\w" also takes every other number
// ("¹", "½", "Ⅱ"), so a name followed by one had no boundary and went out
// unhidden: "\w", "\W" and "\b" are spelt out before compiling.
constexpr std::string_view word_class = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";

// Walks the pattern once, tracking whether it is inside a bracketed class, because the same escape
// needs another spelling there.
std::string with_word_classes(std::string_view pattern) {
  const std::string word = "[" + std::string(word_class) + "]";
  const std::string non_word = "[^" + std::string(word_class) + "]";
  // A boundary has a word character on exactly one side, hence the two lookaround branches.
  // Neither consumes text.
  const std::string boundary = "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      if (next == 'w') {
        // Inside a class the bare properties are added without brackets: "[\w']" becomes
        // "[\p{L}\p{M}\p{Nd}\p{Pc}']".
        out += in_class ? std::string(word_class) : word;
      } else if (next == 'W' && !in_class) {
        out += non_word;
      } else if (next == 'b' && !in_class) {
        out += boundary;
      } else {
        // Other escapes are copied as a pair, so an escaped bracket never opens or closes a class.
        out += c;
        out += next;
      }
      continue;
    }
    if (c == '[' && !in_class) {
      in_class = true;
      out += c;
      // A "]" right after "[" or "[^" is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ']' && in_class) in_class = false;
    out += c;
  }
  return out;
}

struct LabelledPattern {
  // Points at a string literal from the table, so it stays valid for the whole process.
  const char* label;
  std::unique_ptr<Pattern> pattern;
};

// Compiled once per process, then only read.
const std::vector<LabelledPattern>& patterns() {
  static const std::vector<LabelledPattern> compiled = [] {
    // Row order decides who gets a value that fits two patterns: "03012345678" suits both PIVA and
    // TELEFONO, and PIVA takes it because it runs earlier.
    const std::pair<const char*, std::string> table[] = {
        {"EMAIL", R"((?i)\b[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}\b)"},
        {"IBAN", R"((?i)\b[A-Z]{2}\d{2}(?:\s?[A-Z0-9]){11,30}\b)"},
        {"CF", R"((?i)\b[A-Z]{6}\d{2}[A-Z]\d{2}[A-Z]\d{3}[A-Z]\b)"},
        {"PIVA", R"((?i)\b(?:IT\s?)?\d{11}\b)"},
        {"TELEFONO", R"((?:\+39[\s.]?)?\b(?:3\d{2}|0\d{1,3})[\s.]?\d{3,4}[\s.]?\d{3,4}\b)"},
        {"INDIRIZZO",
         R"(\b(?:Via|Viale|Piazza|Piazzale|Corso|Vicolo|Largo|Strada|Contrada)\s+(?:[A-ZÀ-Ü][\wÀ-ÿ'.]*\s?){1,4},?\s*\d{1,4}[A-Za-z]?\b)"},
        {"AZIENDA",
         R"(\b(?:[A-ZÀ-Ü][\wÀ-ÿ&'.-]*\s){1,4}(?:S\.?r\.?l\.?s?|S\.?p\.?A\.?|S\.?n\.?c\.?|S\.?a\.?s\.?|S\.?c\.?a\.?r\.?l\.?|Soc\.\s?Coop\.?)(?:\W|$))"},
        {"PERSONA",
         R"(\b(?:Sig\.(?:ra)?|Dott\.(?:ssa)?|Ing\.|Avv\.|Geom\.|Arch\.|Rag\.|Prof\.(?:ssa)?)\s+[A-ZÀ-Ü][a-zà-ÿ']+(?:\s[A-ZÀ-Ü][a-zà-ÿ']+)?)"},
        {"PERSONA", first_name_pattern()},
    };
    std::vector<LabelledPattern> out;
    for (const auto& [label, pattern] : table)
      out.push_back({label, std::make_unique<Pattern>(with_word_classes(pattern), 0)});
    return out;
  }();
  return compiled;
}

// Folds ASCII letters only, so "È" and "è" count as different values.
bool same_value(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

// The searched text must not be empty, or the search would never advance. Placeholders always hold
// at least their brackets.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

// Spans are half-open, so two that merely touch, such as 0 to 3 and 3 to 5, do not overlap.
bool overlaps(const Span& a, const Span& b) { return a.begin < b.end && b.begin < a.end; }

// Where the placeholders made so far stand in `text`.
std::vector<Span> placeholder_spans(std::string_view text,
                                    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<Span> spans;
  for (const auto& entry : entries) {
    const auto& placeholder = entry.second;
    for (auto at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, at + 1)) {
      spans.push_back({at, at + placeholder.size()});
    }
  }
  return spans;
}

// Replaces the spans (in order, not overlapping) of `text` by `with`.
std::string replace_spans(std::string_view text, const std::vector<Span>& spans, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (const auto& span : spans) {
    // The length is unsigned, so a span that began before the previous one ended would make it
    // wrap.
    out.append(text.substr(from, span.begin - from));
    out.append(with);
    from = span.end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::string normalise(std::string_view value) {
  auto text = trim_white_space(value);
  while (!text.empty() &&
         (text.back() == ',' || text.back() == '.' || text.back() == ';' || text.back() == ':')) {
    text.pop_back();
  }
  return trim_white_space(text);
}

Anonymizer::Anonymizer(const std::vector<std::string>& terms) {
  for (const auto& term : terms) {
    auto trimmed = trim_white_space(term);
    // Length is counted in code points here, so accented letters count once, while the sort below
    // compares bytes.
    if (percent::decode_code_points(trimmed).size() < 3) continue;
    terms_.push_back(std::move(trimmed));
  }
  // Longest first, so that "Edilnord Milano" is hidden whole before "Edilnord" alone could split
  // it.
  std::ranges::stable_sort(terms_, [](const auto& a, const auto& b) { return a.size() > b.size(); });
  // Built after the sort because apply pairs terms and patterns by index. The literal option makes
  // dots and brackets in a term match themselves.
  for (const auto& term : terms_)
    term_patterns_.push_back(std::make_unique<Pattern>(term, PCRE2_LITERAL | PCRE2_CASELESS));
  patterns();
}

// Defined here, where Pattern is complete: the header only declares it, and destroying a
// unique_ptr needs the full type.
Anonymizer::~Anonymizer() = default;
Anonymizer::Anonymizer(Anonymizer&&) noexcept = default;
Anonymizer& Anonymizer::operator=(Anonymizer&&) noexcept = default;

std::string Anonymizer::token(std::string_view label, std::string_view value) {
  auto real = normalise(value);
  // The label plays no part in the lookup: a value first hidden as RISERVATO keeps that
  // placeholder when a pattern finds it later.
  for (const auto& [known, placeholder] : entries_) {
    if (same_value(known, real)) return placeholder;
  }
  // Each label has its own counter, starting at 1. Both PERSONA rows share one, so their numbers
  // never clash.
  auto count = ++counters_[std::string(label)];
  auto placeholder = "[" + std::string(label) + "_" + std::to_string(count) + "]";
  entries_.emplace_back(std::move(real), placeholder);
  return placeholder;
}

Result<std::string> Anonymizer::apply(std::string_view text) {
  std::string work(text);

  for (std::size_t i = 0; i < terms_.size(); ++i) {
    auto matches = term_patterns_[i]->all(work);
    // Placeholders already made stay in the list after a failure, so a later call on this object
    // goes on from them.
    if (!matches) return fail(anonymize_limit_text);
    // A term such as "RISERVATO" or "TO_1]" must not cut into a placeholder
    // already in the text: that would leave the real value unrevealable.
    const auto placeholders = placeholder_spans(work, entries_);
    std::vector<Span> kept;
    for (const auto& match : *matches) {
      if (std::ranges::none_of(placeholders, [&](const Span& p) { return overlaps(match, p); }))
        kept.push_back(match);
    }
    // Leaving before token is called means a term that is not in the text uses up no number.
    if (kept.empty()) continue;
    // The placeholder stands for the normalised term, so a term that ends in
    // punctuation ("Edilnord S.r.l.") keeps that ending in the text: revealing
    // gives back every character that was there.
    const auto real = normalise(terms_[i]);
    // A term made of punctuation alone, such as "...", normalises to nothing.
    if (real.empty()) continue;
    const auto dropped = terms_[i].size() - real.size();
    // Cutting only at the end is enough, because the constructor already trimmed the front.
    // "Edilnord S.r.l." loses one byte, its last dot.
    for (auto& span : kept) span.end -= dropped;
    work = replace_spans(work, kept, token("RISERVATO", real));
  }

  for (const auto& [label, pattern] : patterns()) {
    auto matches = pattern->all(work);
    if (!matches) return fail(anonymize_limit_text);
    // The same rule for the patterns' values: a match that runs into a
    // placeholder ("S.r.l.[PIVA_1]") ends where the placeholder begins.
    const auto placeholders = placeholder_spans(work, entries_);
    // Values are copied out because each replacement below rewrites the text and makes the match
    // offsets stale.
    std::vector<std::string> values;
    for (auto match : *matches) {
      for (const auto& p : placeholders) {
        if (overlaps(match, p)) match.end = std::min(match.end, p.begin);
      }
      // A match that began inside a placeholder now ends before it starts, and is dropped.
      if (match.end <= match.begin) continue;
      values.push_back(work.substr(match.begin, match.end - match.begin));
    }
    for (const auto& value : values) {
      if (value.starts_with('[')) continue;
      auto real = normalise(value);
      if (real.size() < 3) continue;
      std::vector<Span> occurrences;
      // Recomputed for each value, since the previous replacement moved the placeholders and may
      // have added new ones.
      const auto now = placeholder_spans(work, entries_);
      for (auto at = work.find(real); at != std::string::npos; at = work.find(real, at + real.size())) {
        const Span occurrence{at, at + real.size()};
        if (std::ranges::none_of(now, [&](const Span& p) { return overlaps(occurrence, p); }))
          occurrences.push_back(occurrence);
      }
      // When a value was matched twice, the first round replaced both places. The second finds no
      // occurrence, gets the same placeholder and leaves the text as it is.
      const auto placeholder = token(label, real);
      work = replace_spans(work, occurrences, placeholder);
    }
  }
  return work;
}

std::string Anonymizer::reveal(std::string_view text) const {
  std::string out(text);
  // The closing bracket keeps "[PERSONA_1]" from matching inside "[PERSONA_10]". Placeholders this
  // object did not make are left alone.
  for (const auto& [real, placeholder] : entries_) out = replace_all(out, placeholder, real);
  return out;
}

}  // namespace quilo::anon
