#include "lookup/price.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Price> PriceFrom(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t whole = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  const std::size_t wholeDigits = at - whole;
  if (wholeDigits == 0 || wholeDigits > 6) return std::nullopt;
  long long amount = std::stoll(text.substr(whole, wholeDigits)) * 10000;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fraction = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    const std::size_t digits = at - fraction;
    if (digits == 0 || digits > 4) return std::nullopt;
    long long part = std::stoll(text.substr(fraction, digits));
    for (std::size_t i = digits; i < 4; ++i) part *= 10;
    amount += part;
  }
  // One blank or more between the amount and the code.
  const std::size_t blanks = at;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at == blanks) return std::nullopt;
  std::string code;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
    code += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
  while (at < text.size() && text[at] == ' ') ++at;
  if (code.size() != 3 || at != text.size()) return std::nullopt;
  return Price{amount, code};
}

std::string PriceProblem(const std::string& text) {
  return "The count source's price \"" + text +
         "\" is not money per 1,000 questions and a currency, written as 2.00 USD.";
}

std::string PriceText(const Price& price) {
  std::string fraction = std::to_string(price.perThousand % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  // Two decimals always, as money is written; the rest only when not zeros.
  while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
  return std::to_string(price.perThousand / 10000) + "." + fraction + " " + price.currency;
}

double CostOf(long long questions, const Price& price) {
  // Long double holds a run's questions times any price that can be written
  // without overflow.
  return static_cast<double>(static_cast<long double>(questions) * price.perThousand /
                             10000.0L / 1000.0L);
}

std::optional<long long> QuestionsFor(double money, const Price& price) {
  if (price.perThousand <= 0) return std::nullopt;
  if (!(money > 0)) return 0;
  // The balance in whole ten-thousandths first: 0.3 read from JSON is a hair
  // below 0.3, and must still buy what 0.3 buys.
  const long double money4 = std::round(static_cast<long double>(money) * 10000.0L);
  const long double questions = std::floor(money4 * 1000.0L / price.perThousand);
  if (questions >= static_cast<long double>(std::numeric_limits<long long>::max()))
    return std::numeric_limits<long long>::max();
  return static_cast<long long>(questions);
}
