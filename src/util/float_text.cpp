/*
 * Formats doubles as text. shortest_digits parses the shortest scientific output of std::to_chars
 * into sign, bare digits and exponent, and append_positional or append_exponent_form lays those
 * digits out; the number, real-value, debug and shortest-exponent texts combine these, with
 * append_special handling NaN and infinities first. The fixed and exponent precision forms run
 * to_chars into space reserved in the caller's string, trim it to the written end, and add zeros
 * past the capped precision. append_integer_exp works from the integer's own digits.
 */
#include "util/float_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "fault/fault.hpp"

namespace ov::util {

namespace {

constexpr unsigned kMaxFractionDigits = 1074;
constexpr unsigned kMaxMantissaDigits = 800;

// Specials shared by every form; returns false for a finite x.
bool append_special(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// Rewrites the exponent that std::to_chars writes from position `from` on
// ("e+05", "e-07", "e+308") into the short form ("e5", "e-7", "e308").
void shorten_exponent(std::string& out, std::size_t from) {
  const std::size_t e = out.find('e', from);
  if (e == std::string::npos) fault("float text: no exponent in scientific digits");
  std::size_t pos = e + 1;
  std::size_t write = pos;
  // A '-' is kept in place because write moves past it; a '+' is dropped because only pos
  // advances.
  if (out[pos] == '-') {
    ++write;
    ++pos;
  } else if (out[pos] == '+') {
    ++pos;
  }
  while (pos + 1 < out.size() && out[pos] == '0') ++pos;
  while (pos < out.size()) out[write++] = out[pos++];
  // Leading exponent zeros are skipped except the last digit, so "1.5e-07" becomes "1.5e-7" and
  // "e+00" becomes "e0".
  out.resize(write);
}

}  // namespace

DecimalDigits shortest_digits(double x) {
  if (!std::isfinite(x)) fault("shortest_digits of a non-finite float");
  // Longest shortest form: "-1.7976931348623157e+308" (24 characters).
  char buf[32];
  // Without a precision argument, to_chars writes the shortest digits that read back to x.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (ec != std::errc()) fault("float text: to_chars failed");
  DecimalDigits d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  // The point is skipped, so "-1.25e-03" yields negative, digits "125", count 3, and then exponent
  // -3.
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') continue;
    if (d.count == static_cast<int>(d.digits.size())) fault("float text: too many digits");
    d.digits[static_cast<std::size_t>(d.count++)] = *p;
  }
  if (p == end || d.count == 0) fault("float text: malformed scientific digits");
  ++p;  // 'e'
  bool negative_exponent = false;
  if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative_exponent ? -exponent : exponent;
  return d;
}

void append_positional(std::string& out, const DecimalDigits& d, int min_fraction_digits) {
  if (d.negative) out += '-';
  const char* digits = d.digits.data();
  const int n = d.count;
  int fraction_digits = 0;
  if (d.exponent >= 0) {
    // Digits "125" with exponent 1 give two integral digits, "12.5" with one fractional digit;
    // with exponent 4 they give "125" plus two zeros, "12500".
    const int integral_digits = d.exponent + 1;
    if (n <= integral_digits) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(integral_digits - n), '0');
    } else {
      out.append(digits, static_cast<std::size_t>(integral_digits));
      out += '.';
      out.append(digits + integral_digits, static_cast<std::size_t>(n - integral_digits));
      fraction_digits = n - integral_digits;
    }
  } else {
    // Exponent -3 gives two zeros after the point: "125" becomes "0.00125", five fractional
    // digits.
    const int leading_zeros = -d.exponent - 1;
    out += "0.";
    out.append(static_cast<std::size_t>(leading_zeros), '0');
    out.append(digits, static_cast<std::size_t>(n));
    fraction_digits = leading_zeros + n;
  }
  if (fraction_digits < min_fraction_digits) {
    // An integral value gets its point here before the padding zeros: "3" with minimum 1 becomes
    // "3.0".
    if (fraction_digits == 0) out += '.';
    out.append(static_cast<std::size_t>(min_fraction_digits - fraction_digits), '0');
  }
}

void append_exponent_form(std::string& out, const DecimalDigits& d) {
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits.data() + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  char buf[8];
  // A finite double's exponent has at most four characters, such as -324, so 8 bytes hold it.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d.exponent);
  (void)ec;
  out.append(buf, end);
}

void append_number_text(std::string& out, double x) {
  if (append_special(out, x)) return;
  append_positional(out, shortest_digits(x), 0);
}

std::string number_text(double x) {
  std::string out;
  append_number_text(out, x);
  return out;
}

