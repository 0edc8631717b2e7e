// The one list of assigned opcodes. Every other view of the instruction set is generated from it:
// the handler and printer declarations, the dispatch table, the operand widths the interpreter
// checks before it dispatches, and the trace printers.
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
// F operandFloat(0)). The printer's number is always the word after the opcode byte, even where
// the handler reads no operand or the text shows none.
#pragma once

#define VESKO_OPCODE_LIST(X) \
    X(0, nop, nop, "nop", 0, N) \
    X(1, breakhere, breakhere, "breakhere", 0, N) \
    X(2, jump, jump, "jump %d", 4, I) \
    X(3, debugprint, debugprint, "debugprint", 0, N) \
    X(4, end, end, "end", 0, N) \
    X(5, return, end, "return", 0, N) \
    X(6, push_int8, push_int8, "push_int8 #%d", 1, B) \
    X(7, push_int32, push_int32, "push_int32 #%d", 4, I) \
    X(8, push_local, push_local, "push_local %d", 4, I) \
    X(9, push_me, push_me, "push_me @%d", 4, I) \
    X(10, push_member, push_member, "push_member @%d", 4, I) \
    X(11, push_static_me, push_static_me, "push_static_me @%d", 4, I) \
    X(12, push_static, push_static, "push_static @%d", 4, I) \
    X(13, pop, pop, "pop", 0, N) \
    X(14, pop_local, pop_local, "pop_local %d", 4, I) \
    X(15, pop_me, pop_me, "pop_me @%d", 4, I) \
    X(16, pop_member, pop_member, "pop_member @%d", 4, I) \
    X(17, pop_static_me, pop_static_me, "pop_static_me @%d", 4, I) \
    X(18, pop_static, pop_static, "pop_static @%d", 4, I) \
    X(19, call_me, call_me, "call_me @%d", 4, I) \
    X(20, call_method, call_method, "call_method @%d", 4, I) \
    X(21, call_static, call_static, "call_static @%d", 4, I) \
    X(23, new, new, "new @%d", 4, I) \
    X(24, add_int, add_int, "add_int", 0, N) \
    X(25, sub_int, sub_int, "sub_int", 0, N) \
    X(26, mul_int, mul_int, "mul_int", 0, N) \
    X(27, div_int, div_int, "div_int", 0, N) \
    X(28, neg_int, neg_int, "neg_int", 0, N) \
    X(29, call_static_me, call_static_me, "?call_static_me?", 0, N) \
    X(30, start_method, start_method, "start_method @%d", 5, I) \
    X(31, start_static_me, start_static_me, "?start_static_me?", 0, N) \
    X(32, start_static, start_static, "start_static @%d", 5, I) \
    X(33, start_me, start_me, "start_me @%d", 5, I) \
    X(40, if_eq, if_eq, "if_eq %d", 4, I) \
    X(41, if_neq, if_neq, "if_neq %d", 4, I) \
    X(42, and, and, "and", 0, N) \
    X(43, or, or, "or", 0, N) \
    X(44, eq_int, eq_int, "eq_int", 0, N) \
    X(45, neq_int, neq_int, "neq_int", 0, N) \
    X(46, leq_int, leq_int, "leq_int", 0, N) \
    X(47, geq_int, geq_int, "geq_int", 0, N) \
    X(48, lt_int, lt_int, "lt_int", 0, N) \
    X(49, gt_int, gt_int, "gt_int", 0, N) \
    X(50, push_local1, push_local1, "push_local[] %d", 4, I) \
    X(51, push_me1, push_me1, "push_me1 @%d", 4, I) \
    X(52, push_member1, push_member1, "push_member[] @%d", 4, I) \
    X(53, push_static_me1, push_static_me1, "push_static_me[] @%d", 4, I) \
    X(54, push_static1, push_static1, "push_static[] @%d", 4, I) \
    X(55, pop_local1, pop_local1, "pop_local[] %d", 4, I) \
    X(56, pop_me1, pop_me1, "pop_me[] @%d", 4, I) \
    X(57, pop_member1, pop_member1, "pop_member[] @%d", 4, I) \
    X(58, pop_static_me1, pop_static_me1, "pop_static_me[] @%d", 4, I) \
    X(59, pop_static1, pop_static1, "pop_static[]", 4, N) \
    X(60, push_string, push_string, "push_string @%d", 4, I) \
    X(61, add_str, add_str, "add_str", 0, N) \
    X(62, syscall, syscall, "syscall", 4, N) \
    X(63, fsyscall, fsyscall, "fsyscall", 4, N) \
    X(64, dim1, dim1, "dim[]", 0, N) \
    X(65, quit, quit, "quit", 0, N) \
    X(66, col_lower, col_lower, "col_lower", 0, N) \
    X(67, col_upper, col_upper, "col_upper", 0, N) \
    X(68, col_size, col_size, "col_size", 0, N) \
    X(69, mod, mod, "mod", 0, N) \
    X(70, rand_int, rand_int, "rand_int", 0, N) \
    X(71, strlen, strlen, "strlen", 0, N) \
    X(72, not_int, not_int, "not_int", 0, N) \
    X(73, debug, debug, "debug", 0, N) \
    X(74, copy1, copy1, "copy1", 0, N) \
    X(75, range1, range1, "range1", 0, N) \
    X(76, swap, swap, "swap", 0, N) \
    X(77, dim2, dim2, "dim[,]", 0, N) \
    X(80, push_local2, push_local2, "push_local[,] %d", 4, I) \
    X(81, push_me2, push_me2, "push_me[,] @%d", 4, I) \
    X(82, push_member2, push_member2, "push_member[,] @%d", 4, I) \
    X(83, push_static_me2, push_static_me2, "push_static_me[,] @%d", 4, I) \
    X(84, push_static2, push_static2, "push_static[,] @%d", 4, I) \
    X(85, pop_local2, pop_local2, "pop_local[,] %d", 4, I) \
    X(86, pop_me2, pop_me2, "pop_me[,] @%d", 4, I) \
    X(87, pop_member2, pop_member2, "pop_member[,] @%d", 4, I) \
    X(88, pop_static_me2, pop_static_me2, "pop_static_me[,] @%d", 4, I) \
    X(89, pop_static2, pop_static2, "pop_static[,]", 4, N) \
    X(91, row_lower, row_lower, "row_lower", 0, N) \
    X(92, row_upper, row_upper, "row_upper", 0, N) \
    X(93, row_size, row_size, "row_size", 0, N) \
    X(94, range2, range2, "range2", 0, N) \
    X(96, in_array, in_array, "in_array", 0, N) \
    X(97, poppush_array, poppush_array, "poppush_array", 4, N) \
    X(98, band, band, "band", 0, N) \
    X(99, bor, bor, "bor", 0, N) \
    X(100, stop, stop, "stop", 0, N) \
    X(101, stop_me, stop_me, "stop_me", 0, N) \
    X(102, running, running, "running", 0, N) \
    X(103, threadid, threadid, "threadid", 0, N) \
    X(104, min_int, min_int, "min_int", 0, N) \
    X(105, max_int, max_int, "max_int", 0, N) \
    X(106, abs_int, abs_int, "abs_int", 0, N) \
    X(107, thread, thread, "thread", 0, N) \
    X(108, dup, dup, "dup", 0, N) \
    X(109, streq, streq, "streq", 0, N) \
    X(110, add_chr, add_chr, "add_chr", 0, N) \
    X(111, insert_lower, insert_lower, "insert_lower", 0, N) \
    X(112, insert_upper, insert_upper, "insert_upper", 0, N) \
    X(113, delete_lower, delete_lower, "delete_lower", 0, N) \
    X(114, delete_upper, delete_upper, "delete_upper", 0, N) \
    X(115, class_handle, class_handle, "class_handle @%d", 4, I) \
    X(116, class_name, class_name, "class_name @%d", 0, I) \
    X(117, class_type, class_type, "class_type @%d", 0, I) \
    X(118, delete, delete, "delete", 0, N) \
    X(119, itof, itof, "itof", 0, N) \
    X(120, ftoi, ftoi, "ftoi", 0, N) \
    X(121, itos, itos, "itos", 0, N) \
    X(122, stoi, stoi, "stoi", 0, N) \
    X(123, ftos, ftos, "ftos", 0, N) \
    X(124, stof, stof, "stof", 0, N) \
    X(125, add_float, add_float, "add_float", 0, N) \
    X(126, sub_float, sub_float, "sub_float", 0, N) \
    X(127, mul_float, mul_float, "mul_float", 0, N) \
    X(128, div_float, div_float, "div_float", 0, N) \
    X(129, neg_float, neg_float, "neg_float", 0, N) \
    X(131, min_float, min_float, "min_float", 0, N) \
    X(132, max2_float, max2_float, "max2_float", 0, N) \
    X(133, abs_float, abs_float, "abs_float", 0, N) \
    X(134, eq_float, eq_float, "eq_float", 0, N) \
    X(135, neq_float, neq_float, "neq_float", 0, N) \
    X(136, leq_float, leq_float, "leq_float", 0, N) \
    X(137, geq_float, geq_float, "geq_float", 0, N) \
    X(138, lt_float, lt_float, "lt_float", 0, N) \
    X(139, gt_float, gt_float, "gt_float", 0, N) \
    X(140, push_float, push_float, "push_float #%f", 4, F) \
    X(141, rand_float, rand_float, "rand_float", 0, N) \
    X(142, start_callback, start_callback, "start_callback @%d", 0, I) \
    X(143, call_parent, call_parent, "call_parent @%d", 4, I) \
    X(144, start_parent, start_parent, "start_parent @%d", 5, I) \
    X(145, new_expr, new_expr, "new_expr", 0, N) \
    X(146, array_find, array_find, "array_find", 0, N) \
    X(147, breakmany, breakmany, "breakmany", 0, N) \
    X(148, breaktime, breaktime, "breaktime", 0, N) \
    X(149, setthreadid, setthreadid, "setthreadid", 0, N) \
    X(150, setthreadorder, setthreadorder, "setthreadorder", 0, N) \
    X(151, call_callback, start_callback, "call_callback @%d", 0, I) \
    X(152, paste1, paste1, "paste1", 0, N) \
    X(153, paste2, paste2, "paste2", 0, N) \
    X(154, push_local_map, push_local_map, "push_local[\"\"] %d", 4, I) \
    X(155, push_me_map, push_me_map, "push_me_map @%d", 4, I) \
    X(156, push_member_map, push_member_map, "push_member[\"\"] @%d", 4, I) \
    X(157, push_static_me_map, push_static_me_map, "push_static_me[\"\"] @%d", 4, I) \
    X(158, push_static_map, push_static_map, "push_static[\"\"] @%d", 4, I) \
    X(159, pop_local_map, pop_local_map, "pop_local[\"\"] %d", 4, I) \
    X(160, pop_me_map, pop_me_map, "pop_me[\"\"] @%d", 4, I) \
    X(161, pop_member_map, pop_member_map, "pop_member[\"\"] @%d", 4, I) \
    X(162, pop_static_me_map, pop_static_me_map, "pop_static_me[\"\"] @%d", 4, I) \
    X(163, pop_static_map, pop_static_map, "pop_static[\"\"]", 4, N) \
    X(164, map_index, map_index, "map_index", 0, N) \
    X(165, delete_index, delete_index, "delete_index", 0, N) \
    X(166, insert_after, insert_after, "insert_after", 0, N) \
    X(167, insert_before, insert_before, "insert_before", 0, N) \
    X(168, array_first, array_first, "array_first", 0, N) \
    X(169, array_last, array_last, "array_last", 0, N) \
    X(170, array_assignref, array_assignref, "array_assignref", 0, N) \
    X(171, check_index, check_index, "check_index", 0, N) \
    X(172, check_index2, check_index2, "check_index2", 0, N) \
    X(173, delete_array, delete_array, "delete array", 0, N) \
    X(174, strcat, strcat, "strcat", 0, N) \
    X(175, assert, assert, "assert", 0, N) \
    X(176, gotothread_define, gotothread_define, "gotothread @%d", 4, I) \
    X(177, gotothread, gotothread, "gotothread @%d", 0, I) \
    X(178, dim_int, dim_int, "dim[int]", 0, N) \
    X(179, array_assignoob, array_assignoob, "array_assignoob", 0, N) \
    X(180, bnot, bnot, "bnot", 0, N) \
    X(181, array_rand, array_rand, "array_rand", 0, N) \
    X(182, fast_syscall, fast_syscall, "fast_syscall", 4, N) \
    X(183, fast_fsyscall, fast_syscall, "fast_fsyscall", 4, N) \
    X(184, push_raw_local1, push_raw_local1, "push_raw_local[] %d", 4, I) \
    X(185, classname_handle, classname_handle, "classname_handle", 0, N) \
    X(186, format_string, format_string, "format_string", 0, N) \
    X(187, is_from, is_from, "is_from", 0, N) \
    X(188, iftop_eq, iftop_eq, "iftop_eq %d", 4, I) \
    X(189, iftop_neq, iftop_neq, "iftop_neq %d", 4, I) \
    X(190, eq_struct, eq_struct, "eq_struct %d", 1, B) \
    X(191, neq_struct, neq_struct, "neq_struct %d", 1, B) \
    X(192, thread_suspend, thread_suspend, "thread_suspend @%d", 0, I) \
    X(193, thread_resume, thread_resume, "thread_resume @%d", 0, I) \
    X(194, lshf_int, lshf_int, "lshf_int", 0, N) \
    X(195, rshf_int, rshf_int, "rshf_int", 0, N) \
    X(196, between_float, between_float, "between_float", 0, N) \
    X(197, between_int, between_int, "between_int", 0, N)
