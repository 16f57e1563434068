#pragma once

#include <string>

#include "lookup/account_facts.h"
#include "lookup/result_count.h"

// What the Count source dialog's Try shows: the count `lookup` gives for
// example.com, or why there is none, and on a second line what the
// source's account says, when it has one to ask.
std::string TryWords(const ResultCountLookup& lookup);

// The account's figures as a line: "searches left: 958, at most 1,000 an
// hour", or the part of it the account gave, or why it gave none; a balance
// in `currency` (see MoneyText).
std::string AccountWords(const AccountFacts& account, const std::string& currency = "");
