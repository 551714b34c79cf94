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

std::string first_name_pattern() {
  std::string alternatives;
  std::string_view rest = first_names;
  while (!rest.empty()) {
    auto space = rest.find(' ');
    if (!alternatives.empty()) alternatives += '|';
    alternatives += rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return "\\b(?:" + alternatives + ")\\s+[A-ZÀ-Ü][a-zà-ÿ']+(?:\\s[A-ZÀ-Ü][a-zà-ÿ']+)?\\b";
}

struct LabelledPattern {
  const char* label;
  std::unique_ptr<Pattern> pattern;
};

// Compiled once per process, then only read.
const std::vector<LabelledPattern>& patterns() {
  static const std::vector<LabelledPattern> compiled = [] {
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
    for (const auto& [label, pattern] : table) out.push_back({label, std::make_unique<Pattern>(pattern, 0)});
    return out;
  }();
  return compiled;
}

bool same_value(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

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
    if (percent::decode_code_points(trimmed).size() < 3) continue;
    terms_.push_back(std::move(trimmed));
  }
  std::ranges::stable_sort(terms_, [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& term : terms_)
    term_patterns_.push_back(std::make_unique<Pattern>(term, PCRE2_LITERAL | PCRE2_CASELESS));
  patterns();
}

Anonymizer::~Anonymizer() = default;
Anonymizer::Anonymizer(Anonymizer&&) noexcept = default;
Anonymizer& Anonymizer::operator=(Anonymizer&&) noexcept = default;

std::string Anonymizer::token(std::string_view label, std::string_view value) {
  auto real = normalise(value);
  for (const auto& [known, placeholder] : entries_) {
    if (same_value(known, real)) return placeholder;
  }
  auto count = ++counters_[std::string(label)];
  auto placeholder = "[" + std::string(label) + "_" + std::to_string(count) + "]";
  entries_.emplace_back(std::move(real), placeholder);
  return placeholder;
}

Result<std::string> Anonymizer::apply(std::string_view text) {
  std::string work(text);

  for (std::size_t i = 0; i < terms_.size(); ++i) {
    auto matches = term_patterns_[i]->all(work);
    if (!matches) return fail(anonymize_limit_text);
    // A term such as "RISERVATO" or "TO_1]" must not cut into a placeholder
    // already in the text: that would leave the real value unrevealable.
    std::vector<Span> placeholders;
    for (const auto& entry : entries_) {
      const auto& placeholder = entry.second;
      for (auto at = work.find(placeholder); at != std::string::npos; at = work.find(placeholder, at + 1)) {
        placeholders.push_back({at, at + placeholder.size()});
      }
    }
    std::vector<Span> kept;
    for (const auto& match : *matches) {
      auto overlaps = [&](const Span& p) { return match.begin < p.end && p.begin < match.end; };
      if (std::ranges::none_of(placeholders, overlaps)) kept.push_back(match);
    }
    if (kept.empty()) continue;
    auto placeholder = token("RISERVATO", terms_[i]);
    std::string next;
    std::size_t from = 0;
    for (const auto& match : kept) {
      next.append(work, from, match.begin - from);
      next.append(placeholder);
      from = match.end;
    }
    next.append(work, from);
    work = std::move(next);
  }

  for (const auto& [label, pattern] : patterns()) {
    auto matches = pattern->all(work);
    if (!matches) return fail(anonymize_limit_text);
    std::vector<std::string> values;
    for (const auto& match : *matches) values.push_back(work.substr(match.begin, match.end - match.begin));
    for (const auto& value : values) {
      if (value.starts_with('[')) continue;
      auto real = normalise(value);
      if (real.size() < 3) continue;
      work = replace_all(work, real, token(label, real));
    }
  }
  return work;
}

std::string Anonymizer::reveal(std::string_view text) const {
  std::string out(text);
  for (const auto& [real, placeholder] : entries_) out = replace_all(out, placeholder, real);
  return out;
}

}  // namespace quilo::anon
