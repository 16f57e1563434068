#pragma once

#include <string>
#include <vector>

// Writing a results table as CSV a spreadsheet opens as it is, and putting it
// on disk in one piece.

// `cell` with a "'" in front when it begins with a character a spreadsheet
// takes as the start of a formula: "=", "+", "-", "@", and also tab and CR,
// which some spreadsheets skip before looking for one (OWASP lists all six).
// A pasted name is the user's text, and opening the table must never run it.
// Other cells come back unchanged.
std::string GuardFormula(std::string cell);

// The rows as RFC 4180 CSV: every cell passed through GuardFormula, cells
// joined by ",", every row ended by CRLF. A cell is put in double quotes, with
// the quotes inside it doubled, when it holds a comma, a double quote, CR or
// LF, or begins or ends with a blank or a tab (which readers would otherwise
// trim). Bytes pass unchanged, so UTF-8 stays UTF-8; no byte-order mark is
// written. A row without cells is an empty line.
std::string CsvTable(const std::vector<std::vector<std::string>>& rows);

// Puts `content` into the file at `path` so that no reader ever finds part of
// it there: it is written to a new file beside `path`, flushed to the disk
// and renamed over `path`. A file that was at `path` stays whole until the
// new one takes its place; a link planted at `path` is replaced, not
// followed. The file gets the permissions any new file gets (0666 less the
// umask), whatever an earlier file there had. False, with the reason in
// *err (when err is not null), when any of it fails; then the new file is
// gone again and `path` is as it was.
bool WriteFileWhole(const std::string& path, const std::string& content,
                    std::string* err);
