#pragma once
// The English terms a C++ source passes to the translation lookups, read from
// the source text: string literals with their escapes decoded and adjacent
// literals joined, wherever the call spans lines.

#include <string>
#include <vector>

struct SourceTerm {
    std::string term;
    int line = 0;
};

// A function whose argument (0-based) is handed to translate; with a file, only
// the calls in files whose path ends with it count; a call whose argument
// untranslatedWhenTrue is the literal true passes its text untranslated.
struct TranslatingCall {
    std::string function;
    int argument = 0;
    std::string file = {};
    int untranslatedWhenTrue = -1;
};

// The terms of the calls in one source.  An argument counts when it is a
// literal, a conditional whose branches are literals, a braced list of
// literals, or a name (optionally indexed) that the same source defines as
// one of these.  Anything else (a variable, an expression) is skipped.
std::vector<SourceTerm> extractTerms(const std::string& source, const std::string& path,
                                     const std::vector<TranslatingCall>& calls);
