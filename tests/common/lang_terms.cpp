/*
 * Finds the string literals that a C++ source passes to given functions, without a real parser.
 * The text is first cut into tokens, with comments dropped and literals decoded. One pass over the
 * tokens then collects names assigned literals, and a second pass looks for the wanted calls and
 * reads the chosen argument, using those names when the argument is a constant. The definitions
 * must be complete before the second pass, since a constant may be assigned after the call in the
 * text. Scopes, types and macros are not interpreted; matching goes by bare names and bracket
 * depth.
 */
#include "tests/common/lang_terms.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

namespace {

// "::" is the only Punct of two characters; other operators come as single ones, so "==" is two
// "=" tokens. A character literal becomes Other with a lone quote as its text, which keeps a
// bracket inside it from counting as a bracket.
struct Token {
    enum Kind { Ident, String, Punct, Other } kind;
    std::string text;  // a string literal's decoded bytes
    int line;
};

// The cast matters because isalpha and its relatives are undefined for negative values, which a
// plain char from UTF-8 text can have.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Lead byte first, then six bits per following byte: 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Holds only a view of the source, so the text must outlive the lexer; the tokens own their text.
// Use run() once per object, because it moves the collected tokens out.
class Lexer {
public:
    explicit Lexer(std::string_view src) : m_src(src) {}

    std::vector<Token> run()
    {
        // The order of the tests decides the meaning: comments before punctuation, identifiers
        // before quotes so that a prefix such as L or R stays with its literal, and "::" before a
        // single ":" so that only the colon of a conditional, label or the like stands alone. Each
        // branch moves m_pos forward, which is what ends the loop.
        while (m_pos < m_src.size()) {
            const char c = m_src[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (startsWith("//")) {
                while (m_pos < m_src.size() && m_src[m_pos] != '\n')
                    ++m_pos;
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (isIdentStart(c)) {
                identOrPrefixedLiteral();
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && m_pos + 1 < m_src.size() && std::isdigit(static_cast<unsigned char>(m_src[m_pos + 1])))) {
                number();
            } else if (c == '"') {
                // Saved before reading, since a line splice inside the literal raises m_line and
                // the token should carry the line it starts on.
                const int line = m_line;
                push(Token::String, quoted(), line);
            } else if (c == '\'') {
                charLiteral();
            } else if (startsWith("::")) {
                push(Token::Punct, "::", m_line);
                m_pos += 2;
            } else {
                push(Token::Punct, std::string(1, c), m_line);
                ++m_pos;
            }
        }
        return joinAdjacentLiterals();
    }

private:
    bool startsWith(std::string_view s) const { return m_src.substr(m_pos, s.size()) == s; }

    void push(Token::Kind kind, std::string text, int line) { m_tokens.push_back({kind, std::move(text), line}); }

    void countLines(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to && i < m_src.size(); ++i)
            m_line += m_src[i] == '\n';
    }

    void skipBlockComment()
    {
        const std::size_t end = m_src.find("*/", m_pos + 2);
        const std::size_t stop = end == std::string_view::npos ? m_src.size() : end + 2;
        countLines(m_pos, stop);
        m_pos = stop;
    }

