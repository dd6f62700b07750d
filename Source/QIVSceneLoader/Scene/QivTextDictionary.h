// The interface text dictionary: the interface is written in Spanish, and with the English
// setting on every text is looked up whole (exact, case-sensitive) in a fixed Spanish-to-English
// map. A text that is not a key comes back unchanged. Texts that carry values are looked up by
// their format string before the values are put in.
//
// Game thread only; only the first creation of the map is safe against concurrent use.
#pragma once

#include <string>
#include <unordered_map>

// The Spanish-to-English map, filled on first use and never changed afterwards.
const std::unordered_map<std::string, std::string>& GetUiDictionary();

// The process-wide interface language flag (false, Spanish, at start).
bool IsEnglish();
void SetEnglish(bool bInEnglish);

// The English form of a text when English is on and the text is a key; else the text itself.
std::string Translate(const std::string& Text);

// The same lookup for display text of widgets.
std::string TranslateText(const std::string& Text);
std::string TranslateTextLiteral(const char* Text);
