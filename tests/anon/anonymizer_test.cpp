// The anonymiser: what each pattern hides, reserved terms, numbering, reveal,
// and refusal when a search would run away.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "anon/anonymizer.hpp"

namespace quilo::anon {
namespace {

// One row of a table test: the input and the exact text apply must return. A row with two equal
// strings states that nothing is hidden.
struct PatternCase {
  const char* text;
  const char* expected;
};

TEST(Anonymizer, EachPatternHidesItsKindOfValue) {
  // The dot that ends a sentence stays outside the placeholder, as in "[IBAN_1].", while the "IT"
  // of a VAT number and a title such as "Sig.ra" go inside it. The lower-case "giulia verdi" row
  // expects a name without capitals to be left alone.
  const PatternCase cases[] = {
      {"scrivi a mario.rossi@example.it oggi", "scrivi a [EMAIL_1] oggi"},
      {"MAIL: UFFICIO@EXAMPLE.COM", "MAIL: [EMAIL_1]"},
      {"IBAN IT60X0542811101000000123456.", "IBAN [IBAN_1]."},
      {"CF RSSMRA85T10A562S.", "CF [CF_1]."},
      {"partita iva 01234567890", "partita iva [PIVA_1]"},
      {"P.IVA IT 01234567890", "P.IVA [PIVA_1]"},
      {"chiama il 333 1234567", "chiama il [TELEFONO_1]"},
      {"ufficio 02.1234.5678", "ufficio [TELEFONO_1]"},
      {"abito in Via Garibaldi 12", "abito in [INDIRIZZO_1]"},
      {"sede in Piazza San Marco, 1A.", "sede in [INDIRIZZO_1]."},
      {"fornitore Rossi Costruzioni S.p.A. dal 2020", "fornitore [AZIENDA_1]. dal 2020"},
      {"la Sig.ra Bianchi ha firmato", "la [PERSONA_1] ha firmato"},
      {"parla con Giulia Verdi domani", "parla con [PERSONA_1] domani"},
      {"parla con giulia verdi domani", "parla con giulia verdi domani"},
      {"niente di sensibile qui", "niente di sensibile qui"},
  };
  for (const auto& [text, expected] : cases) {
    // A new Anonymizer for each row restarts the numbering. With a shared one the second e-mail
    // row would get "[EMAIL_2]".
    Anonymizer anonymizer({});
    auto out = anonymizer.apply(text);
    // Must be an ASSERT: the lines below dereference the result, which holds no text after a
    // failure.
    ASSERT_TRUE(out) << text;
    EXPECT_EQ(*out, expected) << text;
    EXPECT_EQ(anonymizer.reveal(*out), text) << text;
  }
}

// Word characters are letters, marks, decimal digits and connector
// punctuation only: a value followed by "¹", "½" or "Ⅱ" (numbers, not decimal
// digits) still ends at a word boundary and is hidden.
TEST(Anonymizer, OtherNumbersAfterAValueAreNoPartOfTheWord) {
  // U+00B9, U+00BD, U+00B2 and U+2161 stay untouched after the placeholder. U+0663, an
  // Arabic-Indic digit, and U+00E9 lengthen the word instead, so the last two rows expect their
  // input back unchanged.
  const PatternCase cases[] = {
      {"Paolo Bianchi\u00b9 ha firmato", "[PERSONA_1]\u00b9 ha firmato"},
      {"Dott. Marco Neri\u00bd", "[PERSONA_1]\u00bd"},
      {"scrivi a mario.rossi@example.it\u00b2", "scrivi a [EMAIL_1]\u00b2"},
      {"chiama il 333 1234567\u2161", "chiama il [TELEFONO_1]\u2161"},
      {"CF RSSMRA85T10A562S\u00b9", "CF [CF_1]\u00b9"},
      {"partita iva 01234567890\u00bd", "partita iva [PIVA_1]\u00bd"},
      {"abito in Via Garibaldi 12\u2161", "abito in [INDIRIZZO_1]\u2161"},
      // Letters, marks and decimal digits of other scripts stay word characters.
      {"Paolo Bianchi\u0663 ha firmato", "Paolo Bianchi\u0663 ha firmato"},
      {"partita iva 01234567890\u00e9", "partita iva 01234567890\u00e9"},
  };
  for (const auto& [text, expected] : cases) {
    Anonymizer anonymizer({});
    auto out = anonymizer.apply(text);
    ASSERT_TRUE(out) << text;
    EXPECT_EQ(*out, expected) << text;
    EXPECT_EQ(anonymizer.reveal(*out), text) << text;
  }
}

// A pattern's match never takes part of a placeholder made earlier: the
// company before a VAT number written close to it once took the "[" of
// "[PIVA_1]", leaving "[AZIENDA_1]PIVA_1]" that nothing could reveal.
TEST(Anonymizer, APatternNeverCutsIntoAnEarlierPlaceholder) {
  // The company's final dot touches the number in both rows and must survive between the two
  // placeholders: "Edilnord S.r.l", the dot and the number together give the input back.
  const PatternCase cases[] = {
      {"Edilnord S.r.l.01234567890", "[AZIENDA_1].[PIVA_1]"},
      {"Rossi Costruzioni S.p.A.01234567890, fine", "[AZIENDA_1].[PIVA_1], fine"},
  };
  for (const auto& [text, expected] : cases) {
    Anonymizer anonymizer({});
    auto out = anonymizer.apply(text);
    ASSERT_TRUE(out) << text;
    EXPECT_EQ(*out, expected) << text;
    EXPECT_EQ(anonymizer.reveal(*out), std::string(text)) << text;
  }
}

TEST(Anonymizer, ASentenceWithManyKindsKeepsPunctuationOutsideThePlaceholders) {
  Anonymizer anonymizer({});
  auto out = anonymizer.apply(
      "Il Dott. Marco Bianchi, Via Roma 10, tel. +39 333 1234567, lavora per Edilnord S.r.l., P.IVA "
      "IT01234567890.");
  ASSERT_TRUE(out);
  // "Dott." and "+39" are hidden with their values, while "tel." and "P.IVA" stay. Each label
  // occurs once, so every number is 1.
  EXPECT_EQ(*out,
            "Il [PERSONA_1], [INDIRIZZO_1], tel. [TELEFONO_1], lavora per [AZIENDA_1]., P.IVA [PIVA_1].");
  // Entries pair the original value with its placeholder, so the search projects on the second
  // member. The stored value must lack the final dot: that dot is still in the text, and reveal
  // would otherwise double it.
  auto company = std::ranges::find(anonymizer.entries(), std::string("[AZIENDA_1]"),
                                   &std::pair<std::string, std::string>::second);
  ASSERT_NE(company, anonymizer.entries().end());
  EXPECT_EQ(company->first, "Edilnord S.r.l");
}

TEST(Anonymizer, PlaceholdersAreNumberedPerLabel) {
  Anonymizer anonymizer({});
  auto out = anonymizer.apply("Luca Neri e Anna Maria Rossi, cell 347 7654321");
  ASSERT_TRUE(out);
  // The two people count up in the order they appear, and the phone starts again at 1 because each
  // label has its own counter. The three words "Anna Maria Rossi" make one person.
  EXPECT_EQ(*out, "[PERSONA_1] e [PERSONA_2], cell [TELEFONO_1]");
}

TEST(Anonymizer, TheSameValueInAnotherCaseGetsOnePlaceholder) {
  Anonymizer anonymizer({});
  auto out = anonymizer.apply("Info@Example.com oppure info@example.com");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "[EMAIL_1] oppure [EMAIL_1]");
  // Both spellings share one entry, which keeps the first one seen, so the second address comes
  // back with the capitals of the first.
  EXPECT_EQ(anonymizer.reveal(*out), "Info@Example.com oppure Info@Example.com");
}

TEST(Anonymizer, ReservedTermsAreFilteredAndOrderedLongestFirst) {
  Anonymizer anonymizer({"  ab  ", "Aurora", "Progetto Aurora", "àèì"});
  // The term with two characters left after trimming is dropped, and the three-letter "àèì" is
  // kept. Longest first lets "Progetto Aurora" be hidden whole, before "Aurora" could match inside
  // it.
  EXPECT_EQ(anonymizer.terms(), (std::vector<std::string>{"Progetto Aurora", "Aurora", "àèì"}));
  auto out = anonymizer.apply("Progetto Aurora e aurora.");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "[RISERVATO_1] e [RISERVATO_2].");
  // A reserved term comes back in the spelling it was given as a term, so the text's "aurora"
  // returns as "Aurora".
  EXPECT_EQ(anonymizer.reveal(*out), "Progetto Aurora e Aurora.");
}

