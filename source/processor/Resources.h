#pragma once

// The data of an embedded resource (a file of the resources folder, named with
// its point replaced by an underscore, e.g. "knob_png") and its size in bytes,
// or null and size 0 when this build does not carry it. The data lives as long
// as the module and must not be freed.
const char* getNamedResource (const char* name, int& size);

// The hash by which resources are looked up: hash * 31 + each byte read as a
// signed 8-bit number, modulo 2^32.
unsigned int resourceNameHash (const char* name);
