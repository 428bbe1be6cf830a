#include "lab/debug/dwarf_types.h"

#include <dwarf.h>

#include <string_view>

namespace {

const std::string& ScopeOf(const DwarfTypeTable& table, Dwarf_Die* die) {
    static const std::string kGlobal;
    return DwarfScopeOf(*table.scopes, dwarf_dieoffset(die), kGlobal);
}

bool IsDeclaration(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    bool flag = false;
    return dwarf_attr(die, DW_AT_declaration, &attribute) && dwarf_formflag(&attribute, &flag) == 0 &&
           flag;
}

std::uint64_t ByteSize(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    Dwarf_Word size = 0;
    if (dwarf_formudata(dwarf_attr_integrate(die, DW_AT_byte_size, &attribute), &size) == 0)
        return size;
    return 0;
}

int AddType(DwarfTypeTable* table, DebugType type) {
    table->types->push_back(std::move(type));
    return static_cast<int>(table->types->size()) - 1;
}

DebugType& TypeAt(DwarfTypeTable* table, int index) { return (*table->types)[index]; }

const std::string& NameOf(DwarfTypeTable* table, int index) {
    return DebugTypeName(*table->types, index);
}

std::uint64_t SizeOf(DwarfTypeTable* table, int index) {
    const int resolved = ResolvedType(*table->types, index);
    return resolved < 0 ? 0 : TypeAt(table, resolved).size;
}

DebugType BaseType(Dwarf_Die* die) {
    DebugType type;
    const char* name = dwarf_diename(die);
    type.name = name ? name : "?";
    type.size = ByteSize(die);
    Dwarf_Attribute attribute;
    Dwarf_Word encoding = 0;
    dwarf_formudata(dwarf_attr(die, DW_AT_encoding, &attribute), &encoding);
    const bool integerSize = type.size == 1 || type.size == 2 || type.size == 4 || type.size == 8;
    switch (encoding) {
    case DW_ATE_signed:
        if (integerSize) type.kind = DebugTypeKind::kSigned;
        break;
    case DW_ATE_unsigned:
    case DW_ATE_UTF:  // char8_t, char16_t, char32_t: shown as their code
        if (integerSize) type.kind = DebugTypeKind::kUnsigned;
        break;
    case DW_ATE_signed_char:
    case DW_ATE_unsigned_char:
        if (type.size == 1) type.kind = DebugTypeKind::kChar;
        type.isSigned = encoding == DW_ATE_signed_char;
        break;
    case DW_ATE_boolean:
        if (type.size == 1) type.kind = DebugTypeKind::kBool;
        break;
    case DW_ATE_float:
        // long double is the x87 80-bit format in 16 bytes on x86_64, the
        // lab's own long double; _Float128 has the same size and is not.
        if (type.size == 4 || type.size == 8 ||
            (type.size == sizeof(long double) && type.name == "long double"))
            type.kind = DebugTypeKind::kFloat;
        break;
    default:
        break;
    }
    return type;
}

// A data member's offset: a constant, or the one-operation expression
// older DWARF uses. False for what needs the object to work out (virtual
// bases).
bool MemberOffset(Dwarf_Die* die, std::uint64_t* offset) {
    Dwarf_Attribute attribute;
    *offset = 0;
    if (!dwarf_attr(die, DW_AT_data_member_location, &attribute)) return true;  // union member
    Dwarf_Word constant = 0;
    if (dwarf_whatform(&attribute) != DW_FORM_exprloc &&
        dwarf_whatform(&attribute) != DW_FORM_block1 &&
        dwarf_formudata(&attribute, &constant) == 0) {
        *offset = constant;
        return true;
    }
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    if (dwarf_getlocation(&attribute, &ops, &count) == 0 && count == 1 &&
        ops[0].atom == DW_OP_plus_uconst) {
        *offset = ops[0].number;
        return true;
    }
    return false;
}

// Where a bit-field starts, in bits from the start of the record.
bool BitPosition(Dwarf_Die* die, std::uint64_t byteOffset, int bitSize, DwarfTypeTable* table,
                 int fieldType, std::uint64_t* position) {
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    if (dwarf_formudata(dwarf_attr(die, DW_AT_data_bit_offset, &attribute), &value) == 0) {
        *position = value;
        return true;
    }
    // DWARF 2/3: counted from the most significant bit of a storage unit of
    // the member's byte size at data_member_location.
    if (dwarf_formudata(dwarf_attr(die, DW_AT_bit_offset, &attribute), &value) == 0) {
        std::uint64_t storage = ByteSize(die);
        if (storage == 0) storage = SizeOf(table, fieldType);
        if (storage * 8 < value + static_cast<std::uint64_t>(bitSize)) return false;
        *position = byteOffset * 8 + storage * 8 - value - static_cast<std::uint64_t>(bitSize);
        return true;
    }
    return false;
}

void ConvertFields(DwarfTypeTable* table, Dwarf_Die* record, int index) {
    Dwarf_Die child;
    if (dwarf_child(record, &child) != 0) return;
    do {
        const int tag = dwarf_tag(&child);
        if (tag != DW_TAG_member && tag != DW_TAG_inheritance) continue;
        // Static members are declared here (DW_TAG_member in DWARF 4) and
        // live elsewhere; the vtable pointer is the compiler's.
        if (IsDeclaration(&child) || dwarf_hasattr(&child, DW_AT_artificial)) continue;
        DebugField field;
        if (!MemberOffset(&child, &field.offset)) continue;
        field.type = DwarfTypeOf(table, &child);
        field.isBase = tag == DW_TAG_inheritance;
        const char* name = dwarf_diename(&child);
        field.name = field.isBase ? NameOf(table, field.type) : (name ? name : "");
        const int bitSize = dwarf_bitsize(&child);
        if (bitSize > 0) {
            std::uint64_t position = 0;
            if (!BitPosition(&child, field.offset, bitSize, table, field.type, &position)) continue;
            field.offset = position / 8;
            field.bitOffset = static_cast<std::uint16_t>(position % 8);
            field.bitSize = static_cast<std::uint16_t>(bitSize);
        }
        TypeAt(table, index).fields.push_back(std::move(field));
    } while (dwarf_siblingof(&child, &child) == 0);
}

void ConvertEnumerators(Dwarf_Die* die, DebugType* type) {
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0) return;
    do {
        if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
        Dwarf_Attribute attribute;
        Dwarf_Sword value = 0;
        if (dwarf_formsdata(dwarf_attr(&child, DW_AT_const_value, &attribute), &value) != 0)
            continue;
        const char* name = dwarf_diename(&child);
        type->enumerators.push_back({name ? name : "", value});
    } while (dwarf_siblingof(&child, &child) == 0);
}

