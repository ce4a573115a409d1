/*
 * Turns statements and record filters in the old table dialect into SQL for the engine. RewriteSql
 * and ParamNames scan a statement from left to right and share CopyQuoted, so that a colon or a
 * type word inside quotes is not taken for a parameter or a column type. TranslateFilter does a
 * real parse: a recursive parser reads one token ahead, and its levels return finished SQL while
 * text constants collect in a list of values to bind. TypeFromDecl serves the way back, from a
 * declared column type to a field type and size.
 */
#include "platform/bde/LocalSql.h"

#include <cctype>

namespace vkr {

namespace {

// The cast matters: a byte above 127 in a signed char would reach isalpha as a negative number,
// which is undefined behaviour.
bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Strips a trailing ".DB" (any case) from a name.
bool StripDbSuffix(std::string& name) {
    // The length must exceed 3, so a name that is just ".DB" is kept and never becomes empty.
    if (name.size() > 3 && name[name.size() - 3] == '.' &&
        std::toupper(static_cast<unsigned char>(name[name.size() - 2])) == 'D' &&
        std::toupper(static_cast<unsigned char>(name[name.size() - 1])) == 'B') {
        name.resize(name.size() - 3);
        return true;
    }
    return false;
}

// Copies a quoted run starting at i (the opening quote) to out; returns the
// index after the closing quote.
size_t CopyQuoted(const std::string& s, size_t i, std::string& out) {
    char q = s[i];
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == q) {
            // A doubled quote stands for one quote inside the run and does not end it: 'it''s' is
            // copied whole. Without a closing quote the run extends to the end of the text.
            if (j + 1 < s.size() && s[j + 1] == q) {
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        ++j;
    }
    out.append(s, i, j - i);
    return j;
}

// Returns up to n leading words in upper case with single spaces, so "create   table X" with n = 2
// gives "CREATE TABLE". It stops at the first character that is neither space nor part of a name:
// "select *" gives just "SELECT".
std::string FirstWords(const std::string& s, int n) {
    std::string out;
    size_t i = 0;
    int words = 0;
    while (i < s.size() && words < n) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        size_t b = i;
        while (i < s.size() && IsIdentChar(s[i]))
            ++i;
        if (i == b) break;
        if (!out.empty()) out += ' ';
        out += UpperAscii(s.substr(b, i - b));
        ++words;
    }
    return out;
}

} // namespace

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Names are compared without regard to the case of ASCII letters only,
    // whatever locale the program runs in.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
    return true;
}

