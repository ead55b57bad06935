#pragma once

// The integer of every setBlockState(BlockState) signal and slot: bit 0 set blocks, clear
// releases; 0x20 names the drawing of the map views (33 blocks, 32 releases), 0x40 the overview
// window (65, 64). A receiver acts only on the kind it handles. Circuits connect by the text of
// the signature, so the name stays as it is.
typedef int BlockState;
