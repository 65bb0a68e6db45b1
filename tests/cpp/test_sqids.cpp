/*
 * Checks the sqids encoder against reference ids. Each entry in kCases maps a list of 64-bit
 * numbers to one expected id, covering single values, powers of two and their neighbours, values
 * altered by the blocklist and multi-element lists. The same ids are reached through sqids_encode,
 * try_sqids_encode, sqids_encode_one and the appending sqids_encode_to, so all of them must agree.
 * Two checksum tests cover far more inputs than the table: they chain the ids of a million single
 * values and of 90000 pairs through FNV-1a 64, so one differing id anywhere in those ranges shows
 * as a different final hash.
 */
#include "util/sqids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::util {
namespace {

// One reference pair: the input list and the id it must encode to.
struct SqidsCase {
  std::vector<std::uint64_t> numbers;
  // A C string lets the whole table be a constant aggregate; the empty list maps to the empty id.
  const char* id;
};

// Generated with the PyPI package `sqids` 0.5.2 (default configuration). Its
// encode() refuses values above 2^63 - 1, so values beyond that were encoded
// through its internal __encode_numbers, which runs the same algorithm on
// Python's unbounded integers. Contents: 0..100, 15582..15584 (15583 is the
// first value the blocklist changes), every value below 200000 whose id the
// blocklist changes, 2^k - 1, 2^k, 2^k + 1 for k = 1..63, edge values, random
// 64-bit values and multi-element lists.
const SqidsCase kCases[] = {
    // clang-format off
    {{0u}, "bM"},
    {{1u}, "Uk"},
    {{2u}, "gb"},
    {{3u}, "Ef"},
    {{4u}, "Vq"},
    {{5u}, "uw"},
    {{6u}, "OI"},
    {{7u}, "AX"},
    {{8u}, "p6"},
    {{9u}, "nJ"},
    {{10u}, "98"},
    {{11u}, "xh"},
    {{12u}, "vE"},
    {{13u}, "2K"},
    {{14u}, "HO"},
    {{15u}, "ed"},
    {{16u}, "s1"},
    {{17u}, "GZ"},
    {{18u}, "RO"},
    {{19u}, "L3"},
    {{20u}, "PQ"},
    {{21u}, "C9"},
    {{22u}, "YH"},
    {{23u}, "5O"},
    {{24u}, "F0"},
    {{25u}, "kO"},
    {{26u}, "3u"},
    {{27u}, "D6"},
    {{28u}, "ms"},
    {{29u}, "5C"},
    {{30u}, "M2"},
    {{31u}, "pr"},
    {{32u}, "so"},
    {{33u}, "rs"},
    {{34u}, "8D"},
    {{35u}, "aA"},
    {{36u}, "Qi"},
    {{37u}, "QD"},
    {{38u}, "8c"},
    {{39u}, "oq"},
    {{40u}, "48"},
    {{41u}, "qp"},
    {{42u}, "Jg"},
    {{43u}, "tX"},
    {{44u}, "NJ"},
    {{45u}, "XL"},
    {{46u}, "k2"},
    {{47u}, "Z5"},
    {{48u}, "ST"},
    {{49u}, "LY"},
    {{50u}, "Kj"},
    {{51u}, "hD"},
    {{52u}, "IO"},
    {{53u}, "K9"},
    {{54u}, "iI"},
    {{55u}, "6A"},
    {{56u}, "Ak"},
    {{57u}, "lm"},
    {{58u}, "ya"},
    {{59u}, "zN"},
    {{60u}, "cc"},
    {{61u}, "Ukp"},
    {{62u}, "bnn"},
    {{63u}, "UkK"},
    {{64u}, "gXZ"},
    {{65u}, "Ej9"},
    {{66u}, "VZ3"},
    {{67u}, "uEf"},
    {{68u}, "Otv"},
    {{69u}, "ARb"},
    {{70u}, "p5g"},
    {{71u}, "nWa"},
    {{72u}, "9UR"},
    {{73u}, "xiB"},
    {{74u}, "voh"},
    {{75u}, "2h5"},
    {{76u}, "HbJ"},
    {{77u}, "eH4"},
    {{78u}, "se7"},
    {{79u}, "GpM"},
    {{80u}, "RgJ"},
    {{81u}, "LKW"},
    {{82u}, "PcA"},
    {{83u}, "CvF"},
    {{84u}, "YBV"},
    {{85u}, "5sJ"},
    {{86u}, "FLT"},
    {{87u}, "kQJ"},
    {{88u}, "3T2"},
    {{89u}, "Dzg"},
    {{90u}, "ml8"},
    {{91u}, "5sS"},
    {{92u}, "M3Y"},
    {{93u}, "p5C"},
    {{94u}, "sel"},
    {{95u}, "rI8"},
    {{96u}, "86P"},
    {{97u}, "ars"},
    {{98u}, "Q8D"},
    {{99u}, "Q8P"},
    {{100u}, "86u"},
    {{15582u}, "PY9g"},
    {{15583u}, "rxzk"},
    {{15584u}, "Yfkq"},
    {{21606u}, "ZTAa"},
    {{44266u}, "zGo4"},
    {{79296u}, "z8QD"},
    {{97041u}, "mQPJ"},
    {{125256u}, "Aoca"},
    {{130208u}, "LSLS"},
    {{142855u}, "QPJU"},
    {{149874u}, "DTLl"},
    {{152540u}, "DTDT"},
    {{173846u}, "zyJD"},
    {{178277u}, "iJvM"},
    {{179587u}, "JMcC"},
    {{189701u}, "a3J0"},
    {{190041u}, "mJPQ"},
    {{127u}, "EwF"},
    {{128u}, "VMW"},
    {{129u}, "uh9"},
    {{255u}, "Agn"},
    {{256u}, "psX"},
    {{257u}, "n1r"},
    {{511u}, "eqC"},
    {{512u}, "sZy"},
    {{513u}, "G81"},
    {{1023u}, "pn2"},
    {{1024u}, "s1f"},
    {{1025u}, "rE0"},
    {{2047u}, "UrC"},
    {{2048u}, "gzu"},
    {{2049u}, "E14"},
    {{4095u}, "EjGL"},
    {{4096u}, "VZW1"},
    {{4097u}, "uEfU"},
    {{8191u}, "Aeq1"},
    {{8192u}, "pQX3"},
    {{8193u}, "n0yx"},
    {{16383u}, "ebSz"},
    {{16384u}, "sHyP"},
    {{16385u}, "G5TI"},
    {{32767u}, "p6EH"},
    {{32768u}, "sZ9q"},
    {{32769u}, "rD0c"},
    {{65535u}, "UMvW"},
    {{65536u}, "gaYS"},
    {{65537u}, "EROX"},
    {{131071u}, "EdQC"},
    {{131072u}, "VYOG"},
    {{131073u}, "uTkr"},
    {{262143u}, "ARZCr"},
    {{262144u}, "p5gJJ"},
    {{262145u}, "nWJcu"},
    {{524287u}, "eVJ5K"},
    {{524288u}, "s6dpp"},
    {{524289u}, "GkMBj"},
    {{1048575u}, "psxYu"},
    {{1048576u}, "sHNfw"},
    {{1048577u}, "rx6WW"},
    {{2097151u}, "UeXIy"},
    {{2097152u}, "g042z"},
    {{2097153u}, "EpA47"},
    {{4194303u}, "Ee359"},
    {{4194304u}, "VrP43"},
    {{4194305u}, "usMpf"},
    {{8388607u}, "AD5tZ"},
    {{8388608u}, "pmUdH"},
    {{8388609u}, "nfZPt"},
    {{16777215u}, "eHTQGa"},
    {{16777216u}, "se3kfO"},
    {{16777217u}, "Gpgjc3"},
    {{33554431u}, "pQ4hvl"},
    {{33554432u}, "s6rFDu"},
    {{33554433u}, "rvUTRX"},
    {{67108863u}, "UQEo6n"},
    {{67108864u}, "gMKBTy"},
    {{67108865u}, "E9itkg"},
    {{134217727u}, "Epr6gO"},
    {{134217728u}, "V19CSB"},
    {{134217729u}, "uGa8R4"},
    {{268435455u}, "AdaNuW"},
    {{268435456u}, "pW7oDM"},
    {{268435457u}, "nxDFLI"},
    {{536870911u}, "e2F4yo"},
    {{536870912u}, "szw1Jm"},
    {{536870913u}, "Gvzb3a"},
    {{1073741823u}, "p5nSCPL"},
    {{1073741824u}, "se1loYs"},
    {{1073741825u}, "rIEsAZS"},
    {{2147483647u}, "UKrsQ1F"},
    {{2147483648u}, "gbzqMv6"},
    {{2147483649u}, "Ew1G9bE"},
    {{4294967295u}, "EFF5Loc"},
    {{4294967296u}, "V334TK6"},
    {{4294967297u}, "uwwpFvz"},
    {{8589934591u}, "AMMt1NG"},
    {{8589934592u}, "pHHdqow"},
    {{8589934593u}, "naaPvFH"},
    {{17179869183u}, "ettGz4w"},
    {{17179869184u}, "sOOfD1B"},
    {{17179869185u}, "GqqcCbN"},
    {{34359738367u}, "piDmgSa"},
    {{34359738368u}, "su2PMlv"},
    {{34359738369u}, "rVXePs5"},
    {{68719476735u}, "Uk30gqA9"},
    {{68719476736u}, "gXrS1yne"},
    {{68719476737u}, "EjgVK6FY"},
    {{137438953471u}, "EwtSVJKN"},
    {{137438953472u}, "VMwGvBdR"},
    {{137438953473u}, "uhOy6dLP"},
    {{274877906943u}, "AH4Ch0aw"},
    {{274877906944u}, "p80JcM7E"},
    {{274877906945u}, "n7oc5SDR"},
    {{549755813887u}, "eWEQolFc"},
    {{549755813888u}, "snukvmwN"},
    {{549755813889u}, "GexjOJzv"},
    {{1099511627775u}, "pT0ELKIX"},
    {{1099511627776u}, "sJO9ARiW"},
    {{1099511627777u}, "rfw0yS82"},
    {{2199023255551u}, "Uilm9k87"},
    {{2199023255552u}, "gwjERX3x"},
    {{2199023255553u}, "EryJujUn"},
    {{4398046511103u}, "EjbV8PwAi"},
    {{4398046511104u}, "VZxvtsMJA"},
    {{4398046511105u}, "uEH6QlhKl"},
    {{8796093022207u}, "AewEohgI2"},
    {{8796093022208u}, "pQYzScstN"},
    {{8796093022209u}, "n0sKB512K"},
    {{17592186044415u}, "eZcxMoqRS"},
    {{17592186044416u}, "sVPIXvZAr"},
    {{17592186044417u}, "GQS4AO8F7"},
    {{35184372088831u}, "pVVFXUqGE"},
    {{35184372088832u}, "sqqK3Q75F"},
    {{35184372088833u}, "rzzJctha1"},
    {{70368744177663u}, "U0TE7wSjm"},
    {{70368744177664u}, "gSIKmsuAh"},
    {{70368744177665u}, "EVXiZzdNt"},
    {{140737488355327u}, "ESmyilkx8"},
    {{140737488355328u}, "VGpfQ57ky"},
    {{140737488355329u}, "uySJxmUIs"},
    {{281474976710655u}, "ARSlJ2zOio"},
    {{281474976710656u}, "p5aI1PlTvI"},
    {{281474976710657u}, "nWujipGlww"},
    {{562949953421311u}, "eVsnfSOjWM"},
    {{562949953421312u}, "s65bBy7Enb"},
    {{562949953421313u}, "GkfsPTZie8"},
    {{1125899906842623u}, "p8wMtYv40b"},
    {{1125899906842624u}, "sVLTvfDrO0"},
    {{1125899906842625u}, "rodYKWRUwY"},
    {{2251799813685247u}, "UgNaGIeYo4"},
    {{2251799813685248u}, "g1FD620kBl"},
    {{2251799813685249u}, "EKIWY4plt3"},
    {{4503599627370495u}, "EXWB2K6t6z"},
    {{4503599627370496u}, "VmNbgdCwCe"},
    {{4503599627370497u}, "ugnYzL8O8N"},
    {{9007199254740991u}, "ABARpJzdz9"},
    {{9007199254740992u}, "pup591lWlB"},
    {{9007199254740993u}, "nQnWViGxG6"},
    {{18014398509481983u}, "eHDRXUfOYJE"},
    {{18014398509481984u}, "seoAg9B7cd2"},
    {{18014398509481985u}, "GptFKuPZmMl"},
    {{36028797018963967u}, "pAsGeotvqx0"},
    {{36028797018963968u}, "sgH5bzvD7NJ"},
    {{36028797018963969u}, "rmxaigKRh69"},
    {{72057594037927935u}, "UseBbbGeSVl"},
    {{72057594037927936u}, "gq0QOO60udw"},
    {{72057594037927937u}, "EGpPssYpdQC"},
    {{144115188075855871u}, "E56IW0u6pnV"},
    {{144115188075855872u}, "V4CUNz6C1im"},
    {{144115188075855873u}, "up8rnqN8GbH"},
    {{288230376151711743u}, "Atzv8eUN7Lh"},
    {{288230376151711744u}, "pdlyKQwo3fu"},
    {{288230376151711745u}, "nPGY30gFmHA"},
    {{576460752303423487u}, "eUOegZ9duGl"},
    {{576460752303423488u}, "s97sRVjTNfx"},
    {{576460752303423489u}, "GuZGLQNXIct"},
    {{1152921504606846975u}, "p5xvLKVrrZmK"},
    {{1152921504606846976u}, "seNDARqxx0Pe"},
    {{1152921504606846977u}, "rI6RySzQQ2ev"},
    {{2305843009213693951u}, "U5X69pTKkJgk"},
    {{2305843009213693952u}, "gZ4TRVIbXi1b"},
    {{2305843009213693953u}, "EfAkuBXwj3Kf"},
    {{4611686018427387903u}, "EGqHPBv9w2Vf"},
    {{4611686018427387904u}, "VWDIsbLqMgvq"},
    {{4611686018427387905u}, "ufZelYCjhz6w"},
    {{9223372036854775807u}, "AqkYhRmbHpEX"},
    {{9223372036854775808u}, "pXFNc5r689z6"},
    {{9223372036854775809u}, "nyXk5WEO7VKJ"},
    {{18446744073709551615u}, "eIkvoXH40Lmd"},
    {{18446744073709551614u}, "HxQoDMba7KlO"},
    {{10000000000000000000u}, "R1gML5ohG4oj"},
    {{1000000000000000000u}, "p5drq7BwsFlD"},
    {{8401608256626427038u}, "vY1QYhsNHCoU"},
    {{8775477808057333173u}, "lwLsANHWYpoM"},
    {{4774566415912151460u}, "yoXEKkNvKoHU"},
    {{16968008229437592365u}, "qPsnn7pnhaQ8"},
    {{4392062250934926108u}, "NBf3pF2JfViG"},
    {{5862667619702195511u}, "5Vn7d6SrOm0m"},
    {{17632074428764274933u}, "qNKAbjKuyVjK"},
    {{9831794039265790199u}, "EQmIMPY7gmZl"},
    {{15716183157651017399u}, "DAzoY3QXN0pj"},
    {{6559682806818389767u}, "e30sWjhE47uo"},
    {{7664395437690020750u}, "KX2OPkJKYJG7"},
    {{5370909482824962745u}, "5Hv0ZGkYFMkD"},
    {{15762074000370112454u}, "N8hvVyKZ9fLQ"},
    {{9419770912241775191u}, "LXVyVhuurfDa"},
    {{932693673515517723u}, "kQW2XLc041N0"},
    {{11899648622915007132u}, "RdEPsDyg2lFG"},
    {{13016271940504731137u}, "LqZQIP8Flte5"},
    {{4615264995722003392u}, "ketDShpoGYgB"},
    {{16610309924993423300u}, "kd34ejqVibkA"},
    {{9500599797492337678u}, "IE9k4ix6Fhep"},
    {{}, ""},
    {{0u, 0u}, "SvIz"},
    {{1u, 2u, 3u}, "86Rf07"},
    {{0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}, "6HgbxaRPTkwsaovhXBgt"},
    {{18446744073709551615u, 18446744073709551615u}, "TYbEjOdlIVho1VkBhGR5Lv1i"},
    {{18446744073709551615u, 0u, 18446744073709551615u}, "i8CRgcNUwyeGDafwrOc67H1Pmp"},
    {{100u, 200u, 300u}, "KAD5GjQbU"},
    {{15583u, 15583u}, "gM1lHXDn"},
    {{9223372036854775808u, 1u, 4294967296u}, "3CZ5ATBa4bQaWTpiiY5Mm"},
    {{42u, 42u, 42u, 42u, 42u}, "SMI8sPq94x"},
    {{224u, 1115976897u, 105u, 30282u}, "gZjHmS8p7vJE9CZZK"},
    {{5646043036402142766u, 5757u}, "iEvtQM5NorZbDjVo"},
    {{14731u, 1741190748u, 106u, 627055407u}, "6bRigenl47gxhvRMSQK3"},
    {{64u, 1854437383u, 16u, 14904u}, "OtrJciIhU1LJbSmz"},
    {{12661102117860902472u, 61325u, 399369521u, 14970809470029029873u, 35296u}, "nv5LXW3BDGXWqRQhfg2YlePMsfoJauDy3Sr4ub"},
    {{2833381760u, 7769621418601600432u, 14464866496817058521u}, "nTlFV1xqOMKUyh8j9hCfe5oVo3ki2Vu"},
    {{9912u, 84u, 4682660999012360717u, 3268496906u, 12130u}, "qTLE3YZ1AjGlvTfgouc99393akTTQC"},
    {{775776867u, 25291u, 54598u, 5962054447989431574u, 6673403005310271070u}, "zi2Sw3cO1nwQLgmMHoAb1JyhnYkJFAoPui7QFf"},
    {{3609u, 6220853597881909949u, 8578899022717985187u, 242u, 189u}, "SCcIpi6VxUDPcEZseMrKK7QtoviqRD471"},
    {{2103885855u, 2983u}, "pQtGpzAkcU"},
    // clang-format on
};

TEST(Sqids, ReferenceFixtures) {
  // Every entry goes through both entry points, so the optional-returning form must succeed on
  // every listed input, including the largest 64-bit values and the empty list.
  for (const SqidsCase& c : kCases) {
    std::string desc;
    // Each number is followed by a space, so a failure names the exact input, which matters for
    // the multi-element lists.
    for (std::uint64_t v : c.numbers) desc += std::to_string(v) + " ";
    SCOPED_TRACE(desc);
    EXPECT_EQ(sqids_encode(c.numbers), c.id);
    const std::optional<std::string> id = try_sqids_encode(c.numbers);
    // ASSERT ends this test at the first missing id, because dereferencing an empty optional would
    // be undefined.
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, c.id);
  }
}

