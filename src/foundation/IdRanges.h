// The id-range registry: every kind of engine object (the owner) draws its integer ids from its
// own range, so an id's value tells its kind and ids of different kinds never collide.
//
// Owners of the engine: 1 images 10000000-19999999, 2 sprites 20000000-29999999, 3 lumps made at
// run time 500000000-999999999, 4 sounds 30000000-39999999.
#pragma once

// False with last-error 21 when the owner has a range already, 22 when lo..hi shares an id with
// a registered range.
bool registerIdRange(unsigned owner, int lo, int hi);
// The next free id of the owner's range (the first is lo + 1), recorded as used; 0 when the
// owner has no range or every id of it is in use.
int allocateId(unsigned owner);
// Gives an id back; ids outside the owner's range and unknown owners are ignored.
void releaseId(unsigned owner, int id);
