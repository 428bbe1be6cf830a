// Compiling watch expressions to paths of offsets and pointer hops, and the
// children a watch expands to.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lab/debug/watch.h"

namespace {

constexpr std::string_view kAnonymousNamespace = "(anonymous namespace)::";

const DebugType* Resolved(const DebugInfo& info, int type) {
    const int resolved = ResolvedType(info.types, type);
    return resolved < 0 ? nullptr : &info.types[resolved];
}

std::uint64_t SizeOf(const DebugInfo& info, int type) {
    const DebugType* resolved = Resolved(info, type);
    return resolved ? resolved->size : 0;
}

bool IsKind(const DebugInfo& info, int type, DebugTypeKind kind) {
    const DebugType* resolved = Resolved(info, type);
    return resolved && resolved->kind == kind;
}

const std::string& TypeName(const DebugInfo& info, int type) { return DebugTypeName(info.types, type); }

// Follows a reference: the value is where the stored pointer points.
void FollowReferences(const DebugInfo& info, WatchPath* path) {
    for (int hops = 0; hops < 8 && IsKind(info, path->type, DebugTypeKind::kReference); ++hops) {
        path->type = Resolved(info, path->type)->target;
        path->offsets.push_back(0);
    }
}

void Dereference(const DebugInfo& info, WatchPath* path) {
    path->type = Resolved(info, path->type)->target;
    path->offsets.push_back(0);
}

// A field of a record by name: its own first, then those of its bases and
// anonymous members, as C++ finds them. `offset` is from the record's start.
bool FindField(const DebugInfo& info, int record, std::string_view name, std::uint64_t base,
               DebugField* found, int depth = 0) {
    const DebugType* type = Resolved(info, record);
    if (!type || type->kind != DebugTypeKind::kRecord || depth > 16) return false;
    for (const DebugField& field : type->fields) {
        if (!field.isBase && field.name == name) {
            *found = field;
            found->offset += base;
            return true;
        }
    }
    for (const DebugField& field : type->fields)
        if ((field.isBase || field.name.empty()) &&
            FindField(info, field.type, name, base + field.offset, found, depth + 1))
            return true;
    return false;
}

// A record's fields as the tree shows them: bases' and anonymous members'
// fields in line, offsets from the record's start.
void FlattenFields(const DebugInfo& info, int record, std::uint64_t base,
                   std::vector<DebugField>* fields, int depth = 0) {
    const DebugType* type = Resolved(info, record);
    if (!type || type->kind != DebugTypeKind::kRecord || depth > 16) return;
    for (const DebugField& field : type->fields) {
        if ((field.isBase || field.name.empty()) && IsKind(info, field.type, DebugTypeKind::kRecord)) {
            FlattenFields(info, field.type, base + field.offset, fields, depth + 1);
            continue;
        }
        if (field.name.empty()) continue;
        fields->push_back(field);
        fields->back().offset += base;
    }
}

bool IdentifierCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool RootEndsAt(std::string_view text, std::size_t at) {
    return at == text.size() || text[at] == '.' || text[at] == '[' || text[at] == ' ' || text[at] == ')' ||
           text.substr(at, 2) == "->" || text[at] == '=' || text[at] == '!' || text[at] == '<' ||
           text[at] == '>';
}

// The bench's records, as roots of their own.
struct RecordRoot {
    const char* name;
    std::uint64_t offset;
};
constexpr RecordRoot kRecordRoots[] = {{"boss", kWatchBossRecord}, {"player", kWatchPlayerRecord}};

// The listed variable the expression starts with: the longest name (or full
// name) that is followed by the end or an accessor.
const DebugVariable* MatchRoot(const DebugInfo& info, std::string_view text, std::size_t* length) {
    const DebugVariable* best = nullptr;
    *length = 0;
    for (const DebugVariable& variable : info.variables) {
        for (const std::string* name : {&variable.name, &variable.fullName}) {
            if (name->empty() || name->size() <= *length || text.substr(0, name->size()) != *name ||
                !RootEndsAt(text, name->size()))
                continue;
            best = &variable;
            *length = name->size();
        }
    }
    return best;
}

// A listed name as written before it was told apart from others: without
// its source file and with empty parameter lists ("'a.cpp'::Tick(int)::n"
// -> "Tick()::n").
std::string ShortSpelling(std::string_view name) {
    if (!name.empty() && name[0] == '\'') {
        const std::size_t close = name.find("'::", 1);
        if (close != std::string_view::npos) name.remove_prefix(close + 3);
    }
    std::string spelling;
    int depth = 0;
    for (const char c : name) {
        if (c == '(' && depth++ == 0) spelling += "()";
        if (depth == 0) spelling += c;
        if (c == ')') --depth;
    }
    const std::size_t number = spelling.rfind('#');
    if (number != std::string::npos) spelling.resize(number);
    return spelling;
}

// Why a root name matched nothing: no such variable, or several that were
// given longer names to tell them apart.
std::string UnknownRootError(const DebugInfo& info, const std::string& root) {
    std::vector<const std::string*> candidates;
    for (const DebugVariable& variable : info.variables)
        if (ShortSpelling(variable.name) == root) candidates.push_back(&variable.name);
    if (candidates.size() < 2) return "no variable named '" + root + "'";
    std::string error = "'" + root + "' names " + std::to_string(candidates.size()) + " variables:";
    for (std::size_t i = 0; i < candidates.size(); ++i) error += (i ? ", " : " ") + *candidates[i];
    return error;
}

void ApplyField(WatchPath* path, const DebugField& field) {
    path->offsets.back() += static_cast<std::int64_t>(field.offset);
    path->type = field.type;
    path->bitOffset = field.bitOffset;
    path->bitSize = field.bitSize;
}

struct CompareWord {
    const char* text;
    WatchCompare compare;
};

// Longest first, so "<=" is not read as "<".
constexpr CompareWord kCompares[] = {
    {"==", WatchCompare::kEqual},        {"!=", WatchCompare::kNotEqual}, {"<=", WatchCompare::kLessEqual},
    {">=", WatchCompare::kGreaterEqual}, {"<", WatchCompare::kLess},      {">", WatchCompare::kGreater},
};

std::string Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start, text.find_last_not_of(" \t") - start + 1));
}

