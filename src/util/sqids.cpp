/*
 * Encodes lists of 64-bit numbers as Sqids ids under the default configuration. The shuffled
 * alphabet and the filtered, sorted blocklist are each built once on first use and shared
 * afterwards. sqids_encode_to derives an offset from the numbers, builds the id over an alphabet
 * rotated by that offset, and checks the whole id against the blocklist. A blocked id is cut from
 * `out` and rebuilt with the rotation moved one place further. The other entry points wrap
 * sqids_encode_to and differ only in how they report the case where every attempt is blocked.
 */
#include "util/sqids.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "fault/fault.hpp"

namespace ov::util {

namespace {

constexpr std::string_view kDefaultAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The alphabet has 62 characters. Each number is written in base 61, which leaves one character
// free to separate numbers.
constexpr std::size_t kAlphabetSize = kDefaultAlphabet.size();
using Alphabet = std::array<char, kAlphabetSize>;

// The default blocklist of the Sqids reference implementations, verbatim.
constexpr std::string_view kDefaultBlocklist[] = {
    "0rgasm", "1d10t", "1d1ot", "1di0t", "1diot", "1eccacu10", "1eccacu1o", "1eccacul0",
    "1eccaculo", "1mbec11e", "1mbec1le", "1mbeci1e", "1mbecile", "a11upat0", "a11upato",
    "a1lupat0", "a1lupato", "aand", "ah01e", "ah0le", "aho1e", "ahole", "al1upat0", "al1upato",
    "allupat0", "allupato", "ana1", "ana1e", "anal", "anale", "anus", "arrapat0", "arrapato",
    "arsch", "arse", "ass", "b00b", "b00be", "b01ata", "b0ceta", "b0iata", "b0ob", "b0obe",
    "b0sta", "b1tch", "b1te", "b1tte", "ba1atkar", "balatkar", "bastard0", "bastardo", "batt0na",
    "battona", "bitch", "bite", "bitte", "bo0b", "bo0be", "bo1ata", "boceta", "boiata", "boob",
    "boobe", "bosta", "bran1age", "bran1er", "bran1ette", "bran1eur", "bran1euse", "branlage",
    "branler", "branlette", "branleur", "branleuse", "c0ck", "c0g110ne", "c0g11one", "c0g1i0ne",
    "c0g1ione", "c0gl10ne", "c0gl1one", "c0gli0ne", "c0glione", "c0na", "c0nnard", "c0nnasse",
    "c0nne", "c0u111es", "c0u11les", "c0u1l1es", "c0u1lles", "c0ui11es", "c0ui1les", "c0uil1es",
    "c0uilles", "c11t", "c11t0", "c11to", "c1it", "c1it0", "c1ito", "cabr0n", "cabra0", "cabrao",
    "cabron", "caca", "cacca", "cacete", "cagante", "cagar", "cagare", "cagna", "cara1h0",
    "cara1ho", "caracu10", "caracu1o", "caracul0", "caraculo", "caralh0", "caralho", "cazz0",
    "cazz1mma", "cazzata", "cazzimma", "cazzo", "ch00t1a", "ch00t1ya", "ch00tia", "ch00tiya",
    "ch0d", "ch0ot1a", "ch0ot1ya", "ch0otia", "ch0otiya", "ch1asse", "ch1avata", "ch1er",
    "ch1ng0", "ch1ngadaz0s", "ch1ngadazos", "ch1ngader1ta", "ch1ngaderita", "ch1ngar", "ch1ngo",
    "ch1ngues", "ch1nk", "chatte", "chiasse", "chiavata", "chier", "ching0", "chingadaz0s",
    "chingadazos", "chingader1ta", "chingaderita", "chingar", "chingo", "chingues", "chink",
    "cho0t1a", "cho0t1ya", "cho0tia", "cho0tiya", "chod", "choot1a", "choot1ya", "chootia",
    "chootiya", "cl1t", "cl1t0", "cl1to", "clit", "clit0", "clito", "cock", "cog110ne",
    "cog11one", "cog1i0ne", "cog1ione", "cogl10ne", "cogl1one", "cogli0ne", "coglione", "cona",
    "connard", "connasse", "conne", "cou111es", "cou11les", "cou1l1es", "cou1lles", "coui11es",
    "coui1les", "couil1es", "couilles", "cracker", "crap", "cu10", "cu1att0ne", "cu1attone",
    "cu1er0", "cu1ero", "cu1o", "cul0", "culatt0ne", "culattone", "culer0", "culero", "culo",
    "cum", "cunt", "d11d0", "d11do", "d1ck", "d1ld0", "d1ldo", "damn", "de1ch", "deich", "depp",
    "di1d0", "di1do", "dick", "dild0", "dildo", "dyke", "encu1e", "encule", "enema", "enf01re",
    "enf0ire", "enfo1re", "enfoire", "estup1d0", "estup1do", "estupid0", "estupido", "etr0n",
    "etron", "f0da", "f0der", "f0ttere", "f0tters1", "f0ttersi", "f0tze", "f0utre", "f1ca",
    "f1cker", "f1ga", "fag", "fica", "ficker", "figa", "foda", "foder", "fottere", "fotters1",
    "fottersi", "fotze", "foutre", "fr0c10", "fr0c1o", "fr0ci0", "fr0cio", "fr0sc10", "fr0sc1o",
    "fr0sci0", "fr0scio", "froc10", "froc1o", "froci0", "frocio", "frosc10", "frosc1o", "frosci0",
    "froscio", "fuck", "g00", "g0o", "g0u1ne", "g0uine", "gandu", "go0", "goo", "gou1ne",
    "gouine", "gr0gnasse", "grognasse", "haram1", "harami", "haramzade", "hund1n", "hundin",
    "id10t", "id1ot", "idi0t", "idiot", "imbec11e", "imbec1le", "imbeci1e", "imbecile", "j1zz",
    "jerk", "jizz", "k1ke", "kam1ne", "kamine", "kike", "leccacu10", "leccacu1o", "leccacul0",
    "leccaculo", "m1erda", "m1gn0tta", "m1gnotta", "m1nch1a", "m1nchia", "m1st", "mam0n",
    "mamahuev0", "mamahuevo", "mamon", "masturbat10n", "masturbat1on", "masturbate",
    "masturbati0n", "masturbation", "merd0s0", "merd0so", "merda", "merde", "merdos0", "merdoso",
    "mierda", "mign0tta", "mignotta", "minch1a", "minchia", "mist", "musch1", "muschi", "n1gger",
    "neger", "negr0", "negre", "negro", "nerch1a", "nerchia", "nigger", "orgasm", "p00p", "p011a",
    "p01la", "p0l1a", "p0lla", "p0mp1n0", "p0mp1no", "p0mpin0", "p0mpino", "p0op", "p0rca",
    "p0rn", "p0rra", "p0uff1asse", "p0uffiasse", "p1p1", "p1pi", "p1r1a", "p1rla", "p1sc10",
    "p1sc1o", "p1sci0", "p1scio", "p1sser", "pa11e", "pa1le", "pal1e", "palle", "pane1e1r0",
    "pane1e1ro", "pane1eir0", "pane1eiro", "panele1r0", "panele1ro", "paneleir0", "paneleiro",
    "patakha", "pec0r1na", "pec0rina", "pecor1na", "pecorina", "pen1s", "pendej0", "pendejo",
    "penis", "pip1", "pipi", "pir1a", "pirla", "pisc10", "pisc1o", "pisci0", "piscio", "pisser",
    "po0p", "po11a", "po1la", "pol1a", "polla", "pomp1n0", "pomp1no", "pompin0", "pompino",
    "poop", "porca", "porn", "porra", "pouff1asse", "pouffiasse", "pr1ck", "prick", "pussy",
    "put1za", "puta", "puta1n", "putain", "pute", "putiza", "puttana", "queca", "r0mp1ba11e",
    "r0mp1ba1le", "r0mp1bal1e", "r0mp1balle", "r0mpiba11e", "r0mpiba1le", "r0mpibal1e",
    "r0mpiballe", "rand1", "randi", "rape", "recch10ne", "recch1one", "recchi0ne", "recchione",
    "retard", "romp1ba11e", "romp1ba1le", "romp1bal1e", "romp1balle", "rompiba11e", "rompiba1le",
    "rompibal1e", "rompiballe", "ruff1an0", "ruff1ano", "ruffian0", "ruffiano", "s1ut", "sa10pe",
    "sa1aud", "sa1ope", "sacanagem", "sal0pe", "salaud", "salope", "saugnapf", "sb0rr0ne",
    "sb0rra", "sb0rrone", "sbattere", "sbatters1", "sbattersi", "sborr0ne", "sborra", "sborrone",
    "sc0pare", "sc0pata", "sch1ampe", "sche1se", "sche1sse", "scheise", "scheisse", "schlampe",
    "schwachs1nn1g", "schwachs1nnig", "schwachsinn1g", "schwachsinnig", "schwanz", "scopare",
    "scopata", "sexy", "sh1t", "shit", "slut", "sp0mp1nare", "sp0mpinare", "spomp1nare",
    "spompinare", "str0nz0", "str0nza", "str0nzo", "stronz0", "stronza", "stronzo", "stup1d",
    "stupid", "succh1am1", "succh1ami", "succhiam1", "succhiami", "sucker", "t0pa", "tapette",
    "test1c1e", "test1cle", "testic1e", "testicle", "tette", "topa", "tr01a", "tr0ia", "tr0mbare",
    "tr1ng1er", "tr1ngler", "tring1er", "tringler", "tro1a", "troia", "trombare", "turd", "twat",
    "vaffancu10", "vaffancu1o", "vaffancul0", "vaffanculo", "vag1na", "vagina", "verdammt",
    "verga", "w1chsen", "wank", "wichsen", "x0ch0ta", "x0chota", "xana", "xoch0ta", "xochota",
    "z0cc01a", "z0cc0la", "z0cco1a", "z0ccola", "z1z1", "z1zi", "ziz1", "zizi", "zocc01a",
    "zocc0la", "zocco1a", "zoccola",
};

// Fisher-Yates-like deterministic shuffle of the reference implementation.
void shuffle(Alphabet& chars) {
  // Walks i up from the front and j down from the back, swapping chars[i] with an index derived
  // from both indices and the current character codes. The result depends only on the input order,
  // so it is the same on every run. The partner r can be any index, including one already visited.
  for (std::size_t i = 0, j = kAlphabetSize - 1; j > 0; ++i, --j) {
    const std::size_t r =
        (i * j + static_cast<unsigned char>(chars[i]) + static_cast<unsigned char>(chars[j])) %
        kAlphabetSize;
    std::swap(chars[i], chars[r]);
  }
}

const Alphabet& shuffled_default_alphabet() {
  // Built once on first use. Initialising a static local is thread-safe, so concurrent encoders
  // share one copy.
  static const Alphabet alphabet = [] {
    Alphabet a{};
    std::copy(kDefaultAlphabet.begin(), kDefaultAlphabet.end(), a.begin());
    shuffle(a);
    return a;
  }();
  return alphabet;
}

char to_lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Words sorted for binary search, with the distinct lengths they have.
struct WordSet {
  std::vector<std::string_view> words;
  std::vector<std::size_t> lengths;

