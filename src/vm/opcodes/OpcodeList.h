// The one list of assigned opcodes. Every other view of the instruction set is generated from it:
// the handler and printer declarations, the dispatch table, the operand widths the interpreter
// checks before it dispatches, the trace printers, the code offsets the loader checks, the jumps
// and method ends the loader's proof of a method's flow follows (MethodProof.h), the calls the
// plain loop runs in place of their callers and the assembler's instruction reference.
//
// Instruction layout (operands little-endian, no alignment):
//
//   +--------+----------------------------+
//   | opcode | operands (0, 1, 4 or 5 B)  |
//   +--------+----------------------------+
//
//   width 1: u8 (push_int8, eq_struct, neq_struct)
//   width 4: i32 or f32 (values, offsets, refs, native numbers, variable operands)
//   width 5: u8 start mode, then the i32 method ref (the four start forms)
//
// Columns: opcode byte, row name (its printer is print_<row>), handler (op_<handler>), trace
// text, operand width, printer kind (N no operand shown, I operandInt(0), B operandByte(0),
// F operandFloat(0)), properties (OpcodeProperty), effect. The printer's number is always the word
// after the opcode byte, even where the handler reads no operand or the text shows none.
//
// The effect, on the row's second line, says what it does, with its stack effect first:
// ( before -- after ), the top rightmost, b the operand popped first and a the one below it. The
// variable rows name a local, a member of an object or a static by their operand
// (VariableAccess.h), store by the store rule and move n words in its multi-word form; element
// rows (ElementOpcodes.h) take an index, a row and a column, or a string key. args are a called
// or started method's arguments, which its frame takes off the stack; [thread] is pushed by start
// mode 2 only.
#pragma once

#include <cstdint>

// Bit flags that the list's properties column combines with |, so each can be tested alone. For
// example, jump carries 1|4|8 = 13, and if_eq and iftop_eq carry 1|4 = 5, jumping yet falling
// through when the test fails. gotothread_define carries CODE_OFFSET alone, so its offset is
// checked but the pc does not move, and end and return carry NO_FALL_THROUGH alone. All four flags
// together give 15, which fits the uint8_t base.
enum OpcodeProperty : uint8_t {
    // This is the value most rows carry. Among them are the start forms, call_parent and the
    // callback rows, none of which carries ENTERS_CALLEE. The rows that report "Unimplemented
    // opcode" also carry it.
    NO_PROPERTY = 0,
    // The i32 operand is an offset counted from the opcode byte, which the loader checks against
    // the code.
    CODE_OFFSET = 1,
    // A call the plain loop may make itself: it builds the callee's frame and runs it in place of
    // the caller.
    ENTERS_CALLEE = 2,
    // A jump: it moves the pc by its code offset (when its test holds).
    JUMPS = 4,
    // The instruction after it never runs after it: the method is over, or the pc has jumped.
    NO_FALL_THROUGH = 8,
};