TEST(Anonymizer, ReservedTermsMatchInsideWordsAndWithAccentsIgnoringCase) {
  Anonymizer anonymizer({"Àlfa", "Edilnord S.r.l."});
  auto out = anonymizer.apply("progettoÀLFA e àlfa, poi edilnord s.r.l. chiude");
  ASSERT_TRUE(out);
  // Numbers follow the order of the terms, not of the text: "Edilnord S.r.l." is the longer term
  // and takes 1, although it appears last.
  EXPECT_EQ(*out, "progetto[RISERVATO_2] e [RISERVATO_2], poi [RISERVATO_1]. chiude");
  EXPECT_EQ(anonymizer.reveal("[RISERVATO_1]"), "Edilnord S.r.l");
  // The final dot stays in the text, so nothing of it is lost on the way back.
  EXPECT_EQ(anonymizer.reveal(*out), "progettoÀlfa e Àlfa, poi Edilnord S.r.l. chiude");
}

TEST(Anonymizer, ReservedTermsNeverCutIntoAPlaceholder) {
  struct Case {
    std::vector<std::string> terms;
    const char* text;
    const char* expected;
  };
  // In each row the longer term is replaced first, and its placeholder then contains the other
  // term: "[RISERVATO_1]" holds both "RISERVATO" and "ATO_1]". Only the free word "riservato" may
  // still be replaced.
  const Case cases[] = {
      {{"Aurora Srl", "RISERVATO"}, "Aurora Srl e riservato", "[RISERVATO_1] e [RISERVATO_2]"},
      {{"Progetto", "ATO_1]"}, "Progetto", "[RISERVATO_1]"},
  };
  for (const auto& [terms, text, expected] : cases) {
    Anonymizer anonymizer(terms);
    auto out = anonymizer.apply(text);
    ASSERT_TRUE(out) << text;
    EXPECT_EQ(*out, expected) << text;
    // Compared with the revealed expectation and not with the input, since "riservato" comes back
    // in the term's capitals.
    EXPECT_EQ(anonymizer.reveal(*out), anonymizer.reveal(expected)) << text;
  }
}

