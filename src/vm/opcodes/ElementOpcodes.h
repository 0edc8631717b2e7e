// The element forms of the local, static and member variable opcodes: one list of every form with
// its variable, whether it pushes or pops, how it addresses the element and whether it pops its
// indices typed, and the one routine that every form runs. Each variable family's file expands
// the list for its own rows, so that a handler and the way its family finds the variable stay in
// one translation unit.
//
// Columns: handler (op_<handler>, also the name in the multi-word form's "Internal error (%s)"),
// ElementAccess (PUSH: ( address -- e ), POP: ( x address -- )), the ElementAddress kind
// (ONE_INDEX: index; TWO_INDICES: row column; KEY: a CHAR[] key), IndexTyping (TYPED: the indices
// are popped as INT32 with the stack's type test, UNTYPED: their payloads whatever their type; a
// key is always popped typed). The _member forms take the object below the address; the
// _static_me forms run their _static twins (StaticOpcodes.cpp).
#pragma once

#include "vm/Interpreter.h"
#include "vm/opcodes/VariableAccess.h"

#include <cstdint>

// clang-format off
#define VESKO_ELEMENT_OPCODE_LIST(LOCAL, STATIC, MEMBER, ME)  \
    LOCAL(push_local1, PUSH, ONE_INDEX, UNTYPED)              \
    LOCAL(pop_local1, POP, ONE_INDEX, UNTYPED)                \
    LOCAL(push_local2, PUSH, TWO_INDICES, TYPED)              \
    LOCAL(pop_local2, POP, TWO_INDICES, UNTYPED)              \
    LOCAL(push_local_map, PUSH, KEY, TYPED)                   \
    LOCAL(pop_local_map, POP, KEY, TYPED)                     \
    STATIC(push_static1, PUSH, ONE_INDEX, TYPED)              \
    STATIC(pop_static1, POP, ONE_INDEX, UNTYPED)              \
    STATIC(push_static2, PUSH, TWO_INDICES, UNTYPED)          \
    STATIC(pop_static2, POP, TWO_INDICES, UNTYPED)            \
    STATIC(push_static_map, PUSH, KEY, TYPED)                 \
    STATIC(pop_static_map, POP, KEY, TYPED)                   \
    MEMBER(push_member1, PUSH, ONE_INDEX, TYPED)              \
    MEMBER(pop_member1, POP, ONE_INDEX, UNTYPED)              \
    MEMBER(push_member2, PUSH, TWO_INDICES, TYPED)            \
    MEMBER(pop_member2, POP, TWO_INDICES, UNTYPED)            \
    MEMBER(push_member_map, PUSH, KEY, TYPED)                 \
    MEMBER(pop_member_map, POP, KEY, TYPED)                   \
    ME(push_me1, PUSH, ONE_INDEX, TYPED)                      \
    ME(pop_me1, POP, ONE_INDEX, UNTYPED)                      \
    ME(push_me2, PUSH, TWO_INDICES, TYPED)                    \
    ME(pop_me2, POP, TWO_INDICES, UNTYPED)                    \
    ME(push_me_map, PUSH, KEY, TYPED)                         \
    ME(pop_me_map, POP, KEY, TYPED)
// clang-format on

enum class ElementAccess { PUSH, POP };
enum class IndexTyping { UNTYPED, TYPED };

// The element address taken off the stack.
template <ElementAddress::Kind kind, IndexTyping typing>
inline ElementAddress popElementAddress()
{
    static_assert(kind != ElementAddress::KEY || typing == IndexTyping::TYPED, "a key is always popped typed");
    if constexpr (kind == ElementAddress::ONE_INDEX)
        return popElementIndex(typing == IndexTyping::TYPED);
    else if constexpr (kind == ElementAddress::TWO_INDICES)
        return popElementIndices(typing == IndexTyping::TYPED);
    else
        return popElementKey();
}

// One element form. Variable is its family's way to the variable, in two steps around the pops
// of the address:
//   Found Variable::find(uint32_t operandWord): decodes the operand and finds what it can before
//     the pops (a report of a bad operand comes first);
//   const CVeskoValue* Variable::variable<access>(const Found&): the variable after the pops
//     (a member's object lies below the address), null after a report;
//   const VariableOperand& Variable::operand(const Found&).
template <class Variable, ElementAccess access, ElementAddress::Kind kind, IndexTyping typing>
inline void runElementOpcode(const char* reportName)
{
    const auto found = Variable::find(static_cast<uint32_t>(takeOperandInt()));
    const ElementAddress address = popElementAddress<kind, typing>();
    const CVeskoValue* variable = Variable::template variable<access>(found);
    if constexpr (access == ElementAccess::PUSH)
        pushVariableElement(variable, address, Variable::operand(found), reportName);
    else
        popVariableElement(variable, address, Variable::operand(found), reportName);
}

// The Variable of a family whose variable is found before the pops (locals, statics): resolve
// gives its slots, or a null slot after its report.
template <VariableSlots (*resolve)(uint32_t operandWord)>
struct VariableFoundFirst {
    static VariableSlots find(uint32_t operandWord) { return resolve(operandWord); }
    template <ElementAccess>
    static const CVeskoValue* variable(const VariableSlots& found)
    {
        return found.slot;
    }
    static const VariableOperand& operand(const VariableSlots& found) { return found.operand; }
};

// Expands a row of the list into its handler, for the family whose file expands it.
#define VESKO_DEFINE_ELEMENT_OPCODE(Variable, handler, access, address, typing)                          \
    void op_##handler()                                                                                  \
    {                                                                                                    \
        runElementOpcode<Variable, ElementAccess::access, ElementAddress::address, IndexTyping::typing>( \
            #handler);                                                                                   \
    }
// Expands a row of another family into nothing.
#define VESKO_OTHER_FAMILY_ELEMENT_OPCODE(handler, access, address, typing)