  // Records each distinct word length once, so that blocks() tries only lengths that some word
  // has.
  void add(std::string_view w) {
    words.push_back(w);
    if (std::find(lengths.begin(), lengths.end(), w.size()) == lengths.end()) {
      lengths.push_back(w.size());
    }
  }
  // Must run before contains(), because binary_search needs sorted words. blocks() stops at the
  // first length longer than the id, which needs the lengths in ascending order. Duplicate words
  // are dropped here.
  void finish() {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::sort(lengths.begin(), lengths.end());
  }
  bool contains(std::string_view s) const {
    return std::binary_search(words.begin(), words.end(), s);
  }
};

// The blocklist filtered for the default alphabet and split by how a word
// matches: three-letter words match a three-character id exactly; longer
// words with a digit match at the start or the end; other longer words
// match anywhere. Words shorter than three characters or with a character
// outside the (lower-cased) alphabet are dropped.
struct Blocklist {
  WordSet exact;
  WordSet at_ends;
  WordSet anywhere;

  Blocklist() {
    // Words under three characters are skipped, since ids under three characters are never
    // blocked. The remaining words are sorted into the three sets by length and by whether they
    // contain a digit.
    for (std::string_view word : kDefaultBlocklist) {
      // The default words are lower-case already; lower-casing the alphabet
      // leaves [a-z0-9].
      if (word.size() < 3) continue;
      bool usable = true;
      bool has_digit = false;
      for (char c : word) {
        const bool digit = c >= '0' && c <= '9';
        has_digit = has_digit || digit;
        usable = usable && (digit || (c >= 'a' && c <= 'z'));
      }
      // A word with any character outside [a-z0-9] can never occur in a lower-cased id, so it is
      // left out.
      if (!usable) continue;
      if (word.size() == 3) {
        exact.add(word);
      } else if (has_digit) {
        at_ends.add(word);
      } else {
        anywhere.add(word);
      }
    }
    exact.finish();
    at_ends.finish();
    anywhere.finish();
  }

