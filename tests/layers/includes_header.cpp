// Compiled as a part of one layer with INCLUDED_HEADER naming a header of
// another: whether it builds shows whether that layer can see the header.
#include INCLUDED_HEADER