// An array's dimensions, outermost first: DW_AT_count, or upper bound + 1
// (C and C++ arrays start at 0); 0 where unknown (a flexible array member).
std::vector<std::uint64_t> ArrayDimensions(Dwarf_Die* die) {
    std::vector<std::uint64_t> dimensions;
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0) return dimensions;
    do {
        if (dwarf_tag(&child) != DW_TAG_subrange_type) continue;
        Dwarf_Attribute attribute;
        Dwarf_Word value = 0;
        std::uint64_t count = 0;
        if (dwarf_formudata(dwarf_attr(&child, DW_AT_count, &attribute), &value) == 0)
            count = value;
        else if (dwarf_attr(&child, DW_AT_upper_bound, &attribute) &&
                 dwarf_whatform(&attribute) != DW_FORM_exprloc &&
                 dwarf_whatform(&attribute) != DW_FORM_ref4 &&
                 dwarf_formudata(&attribute, &value) == 0 &&
                 value != static_cast<Dwarf_Word>(-1))
            count = value + 1;
        dimensions.push_back(count);
    } while (dwarf_siblingof(&child, &child) == 0);
    return dimensions;
}

int ConvertArray(DwarfTypeTable* table, Dwarf_Die* die, int index) {
    const int element = DwarfTypeOf(table, die);
    std::vector<std::uint64_t> dimensions = ArrayDimensions(die);
    if (dimensions.empty()) dimensions.push_back(0);
    // int[3][4] is three of int[4]: made from the innermost out, each named
    // by its element's base name and all the dimensions from it inwards.
    std::string suffix;
    int inner = element;
    for (std::size_t i = dimensions.size(); i-- > 0;) {
        std::string dimension("[");
        if (dimensions[i]) dimension.append(std::to_string(dimensions[i]));
        suffix = dimension.append("]").append(suffix);
        DebugType array;
        array.kind = DebugTypeKind::kArray;
        array.name = NameOf(table, element) + suffix;
        array.target = inner;
        array.count = dimensions[i];
        array.size = dimensions[i] * SizeOf(table, inner);
        if (i == 0) {
            TypeAt(table, index) = std::move(array);
            return index;
        }
        inner = AddType(table, std::move(array));
    }
    return index;
}