TEST(Sqids, KnownValues) {
  // The single-value form must give the same ids as the list form for one-element lists in the
  // table.
  EXPECT_EQ(sqids_encode_one(0), "bM");
  EXPECT_EQ(sqids_encode_one(1), "Uk");
  EXPECT_EQ(sqids_encode_one(15582), "PY9g");
  EXPECT_EQ(sqids_encode_one(15583), "rxzk");  // blocklist re-generation
  EXPECT_EQ(sqids_encode_one(15584), "Yfkq");
  // An empty list encodes to an empty string rather than failing.
  EXPECT_EQ(sqids_encode(std::vector<std::uint64_t>{}), "");
}

TEST(Sqids, AppendsToExistingText) {
  // Starts from existing text to show that sqids_encode_to appends and leaves the prefix in place.
  std::string out = "x_";
  const std::uint64_t zero = 0;
  // A one-element span over a local value; the bool result reports success.
  ASSERT_TRUE(sqids_encode_to(out, std::span<const std::uint64_t>(&zero, 1)));
  EXPECT_EQ(out, "x_bM");
  const std::vector<std::uint64_t> blocked = {15583};
  // The vector converts to the span parameter; its id, one the blocklist alters, lands after the
  // previous one without a separator.
  ASSERT_TRUE(sqids_encode_to(out, blocked));
  EXPECT_EQ(out, "x_bMrxzk");
}

