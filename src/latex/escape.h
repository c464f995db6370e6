// LaTeX escaping of document text, byte by byte with a table for ASCII and a
// character map for everything pdflatex cannot read as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/diagnostics.h"

namespace skelvor {

enum class EscapeMode {
    text,  // body text, headings, cells, captions
    math,  // inside a formula
    body,  // as text, and tabs and line ends of the document become blanks
};

// Blank, tab, line feed and carriage return: the bytes body text writes as
// a blank.
constexpr bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where escaping counts what it could not write, and what the document's
// preamble sets up beyond the fixed packages.
struct EscapeContext {
    Diagnostics* diagnostics = nullptr;
    // The body stands in a CJK environment (CJKutf8, font gbsn): the
    // characters of cjk_character() are written as they are.
    bool cjk = false;
    // The preamble declares T2A and babel loads russian: each stretch of
    // the letters of cyrillic_character() is written as it is, as Russian.
    bool cyrillic = false;
    // T1 is the text's encoding: the letters of t1_letter() are written as
    // they are, and " ~ ^ _ print as themselves.
    bool t1 = false;
    // The preamble declares LGR and babel loads greek: each stretch of the
    // letters of greek_character() is written as it is, as Greek.
    bool greek = false;
    // The preamble declares T5 and babel loads vietnamese: each stretch of
    // words that hold letters of vietnamese_character() is written as it
    // is, as Vietnamese.
    bool vietnamese = false;
    // The preamble loads cjhebrew: each stretch of the letters of
    // hebrew_character() is written in its transliteration, right to left.
    bool hebrew = false;
    // The preamble declares LAE and LFE and babel loads arabic and farsi
    // (arabi): each stretch of the letters of arabic_character() is written
    // as it is in \textAR{} or, when it holds a letter only Persian
    // writes, \textFR{}, joined and right to left.
    bool arabic = false;
    // The text stands in a group that sets it word by word (ulem's
    // underline and strike-through), which cannot hold a language's or a
    // script's group: each word of such a stretch is boxed on its own.
    bool word_boxes = false;
    // Russian is the main language: Cyrillic is written as it is, without
    // a stretch of its own.
    bool main_cyrillic = false;
    // The writer opens the stretches of Cyrillic and Greek around the text
    // (see script_pieces()): their letters are written as they are.
    bool scripts_outside = false;
    // No babel language's shorthand makes " a command (their shorthands
    // are off): under T1 it is written as typed.
    bool quote_typed = false;
};

// The Cyrillic letters inputenc reads once the T2A font encoding is
// declared (Russian, Ukrainian, Belarusian, Bulgarian, Serbian,
// Macedonian and more).
bool cyrillic_character(char32_t cp);

// Latin letters with diacritics (and the other letters of Latin-1 and
// Latin Extended) that inputenc reads once T1 is declared.
bool t1_letter(char32_t cp);
// Those of them that the fixed preamble's OT1 fonts do not set as a glyph
// of their own: letters with diacritics, thorn, eth, eng. Text holding
// one makes T1 the text's encoding.
bool accented_latin(char32_t cp);
// The characters whose glyphs the text takes from T1: those letters, and
// the guillemets, which OT1 has no glyph for.
bool t1_character(char32_t cp);

// The letters of Vietnamese that T1 lacks and T5 has (ơ ư ĩ ũ and the
// letters with two diacritics).
bool vietnamese_character(char32_t cp);
// The letters T5 sets: ASCII letters, Vietnamese vowels with their
// diacritics, đ.
bool t5_letter(char32_t cp);

// Greek letters, monotonic and polytonic, that inputenc reads once LGR is
// declared.
bool greek_character(char32_t cp);

// The Hebrew letters (U+05D0 to U+05EA) cjhebrew sets; points and
// cantillation marks are not among them.
bool hebrew_character(char32_t cp);

// The letters, vowel marks and punctuation of Arabic and Persian that
// arabi reads from UTF-8 (U+060C to U+06D5 less the digits, which it would
// set right to left, and the forms it has no glyph for).
bool arabic_character(char32_t cp);

// The script of a piece of text, for the language of its stretch.
enum class Script : std::uint8_t {
    neutral,   // nothing but blanks, digits and signs
    latin,     // any other letters
    cyrillic,  // Cyrillic letters, where the preamble declares T2A
    greek,     // Greek letters, where the preamble declares LGR
};

// A run of text parted where its letters change script: the signs,
// digits and blanks between two letters go with the letters before them.
// Calls `piece(text, script)` for each, in order.
template <typename Piece>
void script_pieces(std::string_view text, const EscapeContext& context, Piece&& piece);

// Where a stretch of text in another language opens; a brace closes it.
inline constexpr std::string_view kRussianOpen = "\\foreignlanguage{russian}{";
inline constexpr std::string_view kGreekOpen = "\\foreignlanguage{greek}{";
inline constexpr std::string_view kVietnameseOpen = "\\foreignlanguage{vietnamese}{";

// Chinese and Japanese characters the CJK font sets: CJK punctuation,
// kana, the unified ideographs, compatibility and full-width forms.
bool cjk_character(char32_t cp);

// Appends `text` escaped for LaTeX to `out`; counts characters with no
// LaTeX form, and letters set on a dotless i or j, in the context's
// diagnostics when given.
void escape_into(std::string& out, std::string_view text, EscapeMode mode = EscapeMode::text,
                 const EscapeContext& context = {});
std::string escaped(std::string_view text, EscapeMode mode = EscapeMode::text);

// A link's address as the first argument of \href or \url, so that the
// PDF's link holds exactly `target`: `#`, `%` and `&` take a backslash and a
// backslash is `\\` (hyperref's forms), `^^` is kept from TeX's reading of
// it as a character code; blanks, control characters and braces that do
// not pair are percent-encoded (a brace that does not pair would end the
// argument). Characters outside ASCII stay as they are unless
// `ascii_only` (in a CJK environment, whose active characters hyperref
// cannot read): then their UTF-8 bytes are percent-encoded, as a browser
// sends them.
std::string link_target(std::string_view target, bool ascii_only);

// `text` as a string hyperref writes into the PDF (a document property
// such as pdftitle), inside braces: the PDF holds exactly `text`, with its
// blanks, tabs and line ends as single blanks. TeX's special characters take
// hyperref's commands (\#, \textasciitilde{}, ...), pairs that TeX or
// hyperref would join (--, ?`) are kept apart, characters outside ASCII are
// \unichar{"XXXX}, which reads the same in every input encoding and in a
// CJK environment; control characters and bytes that are not UTF-8 are
// dropped. At most `limit` bytes of `text` are read.
std::string pdf_string(std::string_view text, std::size_t limit = 4096);

// PDF readers read the glyphs of letters set on a dotless i or j (í, ï, ĵ,
// ...) as ı and ȷ unless the document maps them to i and j: this line
// does that and belongs before the end of a document that writes them.
inline constexpr std::string_view kDotlessLettersReadBack =
    "\\pdfglyphtounicode{dotlessi}{0069}\\pdfglyphtounicode{dotlessj}{006A}\\pdfgentounicode=1\n";

// arabi's Arabic font (ae_AlMohanad) names its glyphs behinitial,
// lamwithalefisolated and the like, which PDF readers do not know: this
// line maps each to its letters and belongs before the end of a document
// that writes Arabic. (Its Persian font's names are known ones.)
inline constexpr std::string_view kArabicLettersReadBack =
    "\\pdfglyphtounicode{alefisolated}{0627}"
    "\\pdfglyphtounicode{alefwithhamzaaboveisolated}{0623}"
    "\\pdfglyphtounicode{alefwithhamzaabovefinal}{0623}"
    "\\pdfglyphtounicode{alefwithhamzabelowisolated}{0625}"
    "\\pdfglyphtounicode{alefwithhamzabelowfinal}{0625}"
    "\\pdfglyphtounicode{alefwithmaddaaboveisolated}{0622}"
    "\\pdfglyphtounicode{alefwithmaddaabovefinal}{0622}"
    "\\pdfglyphtounicode{behinitial}{0628}"
    "\\pdfglyphtounicode{behfinal}{0628}"
    "\\pdfglyphtounicode{behisolated}{0628}"
    "\\pdfglyphtounicode{tehinitial}{062A}"
    "\\pdfglyphtounicode{tehfinal}{062A}"
    "\\pdfglyphtounicode{tehisolated}{062A}"
    "\\pdfglyphtounicode{thehinitial}{062B}"
    "\\pdfglyphtounicode{thehmedial}{062B}"
    "\\pdfglyphtounicode{thehfinal}{062B}"
    "\\pdfglyphtounicode{thehisolated}{062B}"
    "\\pdfglyphtounicode{jeeminitial}{062C}"
    "\\pdfglyphtounicode{jeemmedial}{062C}"
    "\\pdfglyphtounicode{jeemfinal}{062C}"
    "\\pdfglyphtounicode{jeemisolated}{062C}"
    "\\pdfglyphtounicode{hahinitial}{062D}"
    "\\pdfglyphtounicode{hahmedial}{062D}"
    "\\pdfglyphtounicode{hahfinal}{062D}"
    "\\pdfglyphtounicode{hahisolated}{062D}"
    "\\pdfglyphtounicode{khahinitial}{062E}"
    "\\pdfglyphtounicode{khahmedial}{062E}"
    "\\pdfglyphtounicode{khahfinal}{062E}"
    "\\pdfglyphtounicode{khahisolated}{062E}"
    "\\pdfglyphtounicode{dal}{062F}"
    "\\pdfglyphtounicode{sukun}{0652}"
    "\\pdfglyphtounicode{arabicpercentsign}{066A}"
    "\\pdfglyphtounicode{arabicfivepointedstar}{066D}"
    "\\pdfglyphtounicode{arabiccomma}{060C}"
    "\\pdfglyphtounicode{arabicindicdigitzero}{0660}"
    "\\pdfglyphtounicode{arabicindicdigitone}{0661}"
    "\\pdfglyphtounicode{arabicindicdigittwo}{0662}"
    "\\pdfglyphtounicode{arabicindicdigitthree}{0663}"
    "\\pdfglyphtounicode{arabicindicdigitfour}{0664}"
    "\\pdfglyphtounicode{arabicindicdigitfive}{0665}"
    "\\pdfglyphtounicode{arabicindicdigitsix}{0666}"
    "\\pdfglyphtounicode{arabicindicdigitseven}{0667}"
    "\\pdfglyphtounicode{arabicindicdigiteight}{0668}"
    "\\pdfglyphtounicode{arabicindicdigitnine}{0669}"
    "\\pdfglyphtounicode{arabicsemicolon}{061B}"
    "\\pdfglyphtounicode{arabicquestionmark}{061F}"
    "\\pdfglyphtounicode{thalfinal}{0630}"
    "\\pdfglyphtounicode{aleffinal}{0627}"
    "\\pdfglyphtounicode{rehisolated}{0631}"
    "\\pdfglyphtounicode{zainisolated}{0632}"
    "\\pdfglyphtounicode{seeninitial}{0633}"
    "\\pdfglyphtounicode{seenfinal}{0633}"
    "\\pdfglyphtounicode{yehmedial}{064A}"
    "\\pdfglyphtounicode{sheeninitial}{0634}"
    "\\pdfglyphtounicode{sheenmedial}{0634}"
    "\\pdfglyphtounicode{sheenfinal}{0634}"
    "\\pdfglyphtounicode{sheenisolated}{0634}"
    "\\pdfglyphtounicode{sadmedial}{0635}"
    "\\pdfglyphtounicode{sadfinal}{0635}"
    "\\pdfglyphtounicode{sadisolated}{0635}"
    "\\pdfglyphtounicode{dadinitial}{0636}"
    "\\pdfglyphtounicode{dadmedial}{0636}"
    "\\pdfglyphtounicode{tehmarbutafinal}{0629}"
    "\\pdfglyphtounicode{wawfinal}{0648}"
    "\\pdfglyphtounicode{tahinitial}{0637}"
    "\\pdfglyphtounicode{tahmedial}{0637}"
    "\\pdfglyphtounicode{tahfinal}{0637}"
    "\\pdfglyphtounicode{alefmaksurafinal}{0649}"
    "\\pdfglyphtounicode{zahinitial}{0638}"
    "\\pdfglyphtounicode{zahmedial}{0638}"
    "\\pdfglyphtounicode{zahfinal}{0638}"
    "\\pdfglyphtounicode{zahisolated}{0638}"
    "\\pdfglyphtounicode{ainmedial}{0639}"
    "\\pdfglyphtounicode{fathah}{064E}"
    "\\pdfglyphtounicode{behmedial}{0628}"
    "\\pdfglyphtounicode{dalfinal}{062F}"
    "\\pdfglyphtounicode{fehmedial}{0641}"
    "\\pdfglyphtounicode{hehmedial}{0647}"
    "\\pdfglyphtounicode{kasrah}{0650}"
    "\\pdfglyphtounicode{kafmedial}{0643}"
    "\\pdfglyphtounicode{lammedial}{0644}"
    "\\pdfglyphtounicode{meemmedial}{0645}"
    "\\pdfglyphtounicode{noonmedial}{0646}"
    "\\pdfglyphtounicode{pehmedial}{067E}"
    "\\pdfglyphtounicode{qafmedial}{0642}"
    "\\pdfglyphtounicode{rehfinal}{0631}"
    "\\pdfglyphtounicode{seenmedial}{0633}"
    "\\pdfglyphtounicode{tehmedial}{062A}"
    "\\pdfglyphtounicode{dammah}{064F}"
    "\\pdfglyphtounicode{seenisolated}{0633}"
    "\\pdfglyphtounicode{zainfinal}{0632}"
    "\\pdfglyphtounicode{dadfinal}{0636}"
    "\\pdfglyphtounicode{dadisolated}{0636}"
    "\\pdfglyphtounicode{sadinitial}{0635}"
    "\\pdfglyphtounicode{aininitial}{0639}"
    "\\pdfglyphtounicode{ainfinal}{0639}"
    "\\pdfglyphtounicode{ainisolated}{0639}"
    "\\pdfglyphtounicode{ghaininitial}{063A}"
    "\\pdfglyphtounicode{ghainmedial}{063A}"
    "\\pdfglyphtounicode{ghainfinal}{063A}"
    "\\pdfglyphtounicode{ghainisolated}{063A}"
    "\\pdfglyphtounicode{fehinitial}{0641}"
    "\\pdfglyphtounicode{fehfinal}{0641}"
    "\\pdfglyphtounicode{fehisolated}{0641}"
    "\\pdfglyphtounicode{qafinitial}{0642}"
    "\\pdfglyphtounicode{qaffinal}{0642}"
    "\\pdfglyphtounicode{qafisolated}{0642}"
    "\\pdfglyphtounicode{kafinitial}{0643}"
    "\\pdfglyphtounicode{arabickaffinal}{0643}"
    "\\pdfglyphtounicode{kafisolated}{0643}"
    "\\pdfglyphtounicode{laminitial}{0644}"
    "\\pdfglyphtounicode{lamfinal}{0644}"
    "\\pdfglyphtounicode{lamisolated}{0644}"
    "\\pdfglyphtounicode{meeminitial}{0645}"
    "\\pdfglyphtounicode{meemfinal}{0645}"
    "\\pdfglyphtounicode{meemisolated}{0645}"
    "\\pdfglyphtounicode{nooninitial}{0646}"
    "\\pdfglyphtounicode{noonfinal}{0646}"
    "\\pdfglyphtounicode{noonisolated}{0646}"
    "\\pdfglyphtounicode{hehinitial}{0647}"
    "\\pdfglyphtounicode{hehfinal}{0647}"
    "\\pdfglyphtounicode{hehisolated}{0647}"
    "\\pdfglyphtounicode{wawisolated}{0648}"
    "\\pdfglyphtounicode{wawwithhamzaabovefinal}{0624}"
    "\\pdfglyphtounicode{wawwithhamzaaboveisolated}{0624}"
    "\\pdfglyphtounicode{yehinitial}{064A}"
    "\\pdfglyphtounicode{yehfinal}{064A}"
    "\\pdfglyphtounicode{yehisolated}{064A}"
    "\\pdfglyphtounicode{tahisolated}{0637}"
    "\\pdfglyphtounicode{alefmaksuraisolated}{0649}"
    "\\pdfglyphtounicode{tehmarbutaisolated}{0629}"
    "\\pdfglyphtounicode{lamwithaleffinal}{0644 0627}"
    "\\pdfglyphtounicode{lamwithalefisolated}{0644 0627}"
    "\\pdfglyphtounicode{lamwithalefhamzaabovefinal}{0644 0623}"
    "\\pdfglyphtounicode{lamwithalefhamzaaboveisolatedd}{0644 0623}"
    "\\pdfglyphtounicode{lamwithalefhamzabelowfinal}{0644 0625}"
    "\\pdfglyphtounicode{lamwithalefhamzabelowisolated}{0644 0625}"
    "\\pdfglyphtounicode{lamwithalefmaddaabovefinal}{0644 0622}"
    "\\pdfglyphtounicode{lamwithalefmaddaaboveisolatedd}{0644 0622}"
    "\\pdfglyphtounicode{yehwithhamzaaboveinitial}{0626}"
    "\\pdfglyphtounicode{yehwithhamzaabovemedial}{0626}"
    "\\pdfglyphtounicode{yehwithhamzaabovefinal}{0626}"
    "\\pdfglyphtounicode{yehwithhamzaaboveisolated}{0626}"
    "\\pdfglyphtounicode{hamzaisolated}{0621}"
    "\\pdfglyphtounicode{fathatan}{064B}"
    "\\pdfglyphtounicode{dammatan}{064C}"
    "\\pdfglyphtounicode{kasratan}{064D}"
    "\\pdfglyphtounicode{shaddah}{0651}"
    "\\pdfglyphtounicode{thalisolated}{0630}"
    "\\pdfglyphtounicode{tatweel}{0640}"
    "\\pdfglyphtounicode{exclam}{0021}"
    "\\pdfglyphtounicode{numbersign}{0023}"
    "\\pdfglyphtounicode{dollar}{0024}"
    "\\pdfglyphtounicode{ampersand}{0026}"
    "\\pdfglyphtounicode{quotesingle}{0027}"
    "\\pdfglyphtounicode{parenleft}{0028}"
    "\\pdfglyphtounicode{parenright}{0029}"
    "\\pdfglyphtounicode{quotedbl}{0022}"
    "\\pdfglyphtounicode{hyphenminus}{002D}"
    "\\pdfglyphtounicode{period}{002E}"
    "\\pdfglyphtounicode{backslash}{005C}"
    "\\pdfglyphtounicode{colon}{003A}"
    "\\pdfglyphtounicode{guillemotleft}{00AB}"
    "\\pdfglyphtounicode{guillemotright}{00BB}"
    "\\pdfgentounicode=1\n";

// cjhebrew's font names its glyphs alef ... tav, and its final forms
// kaffinal and the like, which PDF readers do not know: this line maps
// each to its letter and belongs before the end of a document that
// writes Hebrew.
inline constexpr std::string_view kHebrewLettersReadBack =
    "\\pdfglyphtounicode{alef}{05D0}\\pdfglyphtounicode{bet}{05D1}"
    "\\pdfglyphtounicode{gimel}{05D2}\\pdfglyphtounicode{dalet}{05D3}"
    "\\pdfglyphtounicode{he}{05D4}\\pdfglyphtounicode{vav}{05D5}"
    "\\pdfglyphtounicode{zayin}{05D6}\\pdfglyphtounicode{het}{05D7}"
    "\\pdfglyphtounicode{tet}{05D8}\\pdfglyphtounicode{yod}{05D9}"
    "\\pdfglyphtounicode{kaffinal}{05DA}\\pdfglyphtounicode{kaf}{05DB}"
    "\\pdfglyphtounicode{lamed}{05DC}\\pdfglyphtounicode{memfinal}{05DD}"
    "\\pdfglyphtounicode{mem}{05DE}\\pdfglyphtounicode{nunfinal}{05DF}"
    "\\pdfglyphtounicode{nun}{05E0}\\pdfglyphtounicode{samekh}{05E1}"
    "\\pdfglyphtounicode{ayin}{05E2}\\pdfglyphtounicode{pefinal}{05E3}"
    "\\pdfglyphtounicode{pe}{05E4}\\pdfglyphtounicode{tsadifinal}{05E5}"
    "\\pdfglyphtounicode{tsadi}{05E6}\\pdfglyphtounicode{qof}{05E7}"
    "\\pdfglyphtounicode{resh}{05E8}\\pdfglyphtounicode{shin}{05E9}"
    "\\pdfglyphtounicode{tav}{05EA}\\pdfgentounicode=1\n";

// Whether a Greek stretch sets the ASCII byte `c` as it stands: blanks,
// digits and the signs LGR keeps (it sets ; ? ' as other signs, and has
// no glyph for others).
constexpr bool greek_keeps(char c) {
    return c == ' ' || (c >= '0' && c <= '9') || c == ',' || c == '.' || c == ':' || c == '!' || c == '(' || c == ')' ||
           c == '-';
}

template <typename Piece>
void script_pieces(std::string_view text, const EscapeContext& context, Piece&& piece) {
    std::size_t start = 0;
    Script script = Script::neutral;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        Script here = Script::neutral;
        if (b < 0x80) {
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) here = Script::latin;
        } else {
            char32_t cp = 0;
            len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (i + len > text.size()) len = text.size() - i;
            cp = b >= 0xF0 ? b & 0x07 : b >= 0xE0 ? b & 0x0F : b >= 0xC0 ? b & 0x1F : b;
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            if (context.greek && greek_character(cp)) {
                here = Script::greek;
            } else if (context.cyrillic && cyrillic_character(cp)) {
                here = Script::cyrillic;
            } else if (!(cp >= 0x2000 && cp <= 0x206F) && cp != 0xA0 && cp != 0xAB && cp != 0xBB) {
                here = Script::latin;
            }
        }
        if (here != Script::neutral && here != script) {
            if (i > start) piece(text.substr(start, i - start), script);
            start = i;
            script = here;
        }
        i += len;
    }
    if (i > start) piece(text.substr(start), script);
}

}  // namespace skelvor
