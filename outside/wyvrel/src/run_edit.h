// Building and cutting WordprocessingML runs in a parsed document.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace wyvrel {

// A new w:r like `run`: its attributes and a copy of its w:rPr, no content.
xmlNode* NewRunLike(xmlNode* run);

// Appends `text` to the run: w:t for text, w:tab for "\t", w:br for "\n";
// characters that XML 1.0 cannot hold are left out.
void AppendRunText(xmlNode* run, std::u16string_view text);

// Sets the run's fonts (ascii, hAnsi, eastAsia, cs) to `font`, in place of
// any it had, theme fonts included.
void SetRunFont(xmlNode* run, const std::string& font);

// Splits a run with several content children (text, tabs, field marks)
// into runs of one child each, all with the run's properties, so that one
// piece of text can be cut without touching its neighbours.
void SplitRun(xmlNode* run);

// A new element of the w: namespace, as `like` uses it.
xmlNode* NewW(xmlNode* like, const char* local_name);

// The run's or paragraph's first child of this w: name; null when none.
xmlNode* FirstW(xmlNode* parent, const char* local_name);

// True for a character that XML 1.0 documents may hold.
bool IsXmlChar(char32_t c);

}  // namespace wyvrel