    void identOrPrefixedLiteral()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_src.size() && isIdentChar(m_src[m_pos]))
            ++m_pos;
        const std::string_view word = m_src.substr(start, m_pos - start);
        const char next = m_pos < m_src.size() ? m_src[m_pos] : '\0';
        const bool encoding = word == "u8" || word == "u" || word == "U" || word == "L";
        const bool raw = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
        const int line = m_line;
        if (next == '"' && encoding)
            push(Token::String, quoted(), line);
        else if (next == '"' && raw)
            push(Token::String, rawQuoted(), line);
        else if (next == '\'' && encoding)
            charLiteral();
        else
            push(Token::Ident, std::string(word), line);
    }

    void number()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_src.size()) {
            const char c = m_src[m_pos];
            if (isIdentChar(c) || c == '.') {
                // A sign belongs to the number after an exponent letter, as in 1e+5. The rule
                // looks only at the letter, so 0xE+1 is one token too, just as in the C++
                // preprocessor.
                ++m_pos;
            } else if ((c == '+' || c == '-') && std::string_view("eEpP").find(m_src[m_pos - 1]) != std::string_view::npos) {
                ++m_pos;
            } else if (c == '\'' && m_pos + 1 < m_src.size() && isIdentChar(m_src[m_pos + 1])) {
                ++m_pos;  // digit separator
            } else {
                break;
            }
        }
        push(Token::Other, std::string(m_src.substr(start, m_pos - start)), m_line);
    }

    // A user-defined literal suffix ("..."s, "..."sv) belongs to the literal.
    void skipSuffix()
    {
        while (m_pos < m_src.size() && isIdentChar(m_src[m_pos]))
            ++m_pos;
    }

    // m_pos at the opening quote of an ordinary literal; returns its decoded bytes.
    std::string quoted()
    {
        std::string out;
        ++m_pos;
        // A newline ends the literal even without a closing quote, so a stray quote costs one line
        // at most. The newline itself is left for run() to count.
        while (m_pos < m_src.size() && m_src[m_pos] != '"' && m_src[m_pos] != '\n') {
            if (m_src[m_pos] != '\\') {
                out += m_src[m_pos++];
                continue;
            }
            ++m_pos;
            if (m_pos >= m_src.size())
                break;
            escape(out);
        }
        if (m_pos < m_src.size() && m_src[m_pos] == '"')
            ++m_pos;
        skipSuffix();
        return out;
    }

    // m_pos just after a backslash.
    void escape(std::string& out)
    {
        const char c = m_src[m_pos++];
        switch (c) {
        case 'n': out += '\n'; return;
        case 't': out += '\t'; return;
        case 'r': out += '\r'; return;
        case 'a': out += '\a'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'v': out += '\v'; return;
        case '\n': ++m_line; return;  // a line splice
        case 'x': {
            uint32_t value = 0;
            while (m_pos < m_src.size() && hexDigit(m_src[m_pos]) >= 0)
                value = value * 16 + static_cast<uint32_t>(hexDigit(m_src[m_pos++]));
            out += static_cast<char>(value);
            return;
        }
        case 'u':
        case 'U': {
            uint32_t value = 0;
            for (int i = 0; i < (c == 'u' ? 4 : 8) && m_pos < m_src.size() && hexDigit(m_src[m_pos]) >= 0; ++i)
                value = value * 16 + static_cast<uint32_t>(hexDigit(m_src[m_pos++]));
            appendUtf8(out, value);
            return;
        }
        default:
            break;
        }
        if (c >= '0' && c <= '7') {
            // At most three digits in all: \1012 is 1 * 64 + 0 * 8 + 1 = 65, the letter A,
            // followed by a plain 2.
            uint32_t value = static_cast<uint32_t>(c - '0');
            for (int i = 1; i < 3 && m_pos < m_src.size() && m_src[m_pos] >= '0' && m_src[m_pos] <= '7'; ++i)
                value = value * 8 + static_cast<uint32_t>(m_src[m_pos++] - '0');
            out += static_cast<char>(value);
            return;
        }
        out += c;  // \\ \' \" \? and anything else stand for themselves
    }

    // m_pos at the quote of R"delim( ... )delim".
    std::string rawQuoted()
    {
        const std::size_t open = m_src.find('(', m_pos);
        if (open == std::string_view::npos) {
            m_pos = m_src.size();
            return {};
        }
        // The delimiter is what stands between the quote and the parenthesis, so R"x(a)b)x" looks
        // for )x" and yields a)b. Nothing inside is unescaped.
        const std::string close = ")" + std::string(m_src.substr(m_pos + 1, open - m_pos - 1)) + "\"";
        const std::size_t end = m_src.find(close, open + 1);
        const std::size_t stop = end == std::string_view::npos ? m_src.size() : end;
        std::string out(m_src.substr(open + 1, stop - open - 1));
        // Must run while m_pos still points at the opening quote, because the lines are counted
        // from there.
        countLines(m_pos, stop);
        m_pos = end == std::string_view::npos ? m_src.size() : end + close.size();
        skipSuffix();
        return out;
    }

    void charLiteral()
    {
        ++m_pos;
        while (m_pos < m_src.size() && m_src[m_pos] != '\'' && m_src[m_pos] != '\n')
            m_pos += m_src[m_pos] == '\\' ? 2 : 1;
        if (m_pos < m_src.size() && m_src[m_pos] == '\'')
            ++m_pos;
        skipSuffix();
        push(Token::Other, "'", m_line);
    }

    // "ab" "cd" becomes a single token with the line of the first part. Comments and newlines are
    // already gone, so literals spread over several lines join as well, and later code can treat
    // one String token as one whole literal.
    std::vector<Token> joinAdjacentLiterals()
    {
        std::vector<Token> out;
        for (Token& t : m_tokens) {
            if (t.kind == Token::String && !out.empty() && out.back().kind == Token::String)
                out.back().text += t.text;
            else
                out.push_back(std::move(t));
        }
        return out;
    }

    std::string_view m_src;
    std::size_t m_pos = 0;
    int m_line = 1;
    std::vector<Token> m_tokens;
};