// clang-format off
#define VESKO_OPCODE_LIST(X) \
    X(0, nop, nop, "nop", 0, N, NO_PROPERTY,                                                                          \
        "( -- ) nothing")                                                                                             \
    X(1, breakhere, breakhere, "breakhere", 0, N, NO_PROPERTY,                                                        \
        "( -- ) yields: the method goes on after it in its thread's next slice")                                      \
    X(2, jump, jump, "jump %d", 4, I, CODE_OFFSET | JUMPS | NO_FALL_THROUGH,                                          \
        "( -- ) jumps by the offset")                                                                                 \
    X(3, debugprint, debugprint, "debugprint", 0, N, NO_PROPERTY,                                                     \
        "( v -- ) writes v to the trace channel")                                                                     \
    X(4, end, end, "end", 0, N, NO_FALL_THROUGH,                                                                      \
        "( -- ) the method is over; what it left on the stack is its result")                                         \
    X(5, return, end, "return", 0, N, NO_FALL_THROUGH,                                                                \
        "( -- ) the method is over; what it left on the stack is its result")                                         \
    X(6, push_int8, push_int8, "push_int8 #%d", 1, B, NO_PROPERTY,                                                    \
        "( -- n ) INT32 of the unsigned byte")                                                                        \
    X(7, push_int32, push_int32, "push_int32 #%d", 4, I, NO_PROPERTY,                                                 \
        "( -- n ) INT32 of the word")                                                                                 \
    X(8, push_local, push_local, "push_local %d", 4, I, NO_PROPERTY,                                                  \
        "( -- v ) local (n words: locals index..index+n-1)")                                                          \
    X(9, push_me, push_me, "push_me @%d", 4, I, NO_PROPERTY,                                                          \
        "( -- v ) member of the running object")                                                                      \
    X(10, push_member, push_member, "push_member @%d", 4, I, NO_PROPERTY,                                             \
        "( obj -- v ) member of obj")                                                                                 \
    X(11, push_static_me, push_static_me, "push_static_me @%d", 4, I, NO_PROPERTY,                                    \
        "( -- v ) static, as push_static")                                                                            \
    X(12, push_static, push_static, "push_static @%d", 4, I, NO_PROPERTY,                                             \
        "( -- v ) static of this or another class")                                                                   \
    X(13, pop, pop, "pop", 0, N, NO_PROPERTY,                                                                         \
        "( v -- ) drops v")                                                                                           \
    X(14, pop_local, pop_local, "pop_local %d", 4, I, NO_PROPERTY,                                                    \
        "( v -- ) local := v by the store rule")                                                                      \
    X(15, pop_me, pop_me, "pop_me @%d", 4, I, NO_PROPERTY,                                                            \
        "( v -- ) member of the running object := v")                                                                 \
    X(16, pop_member, pop_member, "pop_member @%d", 4, I, NO_PROPERTY,                                                \
        "( v obj -- ) member of obj := v")                                                                            \
    X(17, pop_static_me, pop_static_me, "pop_static_me @%d", 4, I, NO_PROPERTY,                                       \
        "( v -- ) static := v, as pop_static")                                                                        \
    X(18, pop_static, pop_static, "pop_static @%d", 4, I, NO_PROPERTY,                                                \
        "( v -- ) static of this or another class := v")                                                              \
    X(19, call_me, call_me, "call_me @%d", 4, I, ENTERS_CALLEE,                                                       \
        "( args -- ) calls a method of the running object")                                                           \
    X(20, call_method, call_method, "call_method @%d", 4, I, ENTERS_CALLEE,                                           \
        "( args obj -- ) calls a method of obj")                                                                      \
    X(21, call_static, call_static, "call_static @%d", 4, I, ENTERS_CALLEE,                                           \
        "( args -- ) calls a static method")                                                                          \
    X(23, new, new, "new @%d", 4, I, NO_PROPERTY,                                                                     \
        "( -- obj ) new object of the class ref (no constructor run)")                                                \
    X(24, add_int, add_int, "add_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a+b ) INT32")                                                                                       \
    X(25, sub_int, sub_int, "sub_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a-b ) INT32")                                                                                       \
    X(26, mul_int, mul_int, "mul_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a*b ) INT32")                                                                                       \
    X(27, div_int, div_int, "div_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a/b ) INT32; a divisor of 0 counts as 1")                                                           \
    X(28, neg_int, neg_int, "neg_int", 0, N, NO_PROPERTY,                                                             \
        "( a -- -a ) typed as a")                                                                                     \
    X(29, call_static_me, call_static_me, "?call_static_me?", 0, N, NO_PROPERTY,                                      \
        "( -- ) reports \"Unimplemented opcode\"")                                                                    \
    X(30, start_method, start_method, "start_method @%d", 5, I, NO_PROPERTY,                                          \
        "( args obj -- [thread] ) starts a method of obj by the mode byte")                                           \
    X(31, start_static_me, start_static_me, "?start_static_me?", 0, N, NO_PROPERTY,                                   \
        "( -- ) reports \"Unimplemented opcode\"")                                                                    \
    X(32, start_static, start_static, "start_static @%d", 5, I, NO_PROPERTY,                                          \
        "( args -- [thread] ) starts a static method by the mode byte")                                               \
    X(33, start_me, start_me, "start_me @%d", 5, I, NO_PROPERTY,                                                      \
        "( args -- [thread] ) starts a method of the running object")                                                 \
    X(40, if_eq, if_eq, "if_eq %d", 4, I, CODE_OFFSET | JUMPS,                                                        \
        "( c -- ) jumps by the offset when c is not 0")                                                               \
    X(41, if_neq, if_neq, "if_neq %d", 4, I, CODE_OFFSET | JUMPS,                                                     \
        "( c -- ) jumps by the offset when c is 0")                                                                   \
    X(42, and, and, "and", 0, N, NO_PROPERTY,                                                                         \
        "( a b -- a&&b ) INT32 1 or 0")                                                                               \
    X(43, or, or, "or", 0, N, NO_PROPERTY,                                                                            \
        "( a b -- a||b ) INT32 1 or 0")                                                                               \
    X(44, eq_int, eq_int, "eq_int", 0, N, NO_PROPERTY,                                                                \
        "( a b -- a==b ) INT32 1 or 0")                                                                               \
    X(45, neq_int, neq_int, "neq_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a!=b ) INT32 1 or 0")                                                                               \
    X(46, leq_int, leq_int, "leq_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a<=b ) signed, INT32 1 or 0")                                                                       \
    X(47, geq_int, geq_int, "geq_int", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a>=b ) signed, INT32 1 or 0")                                                                       \
    X(48, lt_int, lt_int, "lt_int", 0, N, NO_PROPERTY,                                                                \
        "( a b -- a<b ) signed, INT32 1 or 0")                                                                        \
    X(49, gt_int, gt_int, "gt_int", 0, N, NO_PROPERTY,                                                                \
        "( a b -- a>b ) signed, INT32 1 or 0")                                                                        \
    X(50, push_local1, push_local1, "push_local[] %d", 4, I, NO_PROPERTY,                                             \
        "( i -- v ) element i of a local's array")                                                                    \
    X(51, push_me1, push_me1, "push_me1 @%d", 4, I, NO_PROPERTY,                                                      \
        "( i -- v ) element i of a member's array")                                                                   \
    X(52, push_member1, push_member1, "push_member[] @%d", 4, I, NO_PROPERTY,                                         \
        "( obj i -- v ) element i of the array of a member of obj")                                                   \
    X(53, push_static_me1, push_static_me1, "push_static_me[] @%d", 4, I, NO_PROPERTY,                                \
        "( i -- v ) element i of a static's array, as push_static[]")                                                 \
    X(54, push_static1, push_static1, "push_static[] @%d", 4, I, NO_PROPERTY,                                         \
        "( i -- v ) element i of a static's array")                                                                   \
    X(55, pop_local1, pop_local1, "pop_local[] %d", 4, I, NO_PROPERTY,                                                \
        "( v i -- ) element i of a local's array := v")                                                               \
    X(56, pop_me1, pop_me1, "pop_me[] @%d", 4, I, NO_PROPERTY,                                                        \
        "( v i -- ) element i of a member's array := v")                                                              \
    X(57, pop_member1, pop_member1, "pop_member[] @%d", 4, I, NO_PROPERTY,                                            \
        "( v obj i -- ) element i of the array of a member of obj := v")                                              \
    X(58, pop_static_me1, pop_static_me1, "pop_static_me[] @%d", 4, I, NO_PROPERTY,                                   \
        "( v i -- ) element i of a static's array := v, as pop_static[]")                                             \
    X(59, pop_static1, pop_static1, "pop_static[]", 4, N, NO_PROPERTY,                                                \
        "( v i -- ) element i of a static's array := v")                                                              \
    X(60, push_string, push_string, "push_string @%d", 4, I, NO_PROPERTY,                                             \
        "( -- s ) new string from the class's string table")                                                          \
    X(61, add_str, add_str, "add_str", 0, N, NO_PROPERTY,                                                             \
        "( a b -- a+b ) new string")                                                                                  \
    X(62, syscall, syscall, "syscall", 4, N, NO_PROPERTY,                                                             \
        "( args -- results ) the native of the number; rewrites itself into fast_syscall")                            \
    X(63, fsyscall, fsyscall, "fsyscall", 4, N, NO_PROPERTY,                                                          \
        "( args -- results ) the native of the number; rewrites itself into fast_fsyscall")                           \
    X(64, dim1, dim1, "dim[]", 0, N, NO_PROPERTY,                                                                     \
        "( n t -- array ) new array of n elements for a variable of type t")                                          \
    X(65, quit, quit, "quit", 0, N, NO_PROPERTY,                                                                      \
        "( code -- ) asks the engine to quit; the code is dropped: the title exits with status 0")                    \
    X(66, col_lower, col_lower, "col_lower", 0, N, NO_PROPERTY,                                                       \
        "( array -- n ) lowest column index")                                                                         \
    X(67, col_upper, col_upper, "col_upper", 0, N, NO_PROPERTY,                                                       \
        "( array -- n ) highest column index")                                                                        \
    X(68, col_size, col_size, "col_size", 0, N, NO_PROPERTY,                                                          \
        "( array -- n ) column count")                                                                                \
    X(69, mod, mod, "mod", 0, N, NO_PROPERTY,                                                                         \
        "( a b -- a%b ) INT32; a divisor of 0 or -1 gives 0")                                                         \
    X(70, rand_int, rand_int, "rand_int", 0, N, NO_PROPERTY,                                                          \
        "( a b -- r ) random integer between a and b, typed as a")                                                    \
    X(71, strlen, strlen, "strlen", 0, N, NO_PROPERTY,                                                                \
        "( s -- n ) length of the string")                                                                            \
    X(72, not_int, not_int, "not_int", 0, N, NO_PROPERTY,                                                             \
        "( a -- !a ) INT32 1 or 0")                                                                                   \
    X(73, debug, debug, "debug", 0, N, NO_PROPERTY,                                                                   \
        "( category -- ) breaks into the debugger when it follows the category")                                      \
    X(74, copy1, copy1, "copy1", 0, N, NO_PROPERTY,                                                                   \
        "( array -- copy ) new copy of the array")                                                                    \
    X(75, range1, range1, "range1", 0, N, NO_PROPERTY,                                                                \
        "( first last array -- part ) new array of elements first..last")                                             \
    X(76, swap, swap, "swap", 0, N, NO_PROPERTY,                                                                      \
        "( a b -- b a )")                                                                                             \
    X(77, dim2, dim2, "dim[,]", 0, N, NO_PROPERTY,                                                                    \
        "( rows columns t -- array ) new two-dimensional array")                                                      \
    X(80, push_local2, push_local2, "push_local[,] %d", 4, I, NO_PROPERTY,                                            \
        "( row column -- v ) element of a local's two-dimensional array")                                             \
    X(81, push_me2, push_me2, "push_me[,] @%d", 4, I, NO_PROPERTY,                                                    \
        "( row column -- v ) element of a member's two-dimensional array")                                            \
    X(82, push_member2, push_member2, "push_member[,] @%d", 4, I, NO_PROPERTY,                                        \
        "( obj row column -- v ) element of a member of obj")                                                         \
    X(83, push_static_me2, push_static_me2, "push_static_me[,] @%d", 4, I, NO_PROPERTY,                               \
        "( row column -- v ) as push_static[,]")                                                                      \
    X(84, push_static2, push_static2, "push_static[,] @%d", 4, I, NO_PROPERTY,                                        \
        "( row column -- v ) element of a static's two-dimensional array")                                            \
    X(85, pop_local2, pop_local2, "pop_local[,] %d", 4, I, NO_PROPERTY,                                               \
        "( v row column -- ) element of a local's array := v")                                                        \
    X(86, pop_me2, pop_me2, "pop_me[,] @%d", 4, I, NO_PROPERTY,                                                       \
        "( v row column -- ) element of a member's array := v")                                                       \
    X(87, pop_member2, pop_member2, "pop_member[,] @%d", 4, I, NO_PROPERTY,                                           \
        "( v obj row column -- ) element of a member of obj := v")                                                    \
    X(88, pop_static_me2, pop_static_me2, "pop_static_me[,] @%d", 4, I, NO_PROPERTY,                                  \
        "( v row column -- ) as pop_static[,]")                                                                       \
    X(89, pop_static2, pop_static2, "pop_static[,]", 4, N, NO_PROPERTY,                                               \
        "( v row column -- ) element of a static's array := v")                                                       \
    X(91, row_lower, row_lower, "row_lower", 0, N, NO_PROPERTY,                                                       \
        "( array -- n ) lowest row index")                                                                            \
    X(92, row_upper, row_upper, "row_upper", 0, N, NO_PROPERTY,                                                       \
        "( array -- n ) highest row index")                                                                           \
    X(93, row_size, row_size, "row_size", 0, N, NO_PROPERTY,                                                          \
        "( array -- n ) row count")                                                                                   \
    X(94, range2, range2, "range2", 0, N, NO_PROPERTY,                                                                \
        "( r1 r2 c1 c2 array -- part ) new array of rows r1..r2, columns c1..c2")                                     \
    X(96, in_array, in_array, "in_array", 0, N, NO_PROPERTY,                                                          \
        "( v array -- i ) index of the first element equal to v, else 0")                                             \
    X(97, poppush_array, poppush_array, "poppush_array", 4, N, NO_PROPERTY,                                           \
        "( v1..vn n -- list ) new array of the n values, of the last value's type (INT32 values: INT32, "             \
        "whatever the word); the word's type for n 0 or STRUCT records")                                              \
    X(98, band, band, "band", 0, N, NO_PROPERTY,                                                                      \
        "( a b -- a&b ) integer types only, typed as a")                                                              \
    X(99, bor, bor, "bor", 0, N, NO_PROPERTY,                                                                         \
        "( a b -- a|b ) integer types only, typed as a")                                                              \
    X(100, stop, stop, "stop", 0, N, NO_PROPERTY,                                                                     \
        "( x -- ) stops the threads of x, not the running one")                                                       \
    X(101, stop_me, stop_me, "stop_me", 0, N, NO_PROPERTY,                                                            \
        "( -- ) stops the running thread and ends the method")                                                        \
    X(102, running, running, "running", 0, N, NO_PROPERTY,                                                            \
        "( x -- n ) count of the threads of x")                                                                       \
    X(103, threadid, threadid, "threadid", 0, N, NO_PROPERTY,                                                         \
        "( thread -- id ) id of the thread (-1: the running one)")                                                    \
    X(104, min_int, min_int, "min_int", 0, N, NO_PROPERTY,                                                            \
        "( a b -- min ) signed, integer types only, typed as a")                                                      \
    X(105, max_int, max_int, "max_int", 0, N, NO_PROPERTY,                                                            \
        "( a b -- max ) signed, integer types only, typed as a")                                                      \
    X(106, abs_int, abs_int, "abs_int", 0, N, NO_PROPERTY,                                                            \
        "( a -- |a| ) integer types only, typed as a")                                                                \
    X(107, thread, thread, "thread", 0, N, NO_PROPERTY,                                                               \
        "( -- thread ) handle of the running thread")                                                                 \
    X(108, dup, dup, "dup", 0, N, NO_PROPERTY,                                                                        \
        "( v -- v v )")                                                                                               \
    X(109, streq, streq, "streq", 0, N, NO_PROPERTY,                                                                  \
        "( a b -- a==b ) INT32 1 or 0; null equals only null")                                                        \
    X(110, add_chr, add_chr, "add_chr", 0, N, NO_PROPERTY,                                                            \
        "( s c -- s+c ) new string; c a character or a string")                                                       \
    X(111, insert_lower, insert_lower, "insert_lower", 0, N, NO_PROPERTY,                                             \
        "( v array -- ) inserts v below the lowest element")                                                          \
    X(112, insert_upper, insert_upper, "insert_upper", 0, N, NO_PROPERTY,                                             \
        "( v array -- ) appends v above the highest element")                                                         \
    X(113, delete_lower, delete_lower, "delete_lower", 0, N, NO_PROPERTY,                                             \
        "( array -- v ) removes the lowest element")                                                                  \
    X(114, delete_upper, delete_upper, "delete_upper", 0, N, NO_PROPERTY,                                             \
        "( array -- v ) removes the highest element")                                                                 \
    X(115, class_handle, class_handle, "class_handle @%d", 4, I, NO_PROPERTY,                                         \
        "( -- class ) handle of the class ref, 0 when missing")                                                       \
    X(116, class_name, class_name, "class_name @%d", 0, I, NO_PROPERTY,                                               \
        "( x -- name ) name of the class or of the object's class")                                                   \
    X(117, class_type, class_type, "class_type @%d", 0, I, NO_PROPERTY,                                               \
        "( obj -- class ) handle of the object's class")                                                              \
    X(118, delete, delete, "delete", 0, N, NO_PROPERTY,                                                               \
        "( obj -- ) deletes the object, running its destructor")                                                      \
    X(119, itof, itof, "itof", 0, N, NO_PROPERTY,                                                                     \
        "( i -- f ) FLOAT of the signed integer")                                                                     \
    X(120, ftoi, ftoi, "ftoi", 0, N, NO_PROPERTY,                                                                     \
        "( f -- i ) INT32 of the float")                                                                              \
    X(121, itos, itos, "itos", 0, N, NO_PROPERTY,                                                                     \
        "( i -- s ) new string of the number")                                                                        \
    X(122, stoi, stoi, "stoi", 0, N, NO_PROPERTY,                                                                     \
        "( s -- i ) INT32 the text reads as")                                                                         \
    X(123, ftos, ftos, "ftos", 0, N, NO_PROPERTY,                                                                     \
        "( f -- s ) new string of the number")                                                                        \
    X(124, stof, stof, "stof", 0, N, NO_PROPERTY,                                                                     \
        "( s -- f ) FLOAT the text reads as")                                                                         \
    X(125, add_float, add_float, "add_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a+b ) FLOAT")                                                                                       \
    X(126, sub_float, sub_float, "sub_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a-b ) FLOAT")                                                                                       \
    X(127, mul_float, mul_float, "mul_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a*b ) FLOAT")                                                                                       \
    X(128, div_float, div_float, "div_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a/b ) FLOAT; a divisor of 0 or NaN counts as 1")                                                    \
    X(129, neg_float, neg_float, "neg_float", 0, N, NO_PROPERTY,                                                      \
        "( a -- -a ) FLOAT, the sign bit flipped")                                                                    \
    X(131, min_float, min_float, "min_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- min ) FLOAT operands only, typed as a")                                                             \
    X(132, max2_float, max2_float, "max2_float", 0, N, NO_PROPERTY,                                                   \
        "( a b -- max ) FLOAT operands only, typed as a")                                                             \
    X(133, abs_float, abs_float, "abs_float", 0, N, NO_PROPERTY,                                                      \
        "( a -- |a| ) FLOAT, the sign bit cleared")                                                                   \
    X(134, eq_float, eq_float, "eq_float", 0, N, NO_PROPERTY,                                                         \
        "( a b -- a==b ) INT32 1 or 0; a NaN gives 1")                                                                \
    X(135, neq_float, neq_float, "neq_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a!=b ) INT32 1 or 0; a NaN gives 0")                                                                \
    X(136, leq_float, leq_float, "leq_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a<=b ) INT32 1 or 0; a NaN gives 1")                                                                \
    X(137, geq_float, geq_float, "geq_float", 0, N, NO_PROPERTY,                                                      \
        "( a b -- a>=b ) INT32 1 or 0; a NaN gives 0")                                                                \
    X(138, lt_float, lt_float, "lt_float", 0, N, NO_PROPERTY,                                                         \
        "( a b -- a<b ) INT32 1 or 0; a NaN gives 1")                                                                 \
    X(139, gt_float, gt_float, "gt_float", 0, N, NO_PROPERTY,                                                         \
        "( a b -- a>b ) INT32 1 or 0; a NaN gives 0")                                                                 \
    X(140, push_float, push_float, "push_float #%f", 4, F, NO_PROPERTY,                                               \
        "( -- f ) FLOAT of the word")                                                                                 \
    X(141, rand_float, rand_float, "rand_float", 0, N, NO_PROPERTY,                                                   \
        "( a b -- r ) random float between a and b, typed as a")                                                      \
    X(142, start_callback, start_callback, "start_callback @%d", 0, I, NO_PROPERTY,                                   \
        "( scope name -- ) starts the named method of an object or class")                                            \
    X(143, call_parent, call_parent, "call_parent @%d", 4, I, NO_PROPERTY,                                            \
        "( args obj -- ) calls the parent class's version of a method of obj")                                        \
    X(144, start_parent, start_parent, "start_parent @%d", 5, I, NO_PROPERTY,                                         \
        "( args obj -- [thread] ) starts the parent class's version")                                                 \
    X(145, new_expr, new_expr, "new_expr", 0, N, NO_PROPERTY,                                                         \
        "( class -- obj ) new object of the class, its constructor run")                                              \
    X(146, array_find, array_find, "array_find", 0, N, NO_PROPERTY,                                                   \
        "( v array -- i ) index of the first element (record) equal to v, else 0")                                    \
    X(147, breakmany, breakmany, "breakmany", 0, N, NO_PROPERTY,                                                      \
        "( n -- ) yields for n slices")                                                                               \
    X(148, breaktime, breaktime, "breaktime", 0, N, NO_PROPERTY,                                                      \
        "( seconds -- ) yields until the time has passed")                                                            \
    X(149, setthreadid, setthreadid, "setthreadid", 0, N, NO_PROPERTY,                                                \
        "( id -- ) id of the running thread")                                                                         \
    X(150, setthreadorder, setthreadorder, "setthreadorder", 0, N, NO_PROPERTY,                                       \
        "( order -- ) order of the running thread among the threads")                                                 \
    X(151, call_callback, start_callback, "call_callback @%d", 0, I, NO_PROPERTY,                                     \
        "( scope name -- ) as start_callback")                                                                        \
    X(152, paste1, paste1, "paste1", 0, N, NO_PROPERTY,                                                               \
        "( source i array -- ) copies source into the array from index i")                                            \
    X(153, paste2, paste2, "paste2", 0, N, NO_PROPERTY,                                                               \
        "( source row column array -- ) copies source into the array from there")                                     \
    X(154, push_local_map, push_local_map, "push_local[\"\"] %d", 4, I, NO_PROPERTY,                                  \
        "( key -- v ) element of a local's array under the string key")                                               \
    X(155, push_me_map, push_me_map, "push_me_map @%d", 4, I, NO_PROPERTY,                                            \
        "( key -- v ) element of a member's array under the key")                                                     \
    X(156, push_member_map, push_member_map, "push_member[\"\"] @%d", 4, I, NO_PROPERTY,                              \
        "( obj key -- v ) element of a member of obj under the key")                                                  \
    X(157, push_static_me_map, push_static_me_map, "push_static_me[\"\"] @%d", 4, I, NO_PROPERTY,                     \
        "( key -- v ) as push_static[\"\"]")                                                                          \
    X(158, push_static_map, push_static_map, "push_static[\"\"] @%d", 4, I, NO_PROPERTY,                              \
        "( key -- v ) element of a static's array under the key")                                                     \
    X(159, pop_local_map, pop_local_map, "pop_local[\"\"] %d", 4, I, NO_PROPERTY,                                     \
        "( v key -- ) element of a local's array under the key := v")                                                 \
    X(160, pop_me_map, pop_me_map, "pop_me[\"\"] @%d", 4, I, NO_PROPERTY,                                             \
        "( v key -- ) element of a member's array under the key := v")                                                \
    X(161, pop_member_map, pop_member_map, "pop_member[\"\"] @%d", 4, I, NO_PROPERTY,                                 \
        "( v obj key -- ) element of a member of obj under the key := v")                                             \
    X(162, pop_static_me_map, pop_static_me_map, "pop_static_me[\"\"] @%d", 4, I, NO_PROPERTY,                        \
        "( v key -- ) as pop_static[\"\"]")                                                                           \
    X(163, pop_static_map, pop_static_map, "pop_static[\"\"]", 4, N, NO_PROPERTY,                                     \
        "( v key -- ) element of a static's array under the key := v")                                                \
    X(164, map_index, map_index, "map_index", 0, N, NO_PROPERTY,                                                      \
        "( key array -- i ) index of the string key, else 0")                                                         \
    X(165, delete_index, delete_index, "delete_index", 0, N, NO_PROPERTY,                                             \
        "( i array -- v ) removes element i")                                                                         \
    X(166, insert_after, insert_after, "insert_after", 0, N, NO_PROPERTY,                                             \
        "( v i array -- ) inserts v after element i")                                                                 \
    X(167, insert_before, insert_before, "insert_before", 0, N, NO_PROPERTY,                                          \
        "( v i array -- ) inserts v before element i")                                                                \
    X(168, array_first, array_first, "array_first", 0, N, NO_PROPERTY,                                                \
        "( array -- v ) lowest element")                                                                              \
    X(169, array_last, array_last, "array_last", 0, N, NO_PROPERTY,                                                   \
        "( array -- v ) highest element (of a string: its last character)")                                           \
    X(170, array_assignref, array_assignref, "array_assignref", 0, N, NO_PROPERTY,                                    \
        "( source target -- ) target becomes a copy of source")                                                       \
    X(171, check_index, check_index, "check_index", 0, N, NO_PROPERTY,                                                \
        "( i array -- ok ) INT32 1 when i is an index of the array")                                                  \
    X(172, check_index2, check_index2, "check_index2", 0, N, NO_PROPERTY,                                             \
        "( row column array -- ok ) INT32 1 when the pair is an index")                                               \
    X(173, delete_array, delete_array, "delete array", 0, N, NO_PROPERTY,                                             \
        "( array -- ) frees the array")                                                                               \
    X(174, strcat, strcat, "strcat", 0, N, NO_PROPERTY,                                                               \
        "( a b -- ) appends b to a in place")                                                                         \
    X(175, assert, assert, "assert", 0, N, NO_PROPERTY,                                                               \
        "( message c -- ) breaks into the debugger when c is 0")                                                      \
    X(176, gotothread_define, gotothread_define, "gotothread @%d", 4, I, CODE_OFFSET,                                 \
        "( slot -- ) goto slot of the running thread := the offset's target")                                         \
    X(177, gotothread, gotothread, "gotothread @%d", 0, I, NO_PROPERTY,                                               \
        "( id slot -- ) sends the threads of id to their goto slot")                                                  \
    X(178, dim_int, dim_int, "dim[int]", 0, N, NO_PROPERTY,                                                           \
        "( t -- map ) new array keyed by integers")                                                                   \
    X(179, array_assignoob, array_assignoob, "array_assignoob", 0, N, NO_PROPERTY,                                    \
        "( v array -- ) value read outside the array's bounds := v")                                                  \
    X(180, bnot, bnot, "bnot", 0, N, NO_PROPERTY,                                                                     \
        "( a -- ~a ) integer types only, typed as a")                                                                 \
    X(181, array_rand, array_rand, "array_rand", 0, N, NO_PROPERTY,                                                   \
        "( array -- v ) a random element")                                                                            \
    X(182, fast_syscall, fast_syscall, "fast_syscall", 4, N, NO_PROPERTY,                                             \
        "( args -- results ) the native at the resolved index")                                                       \
    X(183, fast_fsyscall, fast_syscall, "fast_fsyscall", 4, N, NO_PROPERTY,                                           \
        "( args -- results ) the native at the resolved index")                                                       \
    X(184, push_raw_local1, push_raw_local1, "push_raw_local[] %d", 4, I, NO_PROPERTY,                                \
        "( i -- v ) element i of a local's array, without the variable tests")                                        \
    X(185, classname_handle, classname_handle, "classname_handle", 0, N, NO_PROPERTY,                                 \
        "( name -- class ) handle of the named class, loaded when needed")                                            \
    X(186, format_string, format_string, "format_string", 0, N, NO_PROPERTY,                                          \
        "( args n format -- s ) new string, the format filled with the n arguments")                                  \
    X(187, is_from, is_from, "is_from", 0, N, NO_PROPERTY,                                                            \
        "( obj class -- ok ) INT32 1 when obj's class is or derives from class")                                      \
    X(188, iftop_eq, iftop_eq, "iftop_eq %d", 4, I, CODE_OFFSET | JUMPS,                                              \
        "( c -- c ) jumps by the offset when c is not 0")                                                             \
    X(189, iftop_neq, iftop_neq, "iftop_neq %d", 4, I, CODE_OFFSET | JUMPS,                                           \
        "( c -- c ) jumps by the offset when c is 0")                                                                 \
    X(190, eq_struct, eq_struct, "eq_struct %d", 1, B, NO_PROPERTY,                                                   \
        "( a b -- a==b ) the two values of n words (the byte) word by word, INT32 1 or 0")                            \
    X(191, neq_struct, neq_struct, "neq_struct %d", 1, B, NO_PROPERTY,                                                \
        "( a b -- a!=b ) the two values of n words word by word, INT32 1 or 0")                                       \
    X(192, thread_suspend, thread_suspend, "thread_suspend @%d", 0, I, NO_PROPERTY,                                   \
        "( x -- ) suspends the threads of x")                                                                         \
    X(193, thread_resume, thread_resume, "thread_resume @%d", 0, I, NO_PROPERTY,                                      \
        "( x -- ) resumes the threads of x")                                                                          \
    X(194, lshf_int, lshf_int, "lshf_int", 0, N, NO_PROPERTY,                                                         \
        "( a b -- a<<b ) by the low five bits of b, integer types only, typed as a")                                  \
    X(195, rshf_int, rshf_int, "rshf_int", 0, N, NO_PROPERTY,                                                         \
        "( a b -- a>>b ) with a's sign, integer types only, typed as a")                                              \
    X(196, between_float, between_float, "between_float", 0, N, NO_PROPERTY,                                          \
        "( v lo hi -- lo<=v<=hi ) FLOAT 1.0 or 0.0")                                                                  \
    X(197, between_int, between_int, "between_int", 0, N, NO_PROPERTY,                                                \
        "( v lo hi -- lo<=v<=hi ) signed, INT32 1 or 0")
// clang-format on
