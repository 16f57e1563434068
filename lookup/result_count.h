#pragma once

#include <string>

class WebOperations;

// The count text of a lookup that could not read a count: it needs no
// padding and can never be mistaken for a number.
inline constexpr char kFailedCount[] = "????";

// Where each lookup puts the result page, in the working directory.
inline constexpr char kPageFile[] = "google.html";

// Picks the reported number of results out of a result page whose commas and
// line ends are already gone (as ReadFileItems gives it): "0" when the page
// says "did not match any documents"; otherwise the text between the "<b>"
// after the third ">" following "Results" and the next "<". False, with
// *count untouched, when the page has no "Results" or no "<" to end the count.
bool ExtractResultCount(const std::string& page, std::string* count);

// Looks `domain` up as an exact phrase and sets `countText` to the number of
// results the engine reports, as text, or to kFailedCount when the download
// fails or the page holds no count; then *whyFailed (if given) says why in
// plain words, and is emptied otherwise. A view flag of exactly "y" or "Y"
// also shows the same search in the browser. The page is downloaded into
// kPageFile, which is left in place; a page from an earlier lookup is never
// read as this one's.
void GetResultCount(const std::string& viewFlag, const std::string& domain,
                    std::string& countText, std::string* whyFailed = nullptr);

// Where the lookup sends its searches and through which web operations.
// The shipped program never changes them; tests point them at a local
// stand-in engine and a fake browser.
void SetLookupEngine(const std::string& engine);
const std::string& LookupEngine();
void SetLookupWebOperations(WebOperations* web);  // nullptr: the real ones
WebOperations& LookupWebOperations();