// The kind is compared too, so a string literal whose text is "(" does not count as a bracket.
bool isPunct(const Token& t, std::string_view p) { return t.kind == Token::Punct && t.text == p; }
bool opens(const Token& t) { return isPunct(t, "(") || isPunct(t, "[") || isPunct(t, "{"); }
bool closes(const Token& t) { return isPunct(t, ")") || isPunct(t, "]") || isPunct(t, "}"); }

using Span = std::vector<Token>;

// The index just past the bracket group that opens at tokens[i].
std::size_t skipGroup(const Span& tokens, std::size_t i)
{
    // tokens[i] must be an opening bracket; at any other token the depth stays 0 and the result is
    // simply i + 1. All bracket kinds share one counter, and a group that never closes ends at the
    // last token.
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        depth += opens(tokens[i]) ? 1 : closes(tokens[i]) ? -1 : 0;
        if (depth == 0)
            return i + 1;
    }
    return tokens.size();
}

// The pieces of [begin, end) between top-level separators.
std::vector<Span> splitTopLevel(const Span& tokens, std::size_t begin, std::size_t end, std::string_view sep)
{
    // There is at least one piece, so the arguments of f() come back as a single empty one. In
    // f(a, g(b, c)) the inner comma lies at depth 1 and stays in the second piece.
    std::vector<Span> parts(1);
    int depth = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Token& t = tokens[i];
        if (depth == 0 && isPunct(t, sep)) {
            parts.emplace_back();
            continue;
        }
        depth += opens(t) ? 1 : closes(t) ? -1 : 0;
        parts.back().push_back(t);
    }
    return parts;
}

using Definitions = std::map<std::string, std::vector<SourceTerm>, std::less<>>;

// A braced list whose every element is a literal; empty when it is not one.
std::vector<SourceTerm> literalList(const Span& braced)
{
    std::vector<SourceTerm> terms;
    if (braced.size() < 2 || !isPunct(braced.front(), "{") || !isPunct(braced.back(), "}"))
        return terms;
    for (const Span& element : splitTopLevel(braced, 1, braced.size() - 1, ",")) {
        if (element.empty())
            continue;  // a trailing comma
        // One element that is not a plain literal rejects the whole list, including terms already
        // gathered.
        if (element.size() != 1 || element[0].kind != Token::String)
            return {};
        terms.push_back({element[0].text, element[0].line});
    }
    return terms;
}