// Copies the statement to a new string and changes only names and, in the two DDL forms, type
// words. The branch order matters: quotes and comments are recognised before names, so their
// contents never reach the type replacement.
std::string RewriteSql(const std::string& sql) {
    std::string head = FirstWords(sql, 2);
    bool ddl = head == "CREATE TABLE" || head == "ALTER TABLE";
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'') {
            i = CopyQuoted(sql, i, out);
        } else if (c == '"') {
            std::string tok;
            size_t j = CopyQuoted(sql, i, tok);
            // The suffix is tested without the quotes, which are put back afterwards: "Orders.DB"
            // becomes "Orders". A token without the suffix goes out exactly as it was written.
            std::string inner = tok.substr(1, tok.size() >= 2 ? tok.size() - 2 : 0);
            if (StripDbSuffix(inner))
                out += "\"" + inner + "\"";
            else
                out += tok;
            i = j;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A comment is copied as it stands, so a quote character in it cannot open a quoted
            // run. The newline is left for the next pass, which copies it like other plain
            // characters.
            while (i < sql.size() && sql[i] != '\n')
                out += sql[i++];
        } else if (IsIdentStart(c)) {
            size_t j = i;
            while (j < sql.size() && IsIdentChar(sql[j]))
                ++j;
            std::string word = sql.substr(i, j - i);
            // NAME.DB (not followed by more name characters)
            if (j + 2 < sql.size() + 0 && j + 3 <= sql.size() && sql[j] == '.' &&
                std::toupper(static_cast<unsigned char>(sql[j + 1])) == 'D' &&
                std::toupper(static_cast<unsigned char>(sql[j + 2])) == 'B' &&
                (j + 3 == sql.size() || !IsIdentChar(sql[j + 3]))) {
                // Only the word is written and the three characters of ".DB" are skipped, so
                // Orders.DB.Id becomes Orders.Id. In Orders.DBF the F is a name character, so that
                // name is left alone.
                out += word;
                i = j + 3;
                continue;
            }
            // Type words are replaced only in table definitions; in a query the same word may well
            // be a column name.
            if (ddl) {
                std::string up = UpperAscii(word);
                if (up == "NUMERIC" || up == "FLOAT" || up == "MONEY") {
                    out += "REAL";
                    i = j;
                    continue;
                }
                if (up == "BLOB" || up == "MEMO" || up == "GRAPHIC") {
                    // drop a size "(240)"
                    size_t k = j;
                    while (k < sql.size() && sql[k] == ' ')
                        ++k;
                    if (k < sql.size() && sql[k] == '(') {
                        // The search for the closing bracket drops everything in between, so
                        // BLOB(240,1) becomes BLOB. If there is no closing bracket, j stays put
                        // and the text after the word is copied normally.
                        size_t e = sql.find(')', k);
                        if (e != std::string::npos) j = e + 1;
                    }
                    out += up == "BLOB" || up == "GRAPHIC" ? "BLOB" : "TEXT";
                    i = j;
                    continue;
                }
                if (up == "CHAR" || up == "VARCHAR" || up == "ALPHA") {
                    // Only the word is replaced. A width after it is copied by the later passes,
                    // so VARCHAR(20) becomes CHAR(20), and TypeFromDecl can read the 20 from such
                    // a declaration.
                    out += "CHAR";
                    i = j;
                    continue;
                }
                if (up == "INTEGER" || up == "SMALLINT" || up == "INT") {
                    out += "INTEGER";
                    i = j;
                    continue;
                }
            }
            out += word;
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::vector<std::string> ParamNames(const std::string& sql) {
    std::vector<std::string> names;
    std::string scratch;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // The quoted text is copied only because CopyQuoted needs a target; what counts here
            // is the index after the closing quote.
            scratch.clear();
            // Skipping quoted runs keeps the colon in a text such as 'at:noon' from counting as a
            // parameter.
            i = CopyQuoted(sql, i, scratch);
        } else if (c == ':' && i + 1 < sql.size() && IsIdentStart(sql[i + 1]) &&
                   (i == 0 || sql[i - 1] != ':')) {
            // A colon next to another colon does not start a parameter: in a::b the first is not
            // followed by a name, and the second is ruled out by the one before it.
            size_t j = i + 1;
            while (j < sql.size() && IsIdentChar(sql[j]))
                ++j;
            std::string n = sql.substr(i + 1, j - i - 1);
            // Names differing only in case are one parameter and keep the spelling seen first:
            // ":Id" followed by ":ID" gives the single entry "Id".
            bool seen = false;
            for (auto& x : names)
                if (SameText(x, n)) seen = true;
            if (!seen) names.push_back(n);
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

namespace {

// For Text, v holds the contents without the outer quotes and with doubled quotes reduced to one;
// for Ident it holds the name without square brackets.
struct Tok {
    enum K { End, Ident, Text, Number, Op, LParen, RParen } k;
    std::string v;
};

// Recursive parser with one token of lookahead: tok_ is the token not yet used, and a method that
// uses it calls Advance before returning. OR binds loosest, then AND, then NOT, then a single
// comparison, the order SQL uses too, so the pieces can be joined without extra brackets. It keeps
// a reference to the filter text, which must outlive the parser.
class FilterParser {
public:
    FilterParser(const std::string& s, const std::string& prefix) : s_(s), prefix_(prefix) { Advance(); }

    TranslatedFilter Run() {
        TranslatedFilter r;
        r.sql = Or();
        // Anything left after a complete condition is an error, such as the second bracket in "(A
        // = 1))".
        if (tok_.k != Tok::End) Fail();
        r.params = std::move(params_);
        return r;
    }

private:
    [[noreturn]] void Fail() { throw EDatabaseError("Filter expression incorrectly terminated: " + s_); }

    // Brackets and NOTs inside one another, each a level of the parser's
    // own recursion: a deeper filter is refused instead of running the
    // stack out.
    static constexpr int kMaxNesting = 32;
    // Counts one level for as long as it is in scope. The destructor lowers the count again, so
    // brackets side by side do not add up: "(A = 1) AND (B = 2)" never goes deeper than 1. The
    // 33rd level open at once throws.
    struct Level {
        explicit Level(FilterParser& p) : p_(p) {
            if (++p_.depth_ > kMaxNesting)
                throw EDatabaseError("Filter expression nested too deeply (more than " +
                                     std::to_string(kMaxNesting) + " levels): " + p_.s_.substr(0, 200));
        }
        ~Level() { --p_.depth_; }
        FilterParser& p_;
    };

    // Reads the next token into tok_ and moves p_ past it. At the end of the text it sets End, and
    // further calls keep giving End.
    void Advance() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_])))
            ++p_;
        if (p_ >= s_.size()) {
            tok_ = {Tok::End, {}};
            return;
        }
        char c = s_[p_];
        if (c == '\'' || c == '"') {
            std::string v;
            size_t j = p_ + 1;
            bool closed = false;
            while (j < s_.size()) {
                if (s_[j] == c) {
                    if (j + 1 < s_.size() && s_[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                v += s_[j++];
            }
            if (!closed) Fail();
            p_ = j;
            tok_ = {Tok::Text, v};
        } else if (c == '[') {
            // Square brackets allow names with spaces or other special characters; the name runs
            // to the next closing bracket.
            size_t e = s_.find(']', p_);
            if (e == std::string::npos) Fail();
            tok_ = {Tok::Ident, s_.substr(p_ + 1, e - p_ - 1)};
            p_ = e + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && p_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_ + 1])))) {
            // A minus directly before a digit belongs to the number. The filter grammar has no
            // arithmetic, so it cannot mean a subtraction.
            size_t j = p_ + 1;
            while (j < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[j])) || s_[j] == '.'))
                ++j;
            tok_ = {Tok::Number, s_.substr(p_, j - p_)};
            p_ = j;
        } else if (IsIdentStart(c)) {
            size_t j = p_;
            while (j < s_.size() && (IsIdentChar(s_[j]) || s_[j] == '.'))
                ++j;
            tok_ = {Tok::Ident, s_.substr(p_, j - p_)};
            p_ = j;
        } else if (c == '(') {
            tok_ = {Tok::LParen, "("};
            ++p_;
        } else if (c == ')') {
            tok_ = {Tok::RParen, ")"};
            ++p_;
        } else if (c == '<' || c == '>' || c == '=' || c == '!') {
            std::string op(1, c);
            if (p_ + 1 < s_.size() && (s_[p_ + 1] == '=' || (c == '<' && s_[p_ + 1] == '>'))) {
                op += s_[p_ + 1];
            }
            p_ += op.size();
            // Both spellings of "not equal" become "<>", so Primary has only one to test for.
            if (op == "!=") op = "<>";
            if (op == "!") Fail();
            tok_ = {Tok::Op, op};
        } else {
            Fail();
        }
    }

    bool IsWord(const char* w) const { return tok_.k == Tok::Ident && SameText(tok_.v, w); }

    std::string Or() {
        std::string l = And();
        // A chain of ORs is handled by this loop and not by recursion, so its length does not
        // count towards the nesting limit; And works the same way.
        while (IsWord("OR")) {
            Advance();
            l = l + " OR " + And();
        }
        return l;
    }
    std::string And() {
        std::string l = Not();
        while (IsWord("AND")) {
            Advance();
            l = l + " AND " + Not();
        }
        return l;
    }
    std::string Not() {
        if (IsWord("NOT")) {
            Level level(*this);
            Advance();
            return "NOT " + Not();
        }
        return Primary();
    }
    // Reads one side of a comparison. Names and numbers come back as SQL, but a text constant
    // comes back raw through text with isText set, because Primary must look at its value before
    // choosing the form of the condition.
    std::string Operand(bool& isText, std::string& text) {
        isText = false;
        if (tok_.k == Tok::Ident) {
            // A field name is always one name, whatever it holds; quoted so
            // that a misspelt name is an error, never taken for a text.
            std::string v = "`";
            // A backquote inside the name is doubled, so it cannot end the quoted name early.
            for (char ch : tok_.v)
                v += ch == '`' ? std::string("``") : std::string(1, ch);
            v += "`";
            Advance();
            return v;
        }
        if (tok_.k == Tok::Number) {
            std::string v = tok_.v;
            Advance();
            return v;
        }
        if (tok_.k == Tok::Text) {
            isText = true;
            text = tok_.v;
            Advance();
            return {};
        }
        Fail();
    }
    std::string Param(const std::string& text) {
        // The number is the position the value is about to take in params_, so with prefix "f" the
        // first text is :f0 and the second :f1. Naming and storing must stay together in this
        // order.
        std::string name = ":" + prefix_ + std::to_string(params_.size());
        params_.push_back(Value::FromText(text));
        return name;
    }
    // Handles a bracketed condition, an IS NULL test or one comparison. With prefix "f", Name =
    // 'x' gives `Name` = :f0 and the value x.
    std::string Primary() {
        if (tok_.k == Tok::LParen) {
            Level level(*this);
            Advance();
            std::string e = Or();
            if (tok_.k != Tok::RParen) Fail();
            Advance();
            return "(" + e + ")";
        }
        bool lText;
        std::string lVal;
        std::string left = Operand(lText, lVal);
        // The left text is bound before the right side is read, so parameter numbers follow the
        // order in the filter.
        if (lText) left = Param(lVal);
        if (IsWord("IS")) {
            Advance();
            bool neg = false;
            if (IsWord("NOT")) {
                neg = true;
                Advance();
            }
            if (!IsWord("NULL")) Fail();
            Advance();
            return left + (neg ? " IS NOT NULL" : " IS NULL");
        }
        if (tok_.k != Tok::Op) Fail();
        std::string op = tok_.v;
        Advance();
        bool rText;
        std::string rVal;
        std::string right = Operand(rText, rVal);
        if (!rText) return left + " " + op + " " + right;
        // A blank field may be stored as null or as an empty text, and SQL comparisons with null
        // are never true, so both cases are spelled out. The outer brackets keep the inner OR from
        // mixing with an AND next to it.
        if (rVal.empty() && (op == "=" || op == "<>")) {
            std::string p = Param("");
            if (op == "=") return "(" + left + " IS NULL OR " + left + " = " + p + ")";
            return "(" + left + " IS NOT NULL AND " + left + " <> " + p + ")";
        }
        // The length test leaves a lone "*" as an ordinary text to compare with. Under operators
        // other than "=" a final "*" has no special meaning either.
        if (op == "=" && rVal.size() > 1 && rVal.back() == '*') {
            std::string pattern;
            for (size_t k = 0; k + 1 < rVal.size(); ++k) {
                char ch = rVal[k];
                // Only the final star is a wildcard. Earlier characters that GLOB treats specially
                // are put in brackets to match themselves: 'a?b*' is bound as a[?]b*.
                if (ch == '*' || ch == '?' || ch == '[')
                    pattern += std::string("[") + ch + "]";
                else
                    pattern += ch;
            }
            return left + " GLOB " + Param(pattern + "*");
        }
        return left + " " + op + " " + Param(rVal);
    }

    const std::string& s_;
    std::string prefix_;
    size_t p_ = 0;
    int depth_ = 0;
    Tok tok_{Tok::End, {}};
    std::vector<Value> params_;
};

} // namespace