  bool blocks(std::string_view id) const {
    std::array<char, 64> small{};
    std::string large;
    char* lower = small.data();
    // Ids of up to 64 characters are lowered into the stack array. Longer ones go into a heap
    // string, because a list of numbers has no length bound.
    if (id.size() > small.size()) {
      large.resize(id.size());
      lower = large.data();
    }
    for (std::size_t i = 0; i < id.size(); ++i) lower[i] = to_lower_ascii(id[i]);
    const std::string_view s(lower, id.size());

    if (s.size() < 3) return false;
    // An id of three characters matches only the three-letter words, and only exactly. Longer
    // words cannot fit, and shorter ones were dropped.
    if (s.size() == 3) return exact.contains(s);
    // The lengths are ascending, so the first one longer than the id ends the scan. For each
    // length only the prefix and the suffix are looked up: an id of 10 characters and a word of
    // length 5 cost two lookups.
    for (std::size_t len : at_ends.lengths) {
      if (len > s.size()) break;
      if (at_ends.contains(s.substr(0, len)) || at_ends.contains(s.substr(s.size() - len))) {
        return true;
      }
    }
    for (std::size_t len : anywhere.lengths) {
      if (len > s.size()) break;
      // Every window of this length is tried, so an id of n characters costs n - len + 1 lookups
      // per length.
      for (std::size_t start = 0; start + len <= s.size(); ++start) {
        if (anywhere.contains(s.substr(start, len))) return true;
      }
    }
    return false;
  }
};

const Blocklist& default_blocklist() {
  static const Blocklist blocklist;
  return blocklist;
}

// Appends `number` in base 61 over `digits`, most significant digit first.
void append_number(std::string& out, std::uint64_t number, const char* digits, std::size_t base) {
  // 64 bytes are enough, because a 64-bit number has at most 11 digits in base 61 (61^11 exceeds
  // 2^64).
  char buf[64];
  std::size_t n = 0;
  do {
    // Digits come out least significant first and are copied out reversed. For example, 122 in
    // base 61 yields digits 0 then 2, which are written as digits[2] followed by digits[0].
    buf[n++] = digits[number % base];
    number /= base;
  } while (number != 0);
  while (n > 0) out += buf[--n];
}

}  // namespace

bool sqids_encode_to(std::string& out, std::span<const std::uint64_t> numbers) {
  // An empty list appends nothing and counts as success, and it returns before either static table
  // is built.
  if (numbers.empty()) return true;
  const Alphabet& base_alphabet = shuffled_default_alphabet();
  const Blocklist& blocklist = default_blocklist();
  // `start` marks where this id begins. Only the appended part is checked, and a blocked attempt
  // is cut back without touching what `out` held before.
  const std::size_t start = out.size();

  // All arithmetic on the offset is reduced modulo the alphabet size as it
  // goes, which equals the reference's unbounded sum taken modulo at the end.
  std::size_t offset = numbers.size() % kAlphabetSize;
  // Each number adds the code of its character in the shuffled alphabet plus its index. For the
  // list [5], the offset is (1 + code of base_alphabet[5] + 0) mod 62.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto c = static_cast<unsigned char>(base_alphabet[numbers[i] % kAlphabetSize]);
    offset = (offset + c + i % kAlphabetSize) % kAlphabetSize;
  }

