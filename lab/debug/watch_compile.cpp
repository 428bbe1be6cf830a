// Compiling watch expressions to paths of offsets and pointer hops, and the
// children a watch expands to.
#include <cctype>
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
    return at == text.size() || text[at] == '.' || text[at] == '[' || text[at] == ' ' ||
           text.substr(at, 2) == "->";
}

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

}  // namespace

const std::string& WatchTypeName(const DebugInfo& info, const WatchPath& path) {
    return TypeName(info, path.type);
}

bool CompileWatch(const DebugInfo& info, const std::string& expression, WatchPath* path,
                  std::string* error) {
    std::string text = expression;
    for (std::size_t at; (at = text.find(kAnonymousNamespace)) != std::string::npos;)
        text.erase(at, kAnonymousNamespace.size());
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.empty()) {
        *error = "empty watch expression";
        return false;
    }
    if (!info.hasDebugInfo) {
        *error = kNoDebugInfoNotice;
        return false;
    }
    std::size_t at = 0;
    const DebugVariable* root = MatchRoot(info, text, &at);
    if (!root) {
        std::size_t end = 0;
        while (end < text.size() && !RootEndsAt(text, end)) ++end;
        *error = UnknownRootError(info, text.substr(0, end));
        return false;
    }
    WatchPath compiled;
    compiled.expression = root->name;
    compiled.type = root->type;
    compiled.rootAddress = root->address;
    compiled.offsets = {0};
    FollowReferences(info, &compiled);

    while (true) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) break;
        if (compiled.bitSize != 0) {
            *error = compiled.expression + " is a bit-field: nothing follows it";
            return false;
        }
        const bool arrow = text.compare(at, 2, "->") == 0;
        if (arrow || text[at] == '.') {
            at += arrow ? 2 : 1;
            while (at < text.size() && text[at] == ' ') ++at;
            const std::size_t start = at;
            while (at < text.size() && IdentifierCharacter(text[at])) ++at;
            const std::string name = text.substr(start, at - start);
            if (name.empty()) {
                *error = "a field name must follow " + compiled.expression + (arrow ? "->" : ".");
                return false;
            }
            const bool pointer = IsKind(info, compiled.type, DebugTypeKind::kPointer);
            if (arrow && !pointer) {
                *error = compiled.expression + " is not a pointer (" + TypeName(info, compiled.type) +
                         "): use '.'";
                return false;
            }
            if (pointer) Dereference(info, &compiled);
            if (!IsKind(info, compiled.type, DebugTypeKind::kRecord)) {
                *error = compiled.expression + " is not a struct (" + TypeName(info, compiled.type) +
                         ")";
                return false;
            }
            DebugField field;
            if (!FindField(info, compiled.type, name, 0, &field)) {
                *error = TypeName(info, ResolvedType(info.types, compiled.type)) + " has no field '" +
                         name + "'";
                return false;
            }
            ApplyField(&compiled, field);
            compiled.expression += (arrow ? "->" : ".") + name;
        } else if (text[at] == '[') {
            const std::size_t close = text.find(']', at);
            const std::string digits =
                close == std::string::npos ? "" : text.substr(at + 1, close - at - 1);
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos) {
                *error = "an index in [] must be a number from 0, after " + compiled.expression;
                return false;
            }
            const std::uint64_t index = std::stoull(digits);
            const DebugType* type = Resolved(info, compiled.type);
            if (type && type->kind == DebugTypeKind::kArray) {
                if (type->count != 0 && index >= type->count) {
                    *error = "index " + digits + " is past the end of " + compiled.expression + " (" +
                             std::to_string(type->count) + " elements)";
                    return false;
                }
                compiled.type = type->target;
            } else if (type && type->kind == DebugTypeKind::kPointer && SizeOf(info, type->target) > 0) {
                Dereference(info, &compiled);
            } else {
                *error = compiled.expression + " is not an array or a pointer to one (" +
                         TypeName(info, compiled.type) + ")";
                return false;
            }
            compiled.offsets.back() += static_cast<std::int64_t>(index * SizeOf(info, compiled.type));
            compiled.expression.append("[").append(std::to_string(index)).append("]");
            at = close + 1;
        } else {
            *error = "unexpected '" + text.substr(at) + "' after " + compiled.expression;
            return false;
        }
        FollowReferences(info, &compiled);
    }
    *path = std::move(compiled);
    return true;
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

std::vector<WatchChild> WatchChildren(const DebugInfo& info, const WatchPath& path,
                                      std::size_t first, std::size_t limit) {
    std::vector<WatchChild> children;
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