TranslatedFilter TranslateFilter(const std::string& filter, const std::string& prefix) {
    bool blank = true;
    for (char c : filter)
        if (!std::isspace(static_cast<unsigned char>(c))) blank = false;
    // A blank filter means no condition and gives empty SQL with no values; the parser would
    // reject it for lack of an operand.
    if (blank) return {};
    return FilterParser(filter, prefix).Run();
}

// Goes mostly by how the declaration starts, so a width or trailing words do not matter: CHAR(8)
// gives ftString with size 8. An undeclared type gives ftUnknown, and an unrecognised one is
// treated as a string of 255.
void TypeFromDecl(const std::string& declIn, TFieldType& type, int& size) {
    std::string decl = UpperAscii(declIn);
    size = 0;
    auto width = [&]() {
        size_t b = decl.find('(');
        // atoi starts after the bracket and stops at the first character that is not a digit, so
        // "CHAR(8)" yields 8. Without a bracket size stays 0, which for strings then becomes 255.
        if (b != std::string::npos) size = std::atoi(decl.c_str() + b + 1);
    };
    if (decl.rfind("CHAR", 0) == 0 || decl.rfind("VARCHAR", 0) == 0 || decl.rfind("TEXT", 0) == 0 ||
        decl.rfind("ALPHA", 0) == 0) {
        type = decl.rfind("TEXT", 0) == 0 ? ftMemo : ftString;
        width();
        if (type == ftString && size == 0) size = 255;
    } else if (decl.rfind("INT", 0) == 0 || decl == "SMALLINT" || decl == "BIGINT") {
        type = ftInteger;
    } else if (decl.rfind("REAL", 0) == 0 || decl.rfind("NUMERIC", 0) == 0 || decl.rfind("FLOAT", 0) == 0 ||
               decl.rfind("DOUBLE", 0) == 0 || decl.rfind("DECIMAL", 0) == 0) {
        type = ftFloat;
    } else if (decl.rfind("BLOB", 0) == 0) {
        type = ftBlob;
    } else if (decl.empty()) {
        type = ftUnknown;
    } else {
        type = ftString;
        size = 255;
    }
}

} // namespace vkr