std::string FunctionTypeName(DwarfTypeTable* table, Dwarf_Die* die, const char* inner) {
    std::string name = NameOf(table, DwarfTypeOf(table, die)) + " " + inner + "(";
    Dwarf_Die child;
    bool first = true;
    if (dwarf_child(die, &child) == 0) {
        do {
            const int tag = dwarf_tag(&child);
            if (tag == DW_TAG_unspecified_parameters) {
                name += first ? "..." : ", ...";
            } else if (tag == DW_TAG_formal_parameter) {
                name += (first ? "" : ", ") + NameOf(table, DwarfTypeOf(table, &child));
            } else {
                continue;
            }
            first = false;
        } while (dwarf_siblingof(&child, &child) == 0);
    }
    return name + ")";
}

}  // namespace

const std::string& DwarfScopeOf(const DwarfScopes& scopes, Dwarf_Off offset, const std::string& fallback) {
    const auto found = scopes.byDie.find(offset);
    return found == scopes.byDie.end() ? fallback : scopes.names[found->second];
}

const std::string& DebugTypeName(const std::vector<DebugType>& types, int type) {
    static const std::string kVoid = "void";
    return type < 0 ? kVoid : types[type].name;
}

int ResolvedType(const std::vector<DebugType>& types, int type) {
    // Bounded, in case a broken file makes an alias name itself.
    for (int hops = 0; type >= 0 && types[type].kind == DebugTypeKind::kAlias && hops < 64; ++hops)
        type = types[type].target;
    return type;
}

int DwarfTypeOf(DwarfTypeTable* table, Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    Dwarf_Die typeDie;
    if (!dwarf_attr_integrate(die, DW_AT_type, &attribute) || !dwarf_formref_die(&attribute, &typeDie))
        return -1;
    return ConvertDwarfType(table, &typeDie);
}

int ConvertDwarfType(DwarfTypeTable* table, Dwarf_Die* die) {
    const Dwarf_Off offset = dwarf_dieoffset(die);
    if (const auto known = table->byDie.find(offset); known != table->byDie.end())
        return known->second;
    // Claimed before anything it refers to is converted, so a struct that
    // points to itself finds itself.
    const int index = AddType(table, DebugType{});
    table->byDie.emplace(offset, index);
    const char* plainName = dwarf_diename(die);
    const std::string qualified = ScopeOf(*table, die) + (plainName ? plainName : "");

    switch (dwarf_tag(die)) {
    case DW_TAG_base_type:
        TypeAt(table, index) = BaseType(die);
        break;
    case DW_TAG_unspecified_type:  // decltype(nullptr)
        TypeAt(table, index).name = plainName ? plainName : "?";
        TypeAt(table, index).size = ByteSize(die);
        break;
    case DW_TAG_typedef:
    case DW_TAG_const_type:
    case DW_TAG_volatile_type:
    case DW_TAG_restrict_type:
    case DW_TAG_atomic_type: {
        const int tag = dwarf_tag(die);
        const int target = DwarfTypeOf(table, die);
        DebugType& type = TypeAt(table, index);
        type.kind = DebugTypeKind::kAlias;
        type.target = target;
        const std::string targetName = NameOf(table, target);
        const bool afterTarget =
            target >= 0 && TypeAt(table, target).kind == DebugTypeKind::kPointer;
        // const on an array is const on its elements, which C++ writes there.
        const bool arrayOfQualified =
            target >= 0 && TypeAt(table, target).kind == DebugTypeKind::kArray &&
            (targetName.rfind("const ", 0) == 0 || targetName.find(" const[") != std::string::npos);
        const char* qualifier = tag == DW_TAG_const_type      ? "const"
                                : tag == DW_TAG_volatile_type ? "volatile"
                                : tag == DW_TAG_atomic_type   ? "_Atomic"
                                                              : nullptr;
        if (tag == DW_TAG_typedef)
            TypeAt(table, index).name = qualified;
        else if (!qualifier || arrayOfQualified)
            TypeAt(table, index).name = targetName;
        else if (afterTarget)
            TypeAt(table, index).name = targetName + " " + qualifier;
        else
            TypeAt(table, index).name = std::string(qualifier) + " " + targetName;
        TypeAt(table, index).size = SizeOf(table, target);
        if (target < 0) TypeAt(table, index).kind = DebugTypeKind::kVoid;
        break;
    }
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type: {
        const int tag = dwarf_tag(die);
        const int target = DwarfTypeOf(table, die);
        DebugType& type = TypeAt(table, index);
        type.kind = tag == DW_TAG_pointer_type ? DebugTypeKind::kPointer : DebugTypeKind::kReference;
        type.target = target;
        type.size = ByteSize(die) ? ByteSize(die) : sizeof(void*);
        const char* sigil = tag == DW_TAG_pointer_type     ? "*"
                            : tag == DW_TAG_reference_type ? "&"
                                                           : "&&";
        const int resolved = ResolvedType(*table->types, target);
        if (resolved >= 0 && TypeAt(table, resolved).kind == DebugTypeKind::kFunction) {
            Dwarf_Attribute attribute;
            Dwarf_Die functionDie;
            if (dwarf_attr_integrate(die, DW_AT_type, &attribute) &&
                dwarf_formref_die(&attribute, &functionDie))
                TypeAt(table, index).name =
                    FunctionTypeName(table, &functionDie, (std::string("(") + sigil + ")").c_str());
        } else {
            TypeAt(table, index).name = NameOf(table, target) + sigil;
        }
        break;
    }
    case DW_TAG_subroutine_type:
        TypeAt(table, index).kind = DebugTypeKind::kFunction;
        TypeAt(table, index).name = FunctionTypeName(table, die, "");
        break;
    case DW_TAG_array_type:
        return ConvertArray(table, die, index);
    case DW_TAG_enumeration_type: {
        DebugType& type = TypeAt(table, index);
        type.kind = DebugTypeKind::kEnum;
        type.name = plainName ? qualified : "(anonymous enum)";
        type.size = ByteSize(die);
        ConvertEnumerators(die, &type);
        const int underlying = DwarfTypeOf(table, die);
        const int resolved = ResolvedType(*table->types, underlying);
        DebugType& same = TypeAt(table, index);
        if (resolved >= 0)
            same.isSigned = TypeAt(table, resolved).kind == DebugTypeKind::kSigned;
        else
            for (const DebugEnumerator& enumerator : same.enumerators)
                same.isSigned = same.isSigned || enumerator.value < 0;
        if (same.size != 1 && same.size != 2 && same.size != 4 && same.size != 8)
            same.kind = DebugTypeKind::kUnsupported;
        break;
    }
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type: {
        const int tag = dwarf_tag(die);
        DebugType& type = TypeAt(table, index);
        type.kind = DebugTypeKind::kRecord;
        type.name = plainName ? qualified
                    : tag == DW_TAG_union_type ? "(anonymous union)"
                    : tag == DW_TAG_class_type ? "(anonymous class)"
                                               : "(anonymous struct)";
        if (IsDeclaration(die)) {
            table->declarationsOnly.push_back(index);
            break;
        }
        type.size = ByteSize(die);
        ConvertFields(table, die, index);
        break;
    }
    default:  // pointers to members, Fortran and the like: named, never read
        TypeAt(table, index).name = plainName ? qualified : "?";
        break;
    }
    return index;
}

