#pragma once

#include <optional>
#include <string>

// What a keyed service charges: money per 1,000 questions, in a currency.
// Held in ten-thousandths of the currency so that a price written by hand
// ("0.575 EUR") reads back exactly as written.
struct Price {
  long long perThousand = 0;  // ten-thousandths of the currency per 1,000 questions
  std::string currency;       // three letters, upper case: "USD"

  bool operator==(const Price&) const = default;
};

// The settings-file form: the amount, a blank, the currency code, as in
// "2.00 USD" or "0.575 EUR". The amount has at most 6 digits before the
// point and 4 after it; the code is three letters, taken in upper case.
// Nothing when `text` is not written so.
std::optional<Price> PriceFrom(const std::string& text);
// The sentence that says the setting `price` holds `text`, which PriceFrom
// cannot read.
std::string PriceProblem(const std::string& text);
// "2.00 USD": at least two decimals, more only when the price has them.
std::string PriceText(const Price& price);

// What `questions` questions cost at `price`, in the currency.
double CostOf(long long questions, const Price& price);
// How many whole questions `money` buys at `price`; none when they are free.
std::optional<long long> QuestionsFor(double money, const Price& price);
