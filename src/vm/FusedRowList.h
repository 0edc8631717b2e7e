// The runs of instructions the plain loop executes as one row: the idioms of expressions, stores,
// comparisons and counted loops that stack code is made of. Running a run as one row is exactly
// running its rows one after another without the dispatch between them; a row that has to go to
// its handler ends the run there and the loop goes on from the next instruction as usual.
//
// R(name, rows...): the rows by their names in the opcode list, each of which must run inline in
// the plain loop and none but the last may jump, call or end the method.
#pragma once

#define VESKO_UNPAREN(...) __VA_ARGS__

// f applied to each row of a run (2 to 6 rows), comma separated.
#define VESKO_MAP_2(f, a, b) f(a), f(b)
#define VESKO_MAP_3(f, a, b, c) VESKO_MAP_2(f, a, b), f(c)
#define VESKO_MAP_4(f, a, b, c, d) VESKO_MAP_3(f, a, b, c), f(d)
#define VESKO_MAP_5(f, a, b, c, d, e) VESKO_MAP_4(f, a, b, c, d), f(e)
#define VESKO_MAP_6(f, a, b, c, d, e, g) VESKO_MAP_5(f, a, b, c, d, e), f(g)
#define VESKO_PICK_MAP(_1, _2, _3, _4, _5, _6, which, ...) which
#define VESKO_MAP_ROWS(f, ...)                                                                        \
    VESKO_PICK_MAP(__VA_ARGS__, VESKO_MAP_6, VESKO_MAP_5, VESKO_MAP_4, VESKO_MAP_3, VESKO_MAP_2,      \
        unused)(f, __VA_ARGS__)