void CompleteDwarfDeclarations(DwarfTypeTable* table) {
    if (table->declarationsOnly.empty()) return;
    std::unordered_map<std::string_view, int> definitions;
    std::vector<DebugType>& types = *table->types;
    for (int i = 0; i < static_cast<int>(types.size()); ++i)
        if (types[i].kind == DebugTypeKind::kRecord && types[i].size > 0)
            definitions.emplace(types[i].name, i);
    std::unordered_map<int, int> replacement;
    for (const int declared : table->declarationsOnly)
        if (const auto found = definitions.find(types[declared].name); found != definitions.end())
            replacement.emplace(declared, found->second);
    if (replacement.empty()) return;
    const auto complete = [&](int* type) {
        if (const auto found = replacement.find(*type); found != replacement.end()) *type = found->second;
    };
    for (DebugType& type : types) {
        complete(&type.target);
        for (DebugField& field : type.fields) complete(&field.type);
    }
    // Sizes that were worked out from the declaration's unknown size.
    for (DebugType& type : types) {
        if (type.kind == DebugTypeKind::kAlias) type.size = 0;
    }
    for (int i = 0; i < static_cast<int>(types.size()); ++i) {
        if (types[i].kind == DebugTypeKind::kAlias) {
            const int resolved = ResolvedType(types, i);
            types[i].size = resolved < 0 ? 0 : types[resolved].size;
        }
    }
}

Dwarf_Die DwarfDeclarationOf(Dwarf_Die* die) {
    // DWARF attribute 0x47: the reference an out-of-class definition holds to
    // its in-class declaration (the same number in every DWARF version).
    constexpr unsigned kAttrDeclarationOfDefinition = 0x47;
    Dwarf_Die current = *die;
    for (int hops = 0; hops < 4; ++hops) {
        Dwarf_Attribute attribute;
        Dwarf_Die next;
        if (!(dwarf_attr(&current, DW_AT_abstract_origin, &attribute) ||
              dwarf_attr(&current, kAttrDeclarationOfDefinition, &attribute)) ||
            !dwarf_formref_die(&attribute, &next))
            break;
        current = next;
    }
    return current;
}