// The whole text as a number: "3", "-2.5", "1e3", "0x10".
bool WholeNumber(const std::string& text, double* number) {
    if (text.empty()) return false;
    char* end = nullptr;
    *number = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}


// One watch expression, read left to right by the grammar
//   unary   := '*' unary | '(' TYPE ['*'] ')' unary | postfix
//   postfix := primary { '.' NAME | '->' NAME | '[' INDEX ']' }
//   primary := '(' unary ')' | ROOT
// into a path; the first error met is the one told.
class ExpressionParser {
public:
    ExpressionParser(const DebugInfo& info, std::string_view text) : info_(info), text_(text) {}

    bool Parse(WatchPath* path, std::string* error) {
        Term term;
        if (Unary(&term)) {
            Skip();
            if (at_ < text_.size()) Fail("unexpected '" + std::string(text_.substr(at_)) + "' after " + term.path.expression);
        }
        if (!error_.empty()) {
            *error = error_;
            return false;
        }
        *path = std::move(term.path);
        return true;
    }

private:
    struct Term {
        WatchPath path;
        bool grouped = false;    // a cast or `*` that a postfix after it must not reach into
        bool recordRoot = false;  // `boss` or `player` as they stand: `->` reads as `.`
    };

    bool Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    void Skip() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    // The ')' that closes the '(' at `open`, or npos.
    std::size_t Closing(std::size_t open) const {
        int depth = 0;
        bool quoted = false;
        for (std::size_t i = open; i < text_.size(); ++i) {
            if (text_[i] == '\'') quoted = !quoted;
            if (quoted) continue;
            if (text_[i] == '(') ++depth;
            if (text_[i] == ')' && --depth == 0) return i;
        }
        return std::string_view::npos;
    }

    bool Unary(Term* term) {
        Skip();
        if (at_ < text_.size() && text_[at_] == '*') {
            ++at_;
            if (!Unary(term)) return false;
            const DebugType* type = Resolved(info_, term->path.type);
            if (!type || type->kind != DebugTypeKind::kPointer || SizeOf(info_, type->target) == 0) {
                return Fail(term->path.expression + " is not a pointer (" + TypeName(info_, term->path.type) + ")");
            }
            Dereference(info_, &term->path);
            FollowReferences(info_, &term->path);
            term->path.expression = "*" + Grouped(*term);
            term->grouped = true;
            term->recordRoot = false;
            return true;
        }
        if (at_ < text_.size() && text_[at_] == '(') {
            const std::size_t close = Closing(at_);
            if (close != std::string_view::npos) {
                std::string_view inside = text_.substr(at_ + 1, close - at_ - 1);
                int stars = 0;
                while (!inside.empty() && (inside.back() == ' ' || inside.back() == '*' || inside.back() == '&')) {
                    if (inside.back() == '*') ++stars;
                    inside.remove_suffix(1);
                }
                while (!inside.empty() && inside.front() == ' ') inside.remove_prefix(1);
                if (const DebugNamedType* cast = inside.empty() ? nullptr : FindNamedType(info_, std::string(inside))) {
                    at_ = close + 1;
                    if (!Unary(term)) return false;
                    return Cast(*cast, stars, term);
                }
            }
        }
        return Postfix(term);
    }