// Folds one id into the running hash: each byte is xored in, then multiplied by the FNV-1a 64-bit
// prime, with unsigned overflow giving the required wrap modulo 2^64.
std::uint64_t fnv1a(std::uint64_t h, const std::string& s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // A newline after every id keeps boundaries in the hash, so ids "ab","c" and "a","bc" no longer
  // feed the same byte sequence.
  h ^= static_cast<unsigned char>('\n');
  return h * 0x100000001b3ULL;
}

// FNV-1a 64 over the ids of [n] for n in 0..999999, each followed by "\n",
// computed with the PyPI package (100 of these ids are changed by the blocklist).
TEST(Sqids, FirstMillionSingleValuesChecksum) {
  // Starts at the FNV-1a 64-bit offset basis; the hash chains across every id, so both the ids and
  // their order must match the reference.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Covers every single value from 0 to 999999, far more than the table lists.
  for (std::uint64_t n = 0; n < 1000000; ++n) h = fnv1a(h, sqids_encode_one(n));
  EXPECT_EQ(h, 0xbe892a46028a8371ULL);
}

// The same over the ids of [a, b] for a, b in 0..299 (a outer).
TEST(Sqids, PairsChecksum) {
  // 300 × 300 = 90000 pairs, with a in the outer loop and b in the inner one; swapping the loops
  // would feed the ids in another order and change the hash.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint64_t a = 0; a < 300; ++a) {
    for (std::uint64_t b = 0; b < 300; ++b) {
      const std::vector<std::uint64_t> pair = {a, b};
      // Pairs go through the list form, so the separator handling between two numbers is covered
      // as well.
      h = fnv1a(h, sqids_encode(pair));
    }
  }
  // Compared against the value computed the same way from the reference ids.
  EXPECT_EQ(h, 0x660efec9823abcb5ULL);
}

}  // namespace
}  // namespace ov::util