void append_real_value_text(std::string& out, double x) {
  // Sample texts append ".0" to any number text without "."; that includes
  // the specials, hence "inf.0" and "NaN.0".
  const std::size_t start = out.size();
  append_number_text(out, x);
  // The search starts at this call's own text, so a '.' already in the caller's buffer does not
  // stop the ".0".
  if (out.find('.', start) == std::string::npos) out += ".0";
}

std::string real_value_text(double x) {
  std::string out;
  append_real_value_text(out, x);
  return out;
}

void append_debug_text(std::string& out, double x) {
  if (append_special(out, x)) return;
  const double magnitude = std::fabs(x);
  const DecimalDigits d = shortest_digits(x);
  // The magnitude != 0 test keeps zero positional, as "0.0" or "-0.0", instead of sending it to
  // exponent form.
  if (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4)) {
    append_exponent_form(out, d);
  } else {
    append_positional(out, d, 1);
  }
}

std::string debug_text(double x) {
  std::string out;
  append_debug_text(out, x);
  return out;
}

void append_exp_shortest(std::string& out, double x) {
  if (append_special(out, x)) return;
  append_exponent_form(out, shortest_digits(x));
}

std::string exp_shortest(double x) {
  std::string out;
  append_exp_shortest(out, x);
  return out;
}

void append_fixed_precision(std::string& out, double x, unsigned precision) {
  if (append_special(out, x)) return;
  // A double has at most 1074 fractional decimal digits, so the digits past
  // those are zeros; printing them as padding also keeps the precision that
  // to_chars sees within its int parameter.
  const unsigned printed = std::min(precision, kMaxFractionDigits);
  // Sign, 309 integral digits at most (DBL_MAX), point, fraction.
  const std::size_t start = out.size();
  // 312 bytes cover the sign, at most 309 integral digits and the point; the fraction needs
  // printed more.
  out.resize(start + 312 + printed);
  const auto [end, ec] = std::to_chars(out.data() + start, out.data() + out.size(), x,
                                       std::chars_format::fixed, static_cast<int>(printed));
  if (ec != std::errc()) fault("float text: to_chars (fixed) failed");
  out.resize(static_cast<std::size_t>(end - out.data()));
  // Digits past the cap are pure zeros: precision 2000 prints 1074 digits and appends 926 zeros.
  out.append(precision - printed, '0');
}

std::string fixed_precision(double x, unsigned precision) {
  std::string out;
  append_fixed_precision(out, x, precision);
  return out;
}

void append_exp_precision(std::string& out, double x, unsigned precision) {
  if (append_special(out, x)) return;
  // A double has at most 767 significant decimal digits: the mantissa digits
  // past those are zeros, inserted before the exponent (see the fixed form).
  const unsigned printed = std::min(precision, kMaxMantissaDigits);
  // Sign, digit, point, fraction, "e-324".
  const std::size_t start = out.size();
  // 8 bytes cover the sign, leading digit, point and an exponent up to "e-324" as to_chars writes
  // it.
  out.resize(start + 8 + printed);
  const auto [end, ec] = std::to_chars(out.data() + start, out.data() + out.size(), x,
                                       std::chars_format::scientific, static_cast<int>(printed));
  if (ec != std::errc()) fault("float text: to_chars (scientific) failed");
  out.resize(static_cast<std::size_t>(end - out.data()));
  shorten_exponent(out, start);
  // Shortening first lets the padding go before the 'e': precision 900 prints 800 digits and
  // inserts 100 zeros before the exponent.
  if (precision > printed) out.insert(out.find('e', start), precision - printed, '0');
}

std::string exp_precision(double x, unsigned precision) {
  std::string out;
  append_exp_precision(out, x, precision);
  return out;
}

void append_integer_exp(std::string& out, bool negative, std::uint64_t magnitude) {
  // The largest 64-bit value has 20 digits, so 24 bytes hold any magnitude.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
  (void)ec;
  const int total = static_cast<int>(end - buf);
  int kept = total;
  while (kept > 1 && buf[kept - 1] == '0') --kept;
  if (negative) out += '-';
  out += buf[0];
  if (kept > 1) {
    out += '.';
    out.append(buf + 1, static_cast<std::size_t>(kept - 1));
  }
  out += 'e';
  // The exponent is at most 19, so it fits in 4 bytes.
  char exp_buf[4];
  const auto [exp_end, exp_ec] = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, total - 1);
  (void)exp_ec;
  out.append(exp_buf, exp_end);
}

}  // namespace ov::util