    std::string Grouped(const Term& term) const {
        return term.grouped ? "(" + term.path.expression + ")" : term.path.expression;
    }

    // (T*)E reads E's address as a T: E a pointer (its value), or a record
    // the path reaches through a stored pointer (`boss`: the bench's own);
    // (T)E reads E's bytes as a T.
    bool Cast(const DebugNamedType& cast, int stars, Term* term) {
        WatchPath& path = term->path;
        const std::string written = "(" + cast.name + (stars > 0 ? "*" : "") + ")";
        if (stars > 1) return Fail(written.substr(0, written.size() - 1) + std::string(stars - 1, '*') + "): cast to one pointer at most");
        if (path.bitSize != 0) return Fail(path.expression + " is a bit-field: it has no address to cast");
        const DebugType* type = Resolved(info_, path.type);
        if (stars == 0) {
            path.type = cast.type;
        } else if (type && type->kind == DebugTypeKind::kPointer) {
            path.type = cast.pointer;
        } else if (path.offsets.size() >= 2 && path.offsets.back() == 0) {
            // The value is where the last pointer read points: that pointer.
            path.offsets.pop_back();
            path.type = cast.pointer;
        } else {
            return Fail(written + " casts a pointer, boss or player, not " + path.expression + " (" +
                        TypeName(info_, path.type) + ")");
        }
        path.expression = written + Grouped(*term);
        term->grouped = true;
        term->recordRoot = false;
        return true;
    }

    bool Root(Term* term) {
        const std::string_view rest = text_.substr(at_);
        std::size_t length = 0;
        const DebugVariable* variable = MatchRoot(info_, rest, &length);
        WatchPath& path = term->path;
        if (variable) {
            path.expression = variable->name;
            path.type = variable->type;
            path.rootAddress = variable->address;
            path.offsets = {0};
            at_ += length;
            FollowReferences(info_, &path);
            return true;
        }
        for (const RecordRoot& root : kRecordRoots) {
            const std::size_t size = std::strlen(root.name);
            if (rest.substr(0, size) != root.name || !RootEndsAt(rest, size)) continue;
            path.expression = root.name;
            path.type = root.offset == kWatchBossRecord ? info_.bossType : info_.playerType;
            path.root = WatchRoot::kRecords;
            path.rootAddress = root.offset;
            path.offsets = {0, 0};  // the table's pointer, then the record
            at_ += size;
            term->recordRoot = true;
            return true;
        }
        // Parentheses within a name are its own: "Tick()::calls".
        std::size_t end = 0;
        for (int depth = 0; end < rest.size() && (depth > 0 || !RootEndsAt(rest, end)); ++end) {
            if (rest[end] == '(') ++depth;
            if (rest[end] == ')') --depth;
        }
        const std::string name(rest.substr(0, end));
        if (name.empty()) return Fail(rest.empty() ? "empty watch expression" : "unexpected '" + std::string(rest) + "'");
        for (const DebugOptimizedOut& out : info_.optimizedOut) {
            if (out.name == name || ShortSpelling(out.name) == name) {
                return Fail(name + " is optimized out: this build keeps no place for it in memory");
            }
        }
        if (!info_.hasDebugInfo) return Fail(kNoDebugInfoNotice);
        return Fail(UnknownRootError(info_, name));
    }