// Tries the forms in turn: a literal, a conditional, a braced list, then a named constant. Any
// other expression adds nothing to out.
void argumentTerms(const Span& arg, const Definitions& defs, std::vector<SourceTerm>& out)
{
    if (arg.size() == 1 && arg[0].kind == Token::String) {
        out.push_back({arg[0].text, arg[0].line});
        return;
    }
    // cond ? a : b, b itself possibly another conditional.
    int depth = 0;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        depth += opens(arg[i]) ? 1 : closes(arg[i]) ? -1 : 0;
        if (depth != 0 || !isPunct(arg[i], "?"))
            continue;
        // Counts conditionals inside the middle operand. In c ? x ? "a" : "b" : "d" the second "?"
        // raises it to 1, the first ":" brings it back to 0, and only the second ":" splits,
        // giving a, b and d. Both branches are read because either can be the value at run time.
        int nested = 0;
        for (std::size_t j = i + 1; j < arg.size(); ++j) {
            depth += opens(arg[j]) ? 1 : closes(arg[j]) ? -1 : 0;
            if (depth != 0)
                continue;
            if (isPunct(arg[j], "?"))
                ++nested;
            else if (isPunct(arg[j], ":") && nested-- == 0) {
                argumentTerms(Span(arg.begin() + static_cast<std::ptrdiff_t>(i) + 1, arg.begin() + static_cast<std::ptrdiff_t>(j)),
                              defs, out);
                argumentTerms(Span(arg.begin() + static_cast<std::ptrdiff_t>(j) + 1, arg.end()), defs, out);
                return;
            }
        }
        return;
    }
    if (const std::vector<SourceTerm> list = literalList(arg); !list.empty()) {
        out.insert(out.end(), list.begin(), list.end());
        return;
    }
    // A named constant, possibly indexed: kName or kName[i].
    const bool indexed = arg.size() > 1 && isPunct(arg[1], "[") && skipGroup(arg, 1) == arg.size();
    // The index is not evaluated, so kName[i] yields the terms of the whole array. The bracket
    // group has to end the argument; kName[i].text is not taken. The terms keep the line of the
    // definition, not that of the call.
    if (!arg.empty() && arg[0].kind == Token::Ident && (arg.size() == 1 || indexed)) {
        if (const auto it = defs.find(arg[0].text); it != defs.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
}

// name [ ... ] = <argument> ;  where the argument is one that argumentTerms
// reads; every such assignment of a name in the source adds its terms.
Definitions definitions(const Span& tokens)
{
    Definitions defs;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Ident)
            continue;
        std::size_t j = i + 1;
        while (j < tokens.size() && isPunct(tokens[j], "["))
            j = skipGroup(tokens, j);
        // Two "=" tokens in a row are a comparison, not an assignment.
        if (j + 1 >= tokens.size() || !isPunct(tokens[j], "=") || isPunct(tokens[j + 1], "="))
            continue;
        const std::size_t begin = ++j;
        int depth = 0;
        for (; j < tokens.size(); ++j) {
            // A comma or an unmatched closing bracket ends the value as well, which covers several
            // declarators in one statement and default arguments in a parameter list.
            if (depth == 0 && (isPunct(tokens[j], ";") || isPunct(tokens[j], ",") || closes(tokens[j])))
                break;
            depth += opens(tokens[j]) ? 1 : closes(tokens[j]) ? -1 : 0;
        }
        std::vector<SourceTerm> found;
        // With an empty map no names are looked up, so a constant set from another constant gets
        // no terms and the result does not depend on the order of definitions.
        argumentTerms(Span(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(j)),
                      Definitions{}, found);
        auto& terms = defs[tokens[i].text];
        terms.insert(terms.end(), found.begin(), found.end());
    }
    return defs;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    // A plain comparison of text that knows nothing of path separators: "b.cpp" matches
    // "dir/b.cpp" and "ab.cpp" alike.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

std::vector<SourceTerm> extractTerms(const std::string& source, const std::string& path,
                                     const std::vector<TranslatingCall>& calls)
{
    const Span tokens = Lexer(source).run();
    const Definitions defs = definitions(tokens);
    std::vector<SourceTerm> terms;
    // Advances one token at a time even after a match, so a wanted call nested in another call's
    // arguments is found too. Qualified and member calls match by their last name. Terms come in
    // the order of the calls, with duplicates kept.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Ident || !isPunct(tokens[i + 1], "("))
            continue;
        for (const TranslatingCall& call : calls) {
            // An empty file applies the entry to every path. A function may have several entries,
            // for instance one per argument to be read.
            if (call.function != tokens[i].text || (!call.file.empty() && !endsWith(path, call.file)))
                continue;
            const std::size_t end = skipGroup(tokens, i + 1);
            // tokens[i + 1] is the opening bracket and end lies just past the closing one, so the
            // arguments are in [i + 2, end - 1).
            const std::vector<Span> args = splitTopLevel(tokens, i + 2, end - 1, ",");
            const auto isTrue = [&](int k) {
                return k >= 0 && k < static_cast<int>(args.size()) && args[static_cast<std::size_t>(k)].size() == 1 &&
                       args[static_cast<std::size_t>(k)][0].text == "true";
            };
            // A negative position means there is no such flag. Otherwise the call is skipped only
            // when that argument is the bare word true; a variable there does not count.
            if (isTrue(call.untranslatedWhenTrue))
                continue;
            // A call with too few arguments, such as one relying on defaults, adds nothing. The
            // position is cast to an index, so it must be zero or more.
            if (call.argument < static_cast<int>(args.size()))
                argumentTerms(args[static_cast<std::size_t>(call.argument)], defs, terms);
        }
    }
    return terms;
}
