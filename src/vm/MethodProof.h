// The loader's proof of each method's flow, which lets the plain loop run a proven method without
// checking its fetches and jumps against the code.
//
// A method's code runs from its code entry's offset up to the next offset at which a method of
// the class begins, or to the end of the code:
//
//   code:   [ method 1 ........ ][ method 2 ............ ][ method 3 ...... ]
//           ^ entry offset        ^ next entry offset                        ^ code size
//
// The method is proven when, walking it instruction by instruction from its first byte:
//   - every instruction, operands included, ends inside the method;
//   - every jump lands on an instruction start of the walk, inside the method;
//   - its last instruction never lets the next one run (end, return or an unconditional jump).
// Then every pc its own flow reaches is one of those instruction starts, whose operands lie inside
// the code, and the pc never leaves the method: neither a fetch nor a jump of it needs a check.
// The plain loop's dispatch copy (DispatchCode.h) marks every code byte that is not such an
// instruction start of a proven method, and the code's end, with the checked row, which checks
// the fetch (and a jump's target) as the debug loop does: a method that fails the proof, or a pc
// that lands anywhere else (a thread goto's offset, the end of the code), runs checked and is
// reported as before ("Code ptr %p out of range (%p..%p)"). A method that fails is not refused.
#pragma once

#include <vector>

class CVeskoClass;

// Proves the methods of a class whose code passed the loader's checks (CVeskoClass::validate,
// whose walk of the code already keeps every instruction inside it and every method's start and
// jump target on an instruction start): fills cls.provenInstructions (one flag per byte of
// cls.code: a proven method's instruction starts there). A code entry's method is proven when
// its body lies in this class and its first byte is so flagged.
void proveMethods(CVeskoClass& cls);