    bool Postfix(Term* term) {
        Skip();
        if (at_ < text_.size() && text_[at_] == '(') {
            const std::size_t close = Closing(at_);
            if (close == std::string_view::npos) return Fail("a '(' is not closed");
            // "(Name*)" that is no type: a cast the debug information cannot read.
            const std::string inside = Trimmed(text_.substr(at_ + 1, close - at_ - 1));
            if (!inside.empty() && inside.back() == '*') {
                std::string name = inside;
                while (!name.empty() && (name.back() == '*' || name.back() == ' ')) name.pop_back();
                return Fail("no type named '" + name + "' in the debug information");
            }
            ++at_;
            if (!Unary(term)) return false;
            Skip();
            if (at_ != close) return Fail("unexpected '" + std::string(text_.substr(at_, close - at_)) + "' after " + term->path.expression);
            at_ = close + 1;
        } else if (!Root(term)) {
            return false;
        }
        WatchPath& compiled = term->path;
        while (true) {
            Skip();
            if (at_ == text_.size()) break;
            const bool arrow = text_.compare(at_, 2, "->") == 0;
            if (!arrow && text_[at_] != '.' && text_[at_] != '[') break;
            if (compiled.bitSize != 0) return Fail(compiled.expression + " is a bit-field: nothing follows it");
            const std::string before = Grouped(*term);
            if (arrow || text_[at_] == '.') {
                at_ += arrow ? 2 : 1;
                Skip();
                const std::size_t start = at_;
                while (at_ < text_.size() && IdentifierCharacter(text_[at_])) ++at_;
                const std::string name(text_.substr(start, at_ - start));
                if (name.empty()) return Fail("a field name must follow " + before + (arrow ? "->" : "."));
                const bool pointer = IsKind(info_, compiled.type, DebugTypeKind::kPointer);
                const bool asDot = arrow && !pointer && term->recordRoot;
                if (arrow && !pointer && !asDot) {
                    return Fail(compiled.expression + " is not a pointer (" + TypeName(info_, compiled.type) + "): use '.'");
                }
                if (pointer) Dereference(info_, &compiled);
                if (!IsKind(info_, compiled.type, DebugTypeKind::kRecord)) {
                    return Fail(compiled.expression + " is not a struct (" + TypeName(info_, compiled.type) + ")");
                }
                DebugField field;
                if (!FindField(info_, compiled.type, name, 0, &field)) {
                    return Fail(TypeName(info_, ResolvedType(info_.types, compiled.type)) + " has no field '" + name + "'");
                }
                ApplyField(&compiled, field);
                compiled.expression = before + (arrow && !asDot ? "->" : ".") + name;
            } else {
                const std::size_t close = text_.find(']', at_);
                const std::string digits =
                    close == std::string_view::npos ? "" : std::string(text_.substr(at_ + 1, close - at_ - 1));
                if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
                    return Fail("an index in [] must be a number from 0, after " + compiled.expression);
                }
                const std::uint64_t index = std::stoull(digits);
                const DebugType* type = Resolved(info_, compiled.type);
                if (type && type->kind == DebugTypeKind::kArray) {
                    if (type->count != 0 && index >= type->count) {
                        return Fail("index " + digits + " is past the end of " + compiled.expression + " (" +
                                    std::to_string(type->count) + " elements)");
                    }
                    compiled.type = type->target;
                } else if (type && type->kind == DebugTypeKind::kPointer && SizeOf(info_, type->target) > 0) {
                    Dereference(info_, &compiled);
                } else {
                    return Fail(compiled.expression + " is not an array or a pointer to one (" +
                                TypeName(info_, compiled.type) + ")");
                }
                compiled.offsets.back() += static_cast<std::int64_t>(index * SizeOf(info_, compiled.type));
                compiled.expression = before + "[" + std::to_string(index) + "]";
                at_ = close + 1;
            }
            term->grouped = false;
            term->recordRoot = false;
            FollowReferences(info_, &compiled);
        }
        return true;
    }

    const DebugInfo& info_;
    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

const std::string& WatchTypeName(const DebugInfo& info, const WatchPath& path) {
    return TypeName(info, path.type);
}

bool CompileWatch(const DebugInfo& info, const std::string& expression, WatchPath* path,
                  std::string* error) {
    std::string text = expression;
    for (std::size_t at; (at = text.find(kAnonymousNamespace)) != std::string::npos;)
        text.erase(at, kAnonymousNamespace.size());
    text = Trimmed(text);
    if (text.empty()) {
        *error = "empty watch expression";
        return false;
    }
    return ExpressionParser(info, text).Parse(path, error);
}

const char* WatchCompareText(WatchCompare compare) {
    if (compare == WatchCompare::kChanges) return "changes";
    for (const CompareWord& word : kCompares) {
        if (word.compare == compare) return word.text;
    }
    return "?";
}