// The two-operand integer and float rows, each after the rows in pre.
#define VESKO_AFTER_INTEGER_ROWS(R, name, pre)                                                       \
    R(name##_add_int, VESKO_UNPAREN pre, add_int) R(name##_sub_int, VESKO_UNPAREN pre, sub_int)      \
    R(name##_mul_int, VESKO_UNPAREN pre, mul_int) R(name##_div_int, VESKO_UNPAREN pre, div_int)      \
    R(name##_mod, VESKO_UNPAREN pre, mod)                                                            \
    R(name##_band, VESKO_UNPAREN pre, band) R(name##_bor, VESKO_UNPAREN pre, bor)                    \
    R(name##_lshf_int, VESKO_UNPAREN pre, lshf_int) R(name##_rshf_int, VESKO_UNPAREN pre, rshf_int)  \
    VESKO_AFTER_COMPARISONS(R, name, pre)
#define VESKO_AFTER_COMPARISONS(R, name, pre)                                                        \
    R(name##_lt_int, VESKO_UNPAREN pre, lt_int) R(name##_gt_int, VESKO_UNPAREN pre, gt_int)          \
    R(name##_leq_int, VESKO_UNPAREN pre, leq_int) R(name##_geq_int, VESKO_UNPAREN pre, geq_int)      \
    R(name##_eq_int, VESKO_UNPAREN pre, eq_int) R(name##_neq_int, VESKO_UNPAREN pre, neq_int)
// The same arithmetic rows after the rows in pre, their result stored in a local.
#define VESKO_AFTER_INTEGER_ROWS_STORED(R, name, pre)                                                \
    R(name##_add_int_store, VESKO_UNPAREN pre, add_int, pop_local)                                   \
    R(name##_sub_int_store, VESKO_UNPAREN pre, sub_int, pop_local)                                   \
    R(name##_mul_int_store, VESKO_UNPAREN pre, mul_int, pop_local)                                   \
    R(name##_div_int_store, VESKO_UNPAREN pre, div_int, pop_local)                                   \
    R(name##_mod_store, VESKO_UNPAREN pre, mod, pop_local)                                           \
    R(name##_band_store, VESKO_UNPAREN pre, band, pop_local)                                         \
    R(name##_bor_store, VESKO_UNPAREN pre, bor, pop_local)                                           \
    R(name##_lshf_int_store, VESKO_UNPAREN pre, lshf_int, pop_local)                                 \
    R(name##_rshf_int_store, VESKO_UNPAREN pre, rshf_int, pop_local)
// The comparisons after the rows in pre, followed by the conditional jump branch.
#define VESKO_COMPARISONS_THEN(R, name, pre, branch)                                                 \
    R(name##_lt_int_##branch, VESKO_UNPAREN pre, lt_int, branch)                                     \
    R(name##_gt_int_##branch, VESKO_UNPAREN pre, gt_int, branch)                                     \
    R(name##_leq_int_##branch, VESKO_UNPAREN pre, leq_int, branch)                                   \
    R(name##_geq_int_##branch, VESKO_UNPAREN pre, geq_int, branch)                                   \
    R(name##_eq_int_##branch, VESKO_UNPAREN pre, eq_int, branch)                                     \
    R(name##_neq_int_##branch, VESKO_UNPAREN pre, neq_int, branch)
#define VESKO_AFTER_FLOAT_ROWS(R, name, pre)                                                         \
    R(name##_add_float, VESKO_UNPAREN pre, add_float) R(name##_sub_float, VESKO_UNPAREN pre, sub_float) \
    R(name##_mul_float, VESKO_UNPAREN pre, mul_float)

// A local and a float literal, then one more float literal: each float operation after the other
// and the result stored in a local (x = x * a + b).
#define VESKO_TWO_FLOAT_OPERATIONS_STORED(R, first)                                                  \
    R(local_float_##first##_float_add_float_store, push_local, push_float, first, push_float, add_float, pop_local) \
    R(local_float_##first##_float_sub_float_store, push_local, push_float, first, push_float, sub_float, pop_local) \
    R(local_float_##first##_float_mul_float_store, push_local, push_float, first, push_float, mul_float, pop_local)

// The same rows followed by the store of their result in a local.
#define VESKO_STORED_ROWS(R)                                                                         \
    R(add_int_store, add_int, pop_local) R(sub_int_store, sub_int, pop_local)                        \
    R(mul_int_store, mul_int, pop_local) R(mod_store, mod, pop_local) R(band_store, band, pop_local) \
    R(bor_store, bor, pop_local) R(lshf_int_store, lshf_int, pop_local)                              \
    R(rshf_int_store, rshf_int, pop_local) R(add_float_store, add_float, pop_local)                  \
    R(sub_float_store, sub_float, pop_local) R(mul_float_store, mul_float, pop_local)                \
    R(float_add_float_store, push_float, add_float, pop_local)                                       \
    R(float_mul_float_store, push_float, mul_float, pop_local)                                       \
    R(local_float_add_float_store, push_local, push_float, add_float, pop_local)                     \
    R(local_float_sub_float_store, push_local, push_float, sub_float, pop_local)                     \
    R(local_float_mul_float_store, push_local, push_float, mul_float, pop_local)                     \
    R(local_int8_add_int_store, push_local, push_int8, add_int, pop_local)                           \
    R(local_int8_sub_int_store, push_local, push_int8, sub_int, pop_local)                           \
    R(local_local_add_int_store, push_local, push_local, add_int, pop_local)                         \
    R(local_local_add_float_store, push_local, push_local, add_float, pop_local)

#define VESKO_FUSED_ROW_LIST(R)                                                                      \
    VESKO_AFTER_INTEGER_ROWS(R, local_int8, (push_local, push_int8))                                 \
    VESKO_AFTER_INTEGER_ROWS(R, local_int32, (push_local, push_int32))                               \
    VESKO_AFTER_INTEGER_ROWS(R, local_local, (push_local, push_local))                               \
    VESKO_AFTER_INTEGER_ROWS(R, int8, (push_int8))                                                   \
    VESKO_AFTER_INTEGER_ROWS(R, int32, (push_int32))                                                 \
    VESKO_AFTER_INTEGER_ROWS(R, local, (push_local))                                                 \
    VESKO_AFTER_INTEGER_ROWS_STORED(R, int8, (push_int8))                                            \
    VESKO_AFTER_INTEGER_ROWS_STORED(R, int32, (push_int32))                                          \
    VESKO_AFTER_FLOAT_ROWS(R, local_float, (push_local, push_float))                                 \
    VESKO_AFTER_FLOAT_ROWS(R, local_local, (push_local, push_local))                                  \
    VESKO_AFTER_FLOAT_ROWS(R, float, (push_float))                                                   \
    VESKO_COMPARISONS_THEN(R, local_int8, (push_local, push_int8), if_eq)                       \
    VESKO_COMPARISONS_THEN(R, local_int8, (push_local, push_int8), if_neq)                      \
    VESKO_COMPARISONS_THEN(R, local_int32, (push_local, push_int32), if_eq)                     \
    VESKO_COMPARISONS_THEN(R, local_int32, (push_local, push_int32), if_neq)                    \
    VESKO_COMPARISONS_THEN(R, local_local, (push_local, push_local), if_eq)                     \
    VESKO_COMPARISONS_THEN(R, local_local, (push_local, push_local), if_neq)                    \
    VESKO_STORED_ROWS(R)                                                                             \
    VESKO_TWO_FLOAT_OPERATIONS_STORED(R, add_float)                                                  \
    VESKO_TWO_FLOAT_OPERATIONS_STORED(R, sub_float)                                                  \
    VESKO_TWO_FLOAT_OPERATIONS_STORED(R, mul_float)                                                  \
    R(dup_store, dup, pop_local)                                                                     \
    R(dup_store_if_eq, dup, pop_local, if_eq)                                                        \
    R(dup_store_if_neq, dup, pop_local, if_neq)                                                      \
    R(local_int8_sub_int_dup_store_if_eq, push_local, push_int8, sub_int, dup, pop_local, if_eq)     \
    R(local_int8_add_int_dup_store, push_local, push_int8, add_int, dup, pop_local)                  \
    R(int8_sub_int_iftop_eq, push_int8, sub_int, iftop_eq)                                           \
    R(int8_sub_int_iftop_neq, push_int8, sub_int, iftop_neq)                                         \
    R(local_element, push_local, push_local1)                                                        \
    R(local_element_store, push_local, pop_local1)                                                  \
    R(local_return, push_local, return)                                                              \
    R(add_int_return, add_int, return)                                                               \
    R(member_store_return, pop_me, return)                                                           \
    R(local_call_static, push_local, call_static)                                                    \
    R(local_call_me, push_local, call_me)                                                            \
    R(local_call_method, push_local, call_method)                                                    \
    R(local_int8_add_int_call_static, push_local, push_int8, add_int, call_static)                   \
    R(local_int8_sub_int_call_static, push_local, push_int8, sub_int, call_static)