TEST(Anonymizer, PlaceholdersStayStableAcrossTexts) {
  // One Anonymizer serves both texts here, so the address seen in the first keeps its number in
  // the second and only the new one gets 2.
  Anonymizer anonymizer({});
  auto first = anonymizer.apply("scrivi a a@b.it");
  auto second = anonymizer.apply("oggetto per a@b.it e c@d.it");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, "scrivi a [EMAIL_1]");
  EXPECT_EQ(*second, "oggetto per [EMAIL_1] e [EMAIL_2]");
  // Placeholders may come back repeated and in another order; one that was never handed out stays
  // as it is.
  EXPECT_EQ(anonymizer.reveal("[EMAIL_2] [EMAIL_1] [EMAIL_2] [PERSONA_9]"),
            "c@d.it a@b.it c@d.it [PERSONA_9]");
}

TEST(Anonymizer, TokenNormalisesAndReusesAcrossLabels) {
  Anonymizer anonymizer({});
  EXPECT_EQ(anonymizer.token("PERSONA", "  Mario Rossi.,  "), "[PERSONA_1]");
  // The value is already known in another case, so its first placeholder is reused despite the new
  // label. That uses up no RISERVATO number, and "Altro" still gets 1.
  EXPECT_EQ(anonymizer.token("RISERVATO", "mario rossi"), "[PERSONA_1]");
  EXPECT_EQ(anonymizer.token("RISERVATO", "Altro"), "[RISERVATO_1]");
  EXPECT_EQ(normalise(" x.,;: "), "x");
}

TEST(Anonymizer, ARunawaySearchFailsInsteadOfSendingTheText) {
  // An address keyword followed by a long capitalised run: the nested
  // optional separators make the address pattern try very many splits.
  std::string text = "Via ";
  for (int i = 0; i < 400; ++i) text += "Ab";
  text += " fine";
  Anonymizer anonymizer({});
  auto started = std::chrono::steady_clock::now();
  auto out = anonymizer.apply(text);
  // The search must end in an error that carries no text, so a caller has nothing half hidden to
  // pass on.
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), anonymize_limit_text);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
}  // namespace quilo::anon