bool ParseWatchCondition(const std::string& text, WatchCondition* condition, std::string* error) {
    const std::string whole = Trimmed(text);
    const std::string changes = " changes";
    if (whole.size() > changes.size() &&
        whole.compare(whole.size() - changes.size(), changes.size(), changes) == 0) {
        condition->expression = Trimmed(std::string_view(whole).substr(0, whole.size() - changes.size()));
        condition->compare = WatchCompare::kChanges;
        condition->value = 0;
        return true;
    }
    // The expression's own characters never compare: `->` is a field, and
    // what lies in brackets, parentheses and quotes belongs to it. The
    // first comparison whose right side is a number is the one.
    std::string firstRight;
    bool compared = false;
    int depth = 0;
    bool quoted = false;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        const char c = whole[at];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth != 0) continue;
        if (whole.compare(at, 2, "->") == 0) {
            ++at;
            continue;
        }
        for (const CompareWord& word : kCompares) {
            const std::size_t size = std::strlen(word.text);
            if (whole.compare(at, size, word.text) != 0) continue;
            const std::string left = Trimmed(std::string_view(whole).substr(0, at));
            const std::string right = Trimmed(std::string_view(whole).substr(at + size));
            double number = 0;
            if (!WholeNumber(right, &number)) {
                if (!compared) firstRight = right;
                compared = true;
                break;
            }
            if (left.empty()) {
                *error = "name a watched value before " + std::string(word.text);
                return false;
            }
            condition->expression = left;
            condition->compare = word.compare;
            condition->value = number;
            return true;
        }
    }
    if (compared) {
        *error = "\"" + firstRight + "\" is not a number to compare with";
        return false;
    }
    *error = "write NAME == 3 (or !=, <, <=, >, >=), or NAME changes";
    return false;
}


std::size_t WatchChildCount(const DebugInfo& info, const WatchPath& path) {
    if (path.bitSize != 0) return 0;
    const DebugType* type = Resolved(info, path.type);
    if (!type) return 0;
    std::vector<DebugField> fields;
    switch (type->kind) {
    case DebugTypeKind::kRecord:
        FlattenFields(info, path.type, 0, &fields);
        return fields.size();
    case DebugTypeKind::kArray:
        return type->count;
    case DebugTypeKind::kPointer:
        if (IsKind(info, type->target, DebugTypeKind::kRecord)) {
            FlattenFields(info, type->target, 0, &fields);
            return fields.size();
        }
        return SizeOf(info, type->target) > 0 && !IsKind(info, type->target, DebugTypeKind::kFunction)
                   ? 1
                   : 0;
    default:
        return 0;
    }
}

std::vector<WatchChild> WatchChildren(const DebugInfo& info, const WatchPath& parent,
                                      std::size_t first, std::size_t limit) {
    std::vector<WatchChild> children;
    // A cast or a `*` reaches no further than its operand: its children's
    // expressions group it first, so they compile to the same paths.
    WatchPath path = parent;
    if (!path.expression.empty() && (path.expression[0] == '(' || path.expression[0] == '*'))
        path.expression = "(" + path.expression + ")";
    const std::size_t count = WatchChildCount(info, path);
    if (first >= count) return children;
    const std::size_t end = count - first < limit ? count : first + limit;
    const DebugType* type = Resolved(info, path.type);
    if (type->kind == DebugTypeKind::kArray) {
        const std::uint64_t elementSize = SizeOf(info, type->target);
        for (std::size_t i = first; i < end; ++i) {
            WatchChild child{std::string("[").append(std::to_string(i)).append("]"), path};
            child.path.type = type->target;
            child.path.offsets.back() += static_cast<std::int64_t>(i * elementSize);
            child.path.expression += child.label;
            FollowReferences(info, &child.path);
            children.push_back(std::move(child));
        }
        return children;
    }
    const bool throughPointer = type->kind == DebugTypeKind::kPointer;
    const int record = throughPointer ? type->target : path.type;
    if (throughPointer && !IsKind(info, record, DebugTypeKind::kRecord)) {
        WatchChild child{"[0]", path};
        Dereference(info, &child.path);
        child.path.expression += "[0]";
        FollowReferences(info, &child.path);
        children.push_back(std::move(child));
        return children;
    }
    std::vector<DebugField> fields;
    FlattenFields(info, record, 0, &fields);
    for (std::size_t i = first; i < end; ++i) {
        WatchChild child{fields[i].name, path};
        if (throughPointer) Dereference(info, &child.path);
        ApplyField(&child.path, fields[i]);
        child.path.expression += (throughPointer ? "->" : ".") + fields[i].name;
        FollowReferences(info, &child.path);
        children.push_back(std::move(child));
    }
    return children;
}