  // At most 63 attempts are made, and each one rotates the alphabet one place further than the one
  // before.
  for (std::size_t increment = 0; increment <= kAlphabetSize; ++increment) {
    const std::size_t shift = (offset + increment) % kAlphabetSize;
    Alphabet alphabet{};
    const auto pivot = base_alphabet.begin() + static_cast<std::ptrdiff_t>(shift);
    // The rotated alphabet starts at base_alphabet[shift], so the prefix character records the
    // shift.
    std::rotate_copy(base_alphabet.begin(), pivot, base_alphabet.end(), alphabet.begin());
    out += alphabet[0];  // prefix
    // After the reversal, alphabet[0] is the rotation's last character and serves as the
    // separator, and alphabet[1..61] are the digits. The prefix character now sits at the end and
    // serves as a digit.
    std::reverse(alphabet.begin(), alphabet.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      append_number(out, numbers[i], alphabet.data() + 1, kAlphabetSize - 1);
      if (i + 1 < numbers.size()) {
        out += alphabet[0];  // separator
        // Each separator reshuffles the alphabet, so the next number gets a different separator
        // and digit order. There is no shuffle after the last number.
        shuffle(alphabet);
      }
    }
    // The whole id, prefix included, is checked against the blocklist. On a match the attempt is
    // erased and the next increment is tried.
    if (!blocklist.blocks(std::string_view(out).substr(start))) return true;
    out.resize(start);
  }
  // Every attempt was blocked, and `out` is back to the length it had on entry.
  return false;
}

std::optional<std::string> try_sqids_encode(std::span<const std::uint64_t> numbers) {
  std::string out;
  if (!sqids_encode_to(out, numbers)) return std::nullopt;
  return out;
}

std::string sqids_encode(std::span<const std::uint64_t> numbers) {
  std::string out;
  // The fault carries the same text that callers of try_sqids_encode report for this case.
  if (!sqids_encode_to(out, numbers)) fault(std::string(kSqidsMaxAttemptsMessage));
  return out;
}

std::string sqids_encode_one(std::uint64_t number) {
  // The span points at the parameter itself, which lives until sqids_encode returns, and that is
  // as long as the span is used.
  return sqids_encode(std::span<const std::uint64_t>(&number, 1));
}

}  // namespace ov::util
